#pragma once
// The shared benchmark sequences as the Fenwix benchmarks use them: every
// frame decoded in memory, the first box rounded as the TraX bridge rounds it,
// and Fenwix started on the first frame as the TraX loop starts it.

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "fenwix/Fenwix.h"

struct Sequence {
    std::string name, dir;
    std::vector<std::string> paths;
    std::vector<cv::Mat> frames;
    std::vector<float> firstLine;  // the first ground-truth line's numbers
    cv::Rect box;                  // its bounds, as the TraX bridge rounds them
};

// Reads groundtruth.txt's first line and every frame 00000001.jpg, ...;
// false when the line is not a box or polygon or there are fewer than two frames.
bool loadSequence(const std::filesystem::path& dir, Sequence& sequence);
// The folders under `root` that hold a groundtruth.txt, sorted by name.
std::vector<std::filesystem::path> sequenceDirs(const std::filesystem::path& root);
// The cells Fenwix matches on its next frame, whose grey image is `gray`: the
// enabled cells in the search area whose window lies in `gray` and whose
// square lies in the previous grey frame.
std::vector<size_t> matchedCells(const Fenwix& fenwix, const cv::Mat& gray);
// Keeps the process on the core it runs on, so a timed run does not migrate
// between differently clocked cores.
void pinToOneCore();
// Sets Fenwix up (debug off, the sequence's first box) and tracks the first
// frame, with the grid's report to standard output silenced.
void startFenwix(Fenwix& fenwix, const Sequence& sequence);
