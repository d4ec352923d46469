#pragma once
// TrackingNet as downloaded: splits "TRAIN_0/"... and "TEST/", each with
// "frames/<name>/0.jpg, 1.jpg..." (numbered from 0) and "anno/<name>.txt"
// (x,y,w,h a frame). A sequence is named by its annotation file.

#include <string>
#include <vector>

#include "eval/sequences/Datasets.h"

// True when root is a split (anno/ and frames/) or holds splits.
bool isTrackingNetRoot(const std::string& root);

// Every split's sequences, splits and names in name order.
void trackingNetSources(const std::string& root, std::vector<SequenceSource>& found);

// True for "<split>/anno/<name>.txt" beside a "<split>/frames".
bool isTrackingNetFile(const std::string& path);

// Loads the sequence of annoFile with the frames of frames/<name>/.
std::string loadTrackingNetSequence(const std::string& annoFile, Sequence& sequence);
