#pragma once
// The compare_bench command line, read into one options struct.

#include <string>
#include <vector>

#include "InProcessSession.h"

struct BenchOptions {
    std::string bin;                       // our tracker programs; empty: the build's bin/
    std::string data;                      // real sequences; empty: none
    std::string out = "bench-compare";     // results, generated sequences, plots, report
    int jobs = 0;                          // parallel jobs; 0: one per core
    bool quick = false;                    // short sequences, TLD left out
    int maxFrames = 0;                     // cap on every sequence; 0: all (quick: 50)
    std::vector<std::string> trackers;     // subset by name; empty: all
    std::vector<std::string> sequences;    // subset by name; empty: all
    StartImage openCVStart = StartImage::Next;
    bool reportOnly = false;               // no jobs: report on the results already in `out`
    bool help = false;
};

// args without the program name; dataDefault is the compiled-in data folder.
// Empty text on success, otherwise the message to show with the usage.
std::string parseBenchArgs(const std::vector<std::string>& args, const std::string& dataDefault,
                           BenchOptions& options);

std::string benchUsage();
