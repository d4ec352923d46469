#pragma once
// A small JSON text writer for machine-readable summaries: values are written
// in call order, commas and indentation are handled here, and numbers that
// are not finite become null (JSON has no NaN).

#include <string>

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
    const std::string& text() const { return out; }

private:
    void beforeValue();
    void newline();

    std::string out;
    int depth = 0;
    bool first = true;      // no value yet at the current depth
    bool afterKey = false;
};

// text as a JSON string literal, quotes included.
std::string jsonQuote(const std::string& text);
