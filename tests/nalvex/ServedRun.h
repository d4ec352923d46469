#pragma once
// One sequence served to the keypoint tracker in process as our TraX loop
// serves it: the first box decoded from the client's rectangle message,
// level-0 logging, no debug views, frame messages from image 2 on. Keeps
// every encoded answer (one per line) and everything the tracker printed, so
// that two builds can be compared byte for byte.

#include <cstdint>
#include <string>

struct ServedRun {
    std::string answers;  // the encoded region of every frame message, one per line
    std::string console;  // standard output of all track() calls, in order
    std::string error;    // empty unless the sequence could not be read
};

// At most `frames` images of the sequence (the initialisation's included),
// logged at `logLevel` (0 as served; 2 shows every step the loop logs).
ServedRun serveSequence(const std::string& folder, size_t frames, int logLevel = 0);

// FNV-1a over the answers, a separator, then the console.
std::uint64_t servedDigest(const ServedRun& run);
