#pragma once
// The sequences of the comparison: every real sequence of the shared data
// folder, and a fixed set of generated ones (textured and low-texture
// objects under translation, rotation, scale change and occlusion) that any
// clone can make for itself.

#include <string>
#include <vector>

#include "SequenceGenerator.h"

struct BenchSequence {
    std::string name;
    std::string folder;  // what names the sequence: its folder, or its ground-truth file
    std::string group;  // "real", "textured" or "low-texture"
};

struct SyntheticSequence {
    std::string name;
    std::string group;
    SequenceOptions options;
};

// The generated set, in table order.
std::vector<SyntheticSequence> syntheticSet();

// Writes the generated set under root, one folder per sequence, and lists
// them. Empty text on success, otherwise the problem.
std::string generateSynthetic(const std::string& root, std::vector<BenchSequence>& sequences);

// Lists the sequences of a benchmark download or a folder of sequences, in
// any layout trax-run reads, in the benchmark's own order. Empty text on
// success; otherwise why none were found.
std::string findRealSequences(const std::string& folder, std::vector<BenchSequence>& sequences);
