// Standard base64 (A-Z a-z 0-9 + /, '=' padding, no line breaks), as memory
// and buffer images carry their bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trax {

void appendBase64(std::string& out, const uint8_t* data, size_t size);

// Number of bytes text decodes to if its characters are valid, from its
// length alone; -1 when padding or length cannot be base64. Lets a caller
// check a size before anything is allocated.
long long base64DecodedSize(std::string_view text);

// Decodes text; false (and out empty) when it is not valid base64: a
// character outside the alphabet, misplaced padding, or a length that
// cannot end a group. Padding may be left out.
bool decodeBase64(std::string_view text, std::vector<uint8_t>& out);

}  // namespace trax
