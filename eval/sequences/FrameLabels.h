#pragma once
// Per-frame 0/1 label files of the benchmarks that mark absent frames apart
// from their ground truth (one label a line, or all on one line separated by
// commas), and the reading of such a benchmark's sequence folder.

#include <string>
#include <vector>

#include "eval/sequences/Sequence.h"

// Reads path's labels, each 0 or 1, and checks there is one per frame
// (frames of them). Empty text on success, otherwise what is wrong, naming the
// file and the line.
std::string readFrameLabels(const std::string& path, size_t frames, std::vector<bool>& labels);

// Starts reading a sequence folder that holds "groundtruth.txt" and its
// frames in framesFolder (a subfolder, or "" for the folder itself): its
// name, paths, layout, frames and truth. Empty text on success.
std::string readLabelledFolder(const std::string& folder, DatasetLayout layout,
                               const std::string& framesFolder, Sequence& sequence);

// Marks absent every frame that one of the label files (in the sequence's
// folder) labels 1, whatever box its truth holds. Empty text on success.
std::string markLabelledAbsent(const std::vector<std::string>& labelFiles, Sequence& sequence);
