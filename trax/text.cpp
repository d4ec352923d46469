/*
 * Turns numbers into text and back without consulting the locale, and quotes untrusted bytes for
 * messages. The append functions add to the end of the caller's string, while the parsers must
 * consume the whole text and write their result only on success, so a caller's default survives a
 * failed parse.
 */
#include "trax/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace trax {

void appendFixed(std::string& out, double value, int decimals)
{
    char buffer[400];  // enough for any double in fixed notation
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value,
                                      std::chars_format::fixed, decimals);
    // The longest double takes 311 characters with sign and point, which leaves room for 89
    // decimals; a request that does not fit appends "0". to_chars writes no terminator, so
    // result.ptr marks the end.
    if (result.ec == std::errc())
        out.append(buffer, result.ptr);
    else
        out += "0";
}

void appendInt(std::string& out, long long value)
{
    char buffer[24];
    // The longest long long has 20 characters with its sign, so the buffer cannot run out and no
    // error check is needed.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, result.ptr);
}

static std::string_view trimSpaces(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool parseNumber(std::string_view text, double& value)
{
    text = trimSpaces(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars accepts a '-' of its own, so without this test "--5" would parse as 5.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return false;
    double parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Trailing text fails here: "1.5x" stops at the x.
    if (result.ptr != text.data() + text.size())
        return false;
    if (result.ec == std::errc::result_out_of_range) {
        // As strtod: a negative exponent underflows to 0, anything else overflows.
        const size_t e = text.find_first_of("eE");
        // from_chars leaves parsed unset when out of range, so the limit is chosen here: "1e-400"
        // gives 0 and "1e400" infinity.
        parsed = (e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-')
                     ? 0.0 : HUGE_VAL;
    } else if (result.ec != std::errc())
        return false;
    value = negative ? -parsed : parsed;
    return true;
}

bool parseCount(std::string_view text, long& value)
{
    // Nine digits reach at most 999999999, which fits even a 32-bit long, so the loop needs no
    // overflow check.
    if (text.empty() || text.size() > 9)
        return false;
    long parsed = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        parsed = parsed * 10 + (c - '0');
    }
    value = parsed;
    return true;
}

std::string excerpt(std::string_view text, size_t maxLength)
{
    std::string out = "\"";
    // The limit counts input bytes, so escapes can make the output longer: a newline takes four
    // characters, \x0a.
    const size_t shown = text.size() > maxLength ? maxLength : text.size();
    for (size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    if (shown < text.size())
        out += "...";
    return out;
}

}  // namespace trax
