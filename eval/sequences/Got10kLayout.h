#pragma once
// A GOT-10k sequence folder: frames "00000001.jpg"... beside "groundtruth.txt"
// (x,y,w,h) and "absence.label" (one 0/1 a frame, 1: the object is absent),
// which marks the frames the benchmark leaves out of its measures whatever
// box the ground truth holds there. The folders of a split are listed in its
// "list.txt".

#include <string>

#include "eval/sequences/Datasets.h"

// True when folder holds groundtruth.txt and absence.label.
bool isGot10kFolder(const std::string& folder);

// Loads the sequence, frames labelled absent marked so in its truth.
std::string loadGot10kSequence(const std::string& folder, Sequence& sequence);
