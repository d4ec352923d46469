/*
 * Converts bytes to base64 text and back through lookup tables built at compile time. Encoding
 * takes three bytes at a time and writes two characters per lookup; decoding takes four symbols at
 * a time and gathers their validity in one flag, tested once at the end. The size query and the
 * decoder share the same padding check and length formula, so a size checked beforehand is the
 * size a successful decode produces.
 */
#include "trax/base64.h"

#include <array>
#include <cstring>

namespace trax {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Symbol values are 0 to 63, so bit 7 is free to mark a character outside the alphabet and
// survives when values are ORed together.
constexpr uint8_t kInvalid = 0x80;

constexpr std::array<uint8_t, 256> makeDecodeTable()
{
    std::array<uint8_t, 256> table{};
    for (auto& entry : table)
        entry = kInvalid;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return table;
}

// Two output characters per 12 input bits.
constexpr std::array<std::array<char, 2>, 4096> makePairTable()
{
    std::array<std::array<char, 2>, 4096> table{};
    // The upper six bits of i pick the first character: 1040 is 16 * 64 + 16 and gives "QQ".
    for (int i = 0; i < 4096; ++i)
        table[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
    return table;
}

constexpr std::array<uint8_t, 256> kDecode = makeDecodeTable();
constexpr std::array<std::array<char, 2>, 4096> kPairs = makePairTable();

// The symbols of text without its padding, or false when the padding is misplaced.
bool symbolsOf(std::string_view text, size_t& symbols)
{
    size_t padding = 0;
    symbols = text.size();
    // Strips at most two '=' signs; a third stays among the symbols, where the decoder's table
    // marks it invalid.
    while (padding < 2 && symbols > 0 && text[symbols - 1] == '=') {
        --symbols;
        ++padding;
    }
    if (padding && text.size() % 4 != 0)
        return false;  // padding only completes a group
    return symbols % 4 != 1;  // a lone symbol holds less than a byte
}

}  // namespace

void appendBase64(std::string& out, const uint8_t* data, size_t size)
{
    const size_t start = out.size();
    // The full length is set before p is taken, since growing out later could move its buffer; 4
    // bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.resize(start + (size + 2) / 3 * 4);
    char* p = &out[start];
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        std::memcpy(p, kPairs[v >> 12].data(), 2);
        std::memcpy(p + 2, kPairs[v & 4095].data(), 2);
        p += 4;
    }
    if (i < size) {
        const bool two = i + 1 < size;
        // The missing bytes count as zero bits: a single 0x41 gives 0x410000, whose top two
        // six-bit groups are both 16, hence "QQ==".
        const uint32_t v = uint32_t(data[i]) << 16 | (two ? uint32_t(data[i + 1]) << 8 : 0);
        *p++ = kAlphabet[v >> 18];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = two ? kAlphabet[(v >> 6) & 63] : '=';
        *p++ = '=';
    }
}

long long base64DecodedSize(std::string_view text)
{
    size_t symbols = 0;
    if (!symbolsOf(text, symbols))
        return -1;
    // Two leftover symbols hold one byte and three hold two: 7 symbols give 3 + 2 = 5 bytes.
    return static_cast<long long>(symbols / 4 * 3 + (symbols % 4 ? symbols % 4 - 1 : 0));
}

bool decodeBase64(std::string_view text, std::vector<uint8_t>& out)
{
    size_t symbols = 0;
    if (!symbolsOf(text, symbols))
        return false;
    out.resize(symbols / 4 * 3 + (symbols % 4 ? symbols % 4 - 1 : 0));
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
    uint8_t* p = out.data();
    uint8_t invalid = 0;
    size_t i = 0;
    for (; i + 4 <= symbols; i += 4) {
        const uint8_t a = kDecode[in[i]], b = kDecode[in[i + 1]], c = kDecode[in[i + 2]], d = kDecode[in[i + 3]];
        invalid |= a | b | c | d;
        const uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | d;
        p[0] = static_cast<uint8_t>(v >> 16);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v);
        p += 3;
    }
    if (i < symbols) {  // 2 or 3 symbols left
        const uint8_t a = kDecode[in[i]], b = kDecode[in[i + 1]];
        const uint8_t c = i + 2 < symbols ? kDecode[in[i + 2]] : 0;
        invalid |= a | b | c;
        const uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6;
        *p++ = static_cast<uint8_t>(v >> 16);
        if (i + 2 < symbols)
            *p++ = static_cast<uint8_t>(v >> 8);
    }
    // Bytes were written before validity was known, so out is emptied rather than left with a
    // wrong result.
    if (invalid & kInvalid) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace trax
