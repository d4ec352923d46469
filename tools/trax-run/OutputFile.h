#pragma once
// Where trax-run puts a summary it was asked for: a file, or standard output
// for "-".

#include <string>

// Writes text to path ("-": standard output). False with the problem set
// when the file cannot be written.
bool writeOutput(const std::string& path, const std::string& text, std::string& problem);
