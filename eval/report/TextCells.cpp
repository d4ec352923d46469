/*
 * Turns values into cell text for aligned console tables and for CSV files. The two number
 * formatters treat non-finite input differently: a table cell shows "-", while a CSV cell is left
 * empty.
 */
#include "eval/report/TextCells.h"

#include <cmath>
#include <cstdio>

std::string number(double value, int decimals)
{
    if (!std::isfinite(value)) return "-";
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string padLeft(const std::string& text, size_t width)
{
    // Text already at or over the width comes back whole, never cut, so the unsigned subtraction
    // cannot wrap.
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string q = "\"";
    // Inner quotes are doubled: a"b becomes "a""b".
    for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string csvNumber(double value)
{
    if (!std::isfinite(value)) return "";
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}
