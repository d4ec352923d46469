#pragma once
// Cells of the printed tables and the CSV files: numbers with a fixed number
// of decimals ("-" when not finite), CSV numbers and fields, and padding.

#include <cstddef>
#include <string>

std::string number(double value, int decimals);
std::string padLeft(const std::string& text, size_t width);
std::string padRight(const std::string& text, size_t width);
// Quoted when it holds a comma, a quote or a line end.
std::string csvField(const std::string& text);
// Six significant digits; empty when not finite.
std::string csvNumber(double value);
