// Small fixtures shared by the TraX tests: temporary folders and files,
// standard-error capture, and scripts for the scripted peer.
#pragma once

#include "sessions.h"

#include <string>

namespace testing_trax {

// A fresh folder under the test temporary directory, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return root; }
    std::string file(const std::string& name) const { return root + "/" + name; }

private:
    std::string root;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// Collects what is written to file descriptor 2 while it lives.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string text();  // stops capturing and returns the text

private:
    int saved = -1;
    std::string path;
    bool done = false;
    std::string captured;
};

// Script records for the scripted peer (see script_peer.cpp).
std::string scriptEscape(const std::string& bytes);
std::string sendRecord(const std::string& bytes);    // "S..."
std::string expectRecord(const std::string& bytes);  // "C..."

// The peer's script for a recorded session: the tracker's lines (its own
// prints included) are sent, the client's lines expected, consecutive tracker
// lines in one write; the end of the input is expected after the client's
// last line (tracker lines after it are dropped: nobody reads them).
std::string scriptFor(const sessions::Session& session);

}  // namespace testing_trax
