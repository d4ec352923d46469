/*
 * Gives tests scratch folders and files, redirects standard error into a file, and turns recorded
 * sessions into scripts for the scripted peer. Both classes undo their effect in the destructor,
 * so scope decides when a folder vanishes and descriptor 2 comes back. The script functions build
 * on each other: scriptFor groups the lines, sendRecord and expectRecord add the record letter,
 * and scriptEscape keeps a record on one line.
 */
#include "helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace testing_trax {

TempDir::TempDir()
{
    std::string pattern = testing::TempDir() + "trax-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    // mkdtemp fills in the X characters in place, so the name is final only after the call.
    root = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

StderrCapture::StderrCapture()
{
    std::string pattern = testing::TempDir() + "trax-stderr-XXXXXX";
    const int fd = mkstemp(pattern.data());
    path = pattern;
    // Text buffered earlier must reach the old target before descriptor 2 is switched.
    std::fflush(stderr);
    saved = dup(2);
    dup2(fd, 2);
    close(fd);
}

StderrCapture::~StderrCapture()
{
    text();
}

std::string StderrCapture::text()
{
    // The restore runs once; a later call, or the destructor, gets the stored text and does not
    // close saved again.
    if (!done) {
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        captured = readFile(path);
        std::remove(path.c_str());
        done = true;
    }
    return captured;
}

std::string scriptEscape(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // Unsigned keeps both digit indexes within 0 to 15: byte 0xE9 becomes \xe9.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (u < 0x20 || u >= 0x7f) {
            out += "\\x";
            out += digits[u >> 4];
            out += digits[u & 15];
        } else
            out += c;
    }
    return out;
}

std::string sendRecord(const std::string& bytes)
{
    return "S" + scriptEscape(bytes) + "\n";
}

std::string expectRecord(const std::string& bytes)
{
    return "C" + scriptEscape(bytes) + "\n";
}

std::string scriptFor(const sessions::Session& session)
{
    std::string script, pending;
    for (const sessions::Line& line : session.lines) {
        if (line.from == 'S') {
            pending += line.bytes;
            continue;
        }
        // A client line closes the group of tracker lines before it; two client lines in a row
        // produce no empty S record.
        if (!pending.empty())
            script += sendRecord(pending);
        pending.clear();
        script += expectRecord(line.bytes);
    }
    // What the tracker printed after the client's last message has no reader.
    return script + "E\n";
}

}  // namespace testing_trax
