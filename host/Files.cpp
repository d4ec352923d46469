/*
 * Opens the file afresh in each call, so appended text is flushed and the handle closed before
 * fileAppend returns.
 */
#include "Files.h"

#include <filesystem>
#include <fstream>

void fileAppend(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::out | std::ios::app);
    file << text;
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return !std::filesystem::is_directory(path, error) && std::ifstream(path).good();
}
