// Writes what a served run of the linked frame loop answered and printed on
// one sequence, for a byte-for-byte comparison of two builds:
//
//   nalvex_served_dump[_standalone] <sequence folder> <output prefix> [frames [log level]]
//
// writes <prefix>.answers and <prefix>.console and prints the digest the
// served-output test keeps.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

#include <opencv2/core/utility.hpp>

#include "ServedRun.h"

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <sequence folder> <output prefix> [frames [log level]]\n", argv[0]);
        return 2;
    }
    const size_t frames =
        argc > 3 && std::atol(argv[3]) > 0 ? size_t(std::atol(argv[3])) : std::numeric_limits<size_t>::max();
    const int logLevel = argc > 4 ? std::atoi(argv[4]) : 0;
    const ServedRun run = serveSequence(argv[1], frames, logLevel);
    if (!run.error.empty()) {
        std::fprintf(stderr, "%s\n", run.error.c_str());
        return 1;
    }
    std::ofstream(std::string(argv[2]) + ".answers", std::ios::binary) << run.answers;
    std::ofstream(std::string(argv[2]) + ".console", std::ios::binary) << run.console;
    std::printf("%016llx\n", static_cast<unsigned long long>(servedDigest(run)));
    return 0;
}
