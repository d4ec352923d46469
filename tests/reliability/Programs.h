#pragma once
// The tracker programs the reliability tests drive, and a form of each name
// that a test name can carry.

#include <cctype>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#define TRACKER_PROGRAMS \
    ::testing::Values(std::string(FENWIX_PROGRAM), std::string(NALVEX_HYBRID_PROGRAM), std::string(NALVEX_PROGRAM))

inline std::string programTestName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}
