#include "trax/base64.h"

#include <array>

namespace trax {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeDecodeTable()
{
    std::array<int8_t, 256> table{};
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr std::array<int8_t, 256> kDecode = makeDecodeTable();

}  // namespace

void appendBase64(std::string& out, const uint8_t* data, size_t size)
{
    const size_t start = out.size();
    out.resize(start + (size + 2) / 3 * 4);
    char* p = &out[start];
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        *p++ = kAlphabet[v >> 18];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = kAlphabet[(v >> 6) & 63];
        *p++ = kAlphabet[v & 63];
    }
    if (i < size) {
        const bool two = i + 1 < size;
        const uint32_t v = uint32_t(data[i]) << 16 | (two ? uint32_t(data[i + 1]) << 8 : 0);
        *p++ = kAlphabet[v >> 18];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = two ? kAlphabet[(v >> 6) & 63] : '=';
        *p++ = '=';
    }
}

long long base64DecodedSize(std::string_view text)
{
    size_t symbols = text.size();
    size_t padding = 0;
    while (padding < 2 && symbols > 0 && text[symbols - 1] == '=') {
        --symbols;
        ++padding;
    }
    if (padding && (symbols + padding) % 4 != 0)
        return -1;  // padding only completes a group
    if (symbols % 4 == 1)
        return -1;  // a lone symbol holds less than a byte
    for (size_t i = 0; i < symbols; ++i)
        if (kDecode[static_cast<unsigned char>(text[i])] < 0)
            return -1;
    return static_cast<long long>(symbols / 4 * 3 + (symbols % 4 ? symbols % 4 - 1 : 0));
}

bool decodeBase64(std::string_view text, std::vector<uint8_t>& out)
{
    const long long size = base64DecodedSize(text);
    if (size < 0)
        return false;
    out.resize(static_cast<size_t>(size));
    uint8_t* p = out.data();
    uint32_t accumulator = 0;
    int bits = 0;
    for (const char c : text) {
        const int8_t value = kDecode[static_cast<unsigned char>(c)];
        if (value < 0)
            break;  // padding
        accumulator = accumulator << 6 | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *p++ = static_cast<uint8_t>(accumulator >> bits);
        }
    }
    return true;
}

}  // namespace trax
