#pragma once
// A LaSOT sequence folder, "<class>/<class>-<n>/": frames in "img/", the
// boxes in "groundtruth.txt", and "full_occlusion.txt" and "out_of_view.txt",
// each a comma-separated 0/1 per frame. A frame either marks 1, or whose
// ground truth has no box, is absent, and LaSOT's measures drop it.

#include <string>

#include "eval/sequences/Datasets.h"

// True when folder holds img/ and groundtruth.txt.
bool isLasotFolder(const std::string& folder);

// Loads the sequence, the labelled frames marked absent in its truth.
std::string loadLasotSequence(const std::string& folder, Sequence& sequence);
