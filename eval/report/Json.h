#pragma once
// The JSON summaries' writer: values are given in call order and built into
// a JSON document (nlohmann-json), which prints them indented by two. Numbers
// keep six significant digits (whole ones print without a fraction), and
// numbers that are not finite become null (JSON has no NaN).

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The key of the next value inside an object.
    JsonWriter& key(const std::string& name);
    JsonWriter& value(const std::string& text);
    JsonWriter& value(const char* text) { return value(std::string(text)); }
    JsonWriter& value(double number);
    JsonWriter& value(int number);
    JsonWriter& value(bool flag);
    JsonWriter& null();

    // The text so far; complete once every object and array is closed.
    std::string text() const;

private:
    // Adds v where the next value goes; returns it in place.
    nlohmann::ordered_json& put(nlohmann::ordered_json v);

    nlohmann::ordered_json root;
    std::vector<nlohmann::ordered_json*> open;  // the objects and arrays being filled, innermost last
    std::string nextKey;
};
