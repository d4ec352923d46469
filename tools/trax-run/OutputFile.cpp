/*
 * Sends finished text to standard output or a file, adding any failure to the caller's problem
 * text.
 */
#include "OutputFile.h"

#include <fstream>
#include <iostream>

bool writeOutput(const std::string& path, const std::string& text, std::string& problem)
{
    if (path == "-") {
        std::cout << text << std::flush;
        return true;
    }
    std::ofstream out(path);
    out << text;
    // Closing flushes the buffer, so a late write error shows in the test below.
    out.close();
    if (!out) problem += (problem.empty() ? "" : "; ") + std::string("cannot write ") + path;
    return bool(out);
}
