// Locale-independent number text and printable excerpts for error messages.
// Protocol numbers always use '.' as decimal point whatever the process
// locale says, so formatting goes through std::to_chars/from_chars.
#pragma once

#include <string>
#include <string_view>

namespace trax {

// Appends value with a fixed number of decimals ("%.<decimals>f" in the C locale).
void appendFixed(std::string& out, double value, int decimals);

// Appends value as a decimal integer ("%d").
void appendInt(std::string& out, long long value);

// Parses a whole decimal floating-point number, as strtod would but in the C
// locale: surrounding spaces and a leading '+' are allowed, exponents, "inf"
// and "nan" too. Returns false when the text holds anything else.
bool parseNumber(std::string_view text, double& value);

// Parses a whole non-negative decimal integer of at most 9 digits.
bool parseCount(std::string_view text, long& value);

// The text quoted for a diagnostic: control bytes and quotes escaped, cut
// after maxLength bytes with "..." so that a report stays one short line.
std::string excerpt(std::string_view text, size_t maxLength = 40);

}  // namespace trax
