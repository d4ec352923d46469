#pragma once
// Per-frame 0/1 label files of the benchmarks that mark absent frames apart
// from their ground truth: one label a line, or all on one line separated by
// commas.

#include <string>
#include <vector>

// Reads path's labels, each 0 or 1, and checks there is one per frame
// (frames of them). Empty text on success, otherwise what is wrong, naming the
// file and the line.
std::string readFrameLabels(const std::string& path, size_t frames, std::vector<bool>& labels);
