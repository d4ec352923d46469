#pragma once
// Small file helpers of the offline hosts.

#include <string>

// Appends `text` unchanged (no newline added), creating the file when missing.
// A file that cannot be opened loses the text silently.
void fileAppend(const std::string& path, const std::string& text);

// True when `path` names a file that can be opened for reading.
bool fileExists(const std::string& path);
