#pragma once
// Checks on the figures the tools draw: a vector PDF and a PNG of at least
// 150 dpi for every stem.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// Empty text when "<stem>.pdf" is a PDF and "<stem>.png" a PNG whose pHYs
// chunk says at least minDpi; otherwise what is wrong.
inline std::string figureProblem(const std::string& stem, double minDpi = 150)
{
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    if (bytes(stem + ".pdf").rfind("%PDF-", 0) != 0) return stem + ".pdf is missing or not a PDF";
    const std::string png = bytes(stem + ".png");
    if (png.rfind("\x89PNG", 0) != 0) return stem + ".png is missing or not a PNG";
    const size_t at = png.find("pHYs");
    if (at == std::string::npos || png.size() < at + 13) return stem + ".png says no resolution";
    auto byte = [&](size_t i) { return uint32_t(uint8_t(png[i])); };
    const uint32_t perMetre = byte(at + 4) << 24 | byte(at + 5) << 16 | byte(at + 6) << 8 | byte(at + 7);
    const double dpi = perMetre * 0.0254;
    if (byte(at + 12) != 1 || dpi < minDpi)
        return stem + ".png has " + std::to_string(dpi) + " dpi, fewer than " + std::to_string(minDpi);
    return "";
}

// Sets an environment variable for one scope (the programs a test starts
// inherit it).
struct ScopedVariable {
    ScopedVariable(const char* name, const std::string& value) : name(name) { ::setenv(name, value.c_str(), 1); }
    ~ScopedVariable() { ::unsetenv(name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    const char* name;
};
