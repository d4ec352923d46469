/*
 * Loads image sequences into memory and prepares a Fenwix tracker to run on them. sequenceDirs
 * finds the folders, loadSequence reads one, and startFenwix hands its box and first frame to the
 * tracker. matchedCells then tells which of the tracker's cells pass the checks for matching in a
 * given gray frame.
 */
#include "BenchSequence.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include <opencv2/imgcodecs.hpp>

#include "Helper/helper.h"

namespace {

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v) { return int(v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)); }

}  // namespace

// Succeeds only with a first line of 4 or 8 numbers and at least two frames. Numbers, paths and
// frames are appended, so the caller must pass a fresh Sequence.
bool loadSequence(const std::filesystem::path& dir, Sequence& sequence) {
    std::ifstream truth(dir / "groundtruth.txt");
    std::string line;
    if (!truth || !std::getline(truth, line)) return false;
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream numbers(line);
    for (float v; numbers >> v;) sequence.firstLine.push_back(v);
    const std::vector<float>& n = sequence.firstLine;
    if (n.size() == 4) {
        sequence.box = cv::Rect(roundHalfAway(n[0]), roundHalfAway(n[1]), roundHalfAway(n[2]),
                                roundHalfAway(n[3]));
    } else if (n.size() == 8) {
        float x0 = n[0], x1 = n[0], y0 = n[1], y1 = n[1];
        for (size_t i = 0; i < 8; i += 2) {
            x0 = std::min(x0, n[i]), x1 = std::max(x1, n[i]);
            y0 = std::min(y0, n[i + 1]), y1 = std::max(y1, n[i + 1]);
        }
        // The size is rounded from the extent, not from the rounded corners: x from 10.4 to 20.6
        // gives a width of 10, where the corners 10 and 21 would give 11.
        sequence.box = cv::Rect(roundHalfAway(x0), roundHalfAway(y0), roundHalfAway(x1 - x0),
                                roundHalfAway(y1 - y0));
    } else {
        return false;
    }
    sequence.name = dir.filename().string();
    sequence.dir = dir.string();
    // Numbering starts at 00000001.jpg and the first gap ends the sequence.
    for (int i = 1;; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "%08d.jpg", i);
        const std::filesystem::path path = dir / file;
        if (!std::filesystem::exists(path)) break;
        sequence.paths.push_back(path.string());
        sequence.frames.push_back(cv::imread(path.string(), cv::IMREAD_COLOR));
    }
    return sequence.frames.size() > 1;
}

std::vector<std::filesystem::path> sequenceDirs(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> dirs;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.is_directory() && std::filesystem::exists(entry.path() / "groundtruth.txt"))
            dirs.push_back(entry.path());
    // directory_iterator promises no order; sorting makes it repeatable.
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

void startFenwix(Fenwix& fenwix, const Sequence& sequence) {
    fenwix.debug = false;
    fenwix.firstBB = sequence.box;
    fenwix.frame = sequence.frames[0].clone();           // the grid is drawn on it
    // Without a buffer, cout discards its output. Setting the old one back also clears the error
    // state this causes.
    std::streambuf* console = std::cout.rdbuf(nullptr);  // the grid's report
    fenwix.track();
    std::cout.rdbuf(console);
}

std::vector<size_t> matchedCells(const Fenwix& fenwix, const cv::Mat& gray) {
    const cv::Rect searchArea = rectScale(fenwix.currentBB, 1.5f);
    std::vector<size_t> cells;
    for (size_t k = 0; k < fenwix.trackers.size(); ++k) {
        const LocalTracker& cell = fenwix.trackers[k];
        if (cell.state == LocalTracker::Outlier || !searchArea.contains(cell.tl)) continue;
        const cv::Rect window = fenwix.searchWindow(cell);
        // The search window must lie inside the new frame and the cell's own square inside the
        // previous one.
        if (rectInsideImageCheck(gray, window) &&
            rectInsideImageCheck(fenwix.prevFrameGray, cell.square()))
            cells.push_back(k);
    }
    return cells;
}

// Pins the calling thread to the core it is on, so that it no longer migrates during a
// measurement.
void pinToOneCore() {
    cpu_set_t core;
    CPU_ZERO(&core);
    CPU_SET(sched_getcpu(), &core);
    sched_setaffinity(0, sizeof core, &core);
}
