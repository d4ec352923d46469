/*
 * Builds indented JSON text by appending to one string. Values, keys and opening brackets first
 * pass through beforeValue, which decides from depth, first and afterKey whether a comma and a new
 * line are due. Calls must be properly nested, since the writer keeps only a depth and no record
 * of which bracket is open.
 */
#include "Json.h"

#include <cmath>
#include <cstdio>

std::string jsonQuote(const std::string& text)
{
    std::string q = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative, pass the control character
    // test and get escaped.
    for (unsigned char c : text) {
        switch (c) {
        case '"': q += "\\\""; break;
        case '\\': q += "\\\\"; break;
        case '\n': q += "\\n"; break;
        case '\r': q += "\\r"; break;
        case '\t': q += "\\t"; break;
        default:
            if (c < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                q += esc;
            } else {
                q += char(c);
            }
        }
    }
    return q + "\"";
}

void JsonWriter::newline()
{
    out += '\n';
    out.append(size_t(depth) * 2, ' ');
}

// In an object the key has already written the separator, so its value only clears afterKey.
// Example: beginObject, key "a", value 1, endObject puts "a": 1 on its own line, indented by two
// spaces, with no comma.
void JsonWriter::beforeValue()
{
    if (afterKey) {
        afterKey = false;
        return;
    }
    if (depth > 0) {
        if (!first) out += ',';
        newline();
    }
    first = false;
}

JsonWriter& JsonWriter::beginObject()
{
    beforeValue();
    out += '{';
    ++depth;
    first = true;
    return *this;
}

JsonWriter& JsonWriter::endObject()
{
    --depth;
    // Still first means nothing was written inside, so an empty object stays {} on one line.
    if (!first) newline();
    out += '}';
    // The closed object is itself a value of the enclosing level, so the next one there needs a
    // comma.
    first = false;
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    beforeValue();
    out += '[';
    ++depth;
    first = true;
    return *this;
}

JsonWriter& JsonWriter::endArray()
{
    --depth;
    if (!first) newline();
    out += ']';
    first = false;
    return *this;
}

JsonWriter& JsonWriter::key(const std::string& name)
{
    beforeValue();
    out += jsonQuote(name) + ": ";
    afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::value(const std::string& text)
{
    beforeValue();
    out += jsonQuote(text);
    return *this;
}

JsonWriter& JsonWriter::value(double number)
{
    // Tested before beforeValue, because null() calls it too and a second call would add a stray
    // separator.
    if (!std::isfinite(number)) return null();
    beforeValue();
    char text[40];
    // Keeps six significant digits: 1234567.0 is written as 1.23457e+06.
    std::snprintf(text, sizeof text, "%.6g", number);
    out += text;
    return *this;
}

JsonWriter& JsonWriter::value(int number)
{
    beforeValue();
    out += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag)
{
    beforeValue();
    out += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null()
{
    beforeValue();
    out += "null";
    return *this;
}
