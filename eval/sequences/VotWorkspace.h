#pragma once
// A sequence folder of a VOT workspace: frames in the folder itself (older
// releases) or in "color/", and either one "groundtruth.txt" or, for several
// objects, one "groundtruth_<id>.txt" each, every object its own run.

#include <string>
#include <vector>

#include "eval/sequences/Datasets.h"

// True when folder holds groundtruth.txt or any groundtruth_<id>.txt.
bool isVotFolder(const std::string& folder);

// The folder's sequences: the folder itself, or one per object file, named
// "<folder>_<id>", in id order.
void votSources(const std::string& folder, std::vector<SequenceSource>& found);

// True for a "groundtruth_<id>.txt" path.
bool isVotObjectFile(const std::string& path);

// Loads the object whose ground truth is truthFile, with its folder's frames.
std::string loadVotObject(const std::string& truthFile, Sequence& sequence);
