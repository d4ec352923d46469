// Frames per second of Fenwix::track on the benchmark sequences, side by side
// with OpenCV's median-flow tracker on the same in-memory frames, and of the
// fenwix program served over TraX (decoding and protocol included); then the
// cost of a tracked frame split into the grey conversion, the cell matching
// (the same matches replayed through the cell matcher) and the rest.
//
//   fenwix_bench [data folder] [repetitions]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>

#include "BenchSequence.h"
#include "fenwix/Fenwix.h"

#ifdef FENWIX_PROGRAM
#include "trax/Client.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Seconds spent tracking frames 2..N (the first frame initialises), best of
// `repetitions` runs.
double timeFenwix(const Sequence& sequence, int repetitions) {
    double best = 1e30;
    for (int r = 0; r < repetitions; ++r) {
        Fenwix fenwix;
        startFenwix(fenwix, sequence);
        const Clock::time_point start = Clock::now();
        for (size_t i = 1; i < sequence.frames.size(); ++i) {
            fenwix.frame = sequence.frames[i];
            fenwix.track();
        }
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Microseconds per tracked frame: the grey conversion and the cell matching
// (energies and matches of the cells Fenwix matches), each timed alone on the
// frames and cells of a run; the least of `repetitions` runs.
struct Split {
    double grey = 0, matching = 0;
    int cells = 0;  // matched cells over the run
};

Split splitRun(const Sequence& sequence) {
    Split split;
    Fenwix fenwix;
    startFenwix(fenwix, sequence);
    CellMatcher matcher;
    cv::Mat gray;
    for (size_t i = 1; i < sequence.frames.size(); ++i) {
        const Clock::time_point start = Clock::now();
        cv::cvtColor(sequence.frames[i], gray, cv::COLOR_BGR2GRAY);
        const Clock::time_point converted = Clock::now();
        const std::vector<size_t> cells = matchedCells(fenwix, gray);
        cv::Rect bound;
        for (size_t k : cells) bound |= fenwix.searchWindow(fenwix.trackers[k]);
        const Clock::time_point matching = Clock::now();
        if (!cells.empty()) matcher.setFrame(gray, bound);
        for (size_t k : cells) {
            const LocalTracker& cell = fenwix.trackers[k];
            matcher.match(fenwix.searchWindow(cell), fenwix.prevFrameGray(cell.square()));
        }
        const Clock::time_point matched = Clock::now();
        split.grey += std::chrono::duration<double, std::micro>(converted - start).count();
        split.matching += std::chrono::duration<double, std::micro>(matched - matching).count();
        split.cells += int(cells.size());
        fenwix.frame = sequence.frames[i];
        fenwix.track();
    }
    const double tracked = double(sequence.frames.size() - 1);
    split.grey /= tracked;
    split.matching /= tracked;
    return split;
}

Split splitCost(const Sequence& sequence, int repetitions) {
    Split least = splitRun(sequence);
    for (int r = 1; r < repetitions; ++r) {
        const Split split = splitRun(sequence);
        least.grey = std::min(least.grey, split.grey);
        least.matching = std::min(least.matching, split.matching);
    }
    return least;
}

// Also counts the frames the tracker reported as found (it stops working
// early on a lost object, which makes those frames cheap).
double timeMedianFlow(const Sequence& sequence, int repetitions, int& found) {
    double best = 1e30;
    for (int r = 0; r < repetitions; ++r) {
        found = 0;
        cv::Ptr<cv::legacy::TrackerMedianFlow> flow = cv::legacy::TrackerMedianFlow::create();
        flow->init(sequence.frames[0], cv::Rect2d(sequence.box));
        cv::Rect2d box;
        const Clock::time_point start = Clock::now();
        for (size_t i = 1; i < sequence.frames.size(); ++i)
            found += flow->update(sequence.frames[i], box) ? 1 : 0;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

#ifdef FENWIX_PROGRAM
// Seconds from the initialisation to the last answer of the fenwix program;
// negative when the session failed.
double timeProgram(const Sequence& sequence) {
    try {
        trax::Client::Options options;
        options.command = {FENWIX_PROGRAM};
        trax::Client client(options);
        std::vector<trax::Point> points;
        const std::vector<float>& n = sequence.firstLine;
        const trax::Region region =
            n.size() == 8 ? trax::Region::createPolygon(
                                {{n[0], n[1]}, {n[2], n[3]}, {n[4], n[5]}, {n[6], n[7]}})
                          : trax::Region::createRectangle(n[0], n[1], n[2], n[3]);
        const Clock::time_point start = Clock::now();
        for (size_t i = 0; i < sequence.paths.size(); ++i) {
            trax::Image image;
            std::string error;
            if (!trax::Image::fromFile(sequence.paths[i], client.imageFormat(), image, error))
                throw std::runtime_error(error);
            if (i == 0)
                client.initialize(image, region);
            else
                client.frame(image);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        client.quit();
        return seconds;
    } catch (const std::exception& e) {
        std::cerr << sequence.name << ": " << e.what() << std::endl;
        return -1;
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    pinToOneCore();
    const std::filesystem::path root = argc > 1 ? argv[1] : SHARED_DATA_DIR;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (!std::filesystem::is_directory(root)) {
        std::cerr << "no sequences at " << root << std::endl;
        return 1;
    }
    const std::vector<std::filesystem::path> dirs = sequenceDirs(root);

    std::printf(
        "Tracking frames 2..N of each sequence, frames in memory, one thread, best of %d.\n",
        repetitions);
    std::printf("%-14s %6s %10s %9s | %10s %10s %8s %7s", "sequence", "frames", "image", "box",
                "Fenwix fps", "MedianFlow", "MF found", "ratio");
#ifdef FENWIX_PROGRAM
    std::printf(" | %13s", "fenwix (TraX)");
#endif
    std::printf("\n");

    double worst = 1e30;
    std::vector<std::string> splitLines;
    for (const auto& dir : dirs) {
        Sequence sequence;
        if (!loadSequence(dir, sequence)) continue;
        const double tracked = double(sequence.frames.size() - 1);
        // Repetitions alternate between the two trackers, so a slow spell of
        // the machine hits both; the best run of each counts.
        double fenwixSeconds = 1e30, flowSeconds = 1e30;
        int found = 0;
        for (int r = 0; r < repetitions; ++r) {
            fenwixSeconds = std::min(fenwixSeconds, timeFenwix(sequence, 1));
            flowSeconds = std::min(flowSeconds, timeMedianFlow(sequence, 1, found));
        }
        const double fenwixFps = tracked / fenwixSeconds;
        const double flowFps = tracked / flowSeconds;
        worst = std::min(worst, fenwixFps / flowFps);
        const cv::Size image = sequence.frames[0].size();
        std::printf("%-14s %6zu %5dx%-4d %4dx%-4d | %10.0f %10.0f %8d %6.2fx",
                    sequence.name.c_str(), sequence.frames.size(), image.width, image.height,
                    sequence.box.width, sequence.box.height, fenwixFps, flowFps, found,
                    fenwixFps / flowFps);
#ifdef FENWIX_PROGRAM
        const double seconds = timeProgram(sequence);
        if (seconds > 0)
            std::printf(" | %13.0f", double(sequence.frames.size()) / seconds);
        else
            std::printf(" | %13s", "failed");
#endif
        std::printf("\n");
        std::fflush(stdout);

        const Split split = splitCost(sequence, repetitions);
        const double frameMicros = 1e6 / fenwixFps;
        char line[200];
        std::snprintf(line, sizeof line, "%-14s %8.1f %8.1f %9.1f %8.1f %9.1f %9.1f",
                      sequence.name.c_str(), frameMicros, split.grey, split.matching,
                      std::max(0.0, frameMicros - split.grey - split.matching),
                      split.cells / tracked, split.cells ? split.matching * tracked / split.cells : 0.0);
        splitLines.push_back(line);
    }
    if (worst < 1e30) std::printf("Lowest Fenwix / MedianFlow ratio: %.2fx\n", worst);
    std::printf("\nCost of a tracked frame in microseconds (matching with the %s kernel):\n",
                CellMatcher::fastestKernel() == CellMatcher::Kernel::Avx512Vnni ? "AVX-512 VNNI"
                : CellMatcher::fastestKernel() == CellMatcher::Kernel::Avx2     ? "AVX2"
                                                                               : "portable");
    std::printf("%-14s %8s %8s %9s %8s %9s %9s\n", "sequence", "frame", "grey", "matching",
                "rest", "cells", "per cell");
    for (const std::string& line : splitLines) std::printf("%s\n", line.c_str());
    return 0;
}
