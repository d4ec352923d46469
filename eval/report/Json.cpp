/*
 * Builds a JSON tree in memory from calls made in document order and prints it at the end. put()
 * places each value in the innermost open container; the begin and end calls push and pop that
 * container, so they have to be paired.
 */
#include "eval/report/Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using Json = nlohmann::ordered_json;

Json& JsonWriter::put(Json v)
{
    if (open.empty()) return root = std::move(v);
    // The pointers in open stay valid because a parent grows only after its child is closed.
    Json& container = *open.back();
    // Repeating a key in one object replaces its earlier value.
    if (container.is_object()) return container[nextKey] = std::move(v);
    container.push_back(std::move(v));
    return container.back();
}

JsonWriter& JsonWriter::beginObject()
{
    open.push_back(&put(Json::object()));
    return *this;
}

JsonWriter& JsonWriter::endObject()
{
    open.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    open.push_back(&put(Json::array()));
    return *this;
}

JsonWriter& JsonWriter::endArray() { return endObject(); }

JsonWriter& JsonWriter::key(const std::string& name)
{
    nextKey = name;
    return *this;
}

JsonWriter& JsonWriter::value(const std::string& text)
{
    put(text);
    return *this;
}

JsonWriter& JsonWriter::value(double number)
{
    if (!std::isfinite(number)) return null();
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", number);
    // 1234567 becomes "1.23457e+06" here and is stored as the whole number 1234570.
    const double rounded = std::strtod(text, nullptr);
    // Whole numbers print without a fraction, as "%.6g" gives them.
    if (rounded == std::trunc(rounded) && std::abs(rounded) < 1e15) put(static_cast<long long>(rounded));
    else put(rounded);
    return *this;
}

JsonWriter& JsonWriter::value(int number)
{
    put(number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag)
{
    put(flag);
    return *this;
}

JsonWriter& JsonWriter::null()
{
    put(nullptr);
    return *this;
}

std::string JsonWriter::text() const
{
    // Bytes that are not valid UTF-8 are replaced, where dump's default would throw.
    return root.dump(2, ' ', false, Json::error_handler_t::replace);
}
