#pragma once
// A dataset root as a benchmark's download lays it out: finding its sequences
// (the layout detected, or the one asked for) and loading each by the path
// that names it, the way that benchmark reads it.

#include <string>
#include <vector>

#include "eval/sequences/DatasetLayout.h"
#include "eval/sequences/Sequence.h"

// One sequence of a dataset: path is its folder, or its ground-truth file where
// one folder holds several objects or the truth lies apart from the frames.
struct SequenceSource {
    std::string path;
    DatasetLayout layout = DatasetLayout::Auto;
    std::string name;
};

// The sequences under root, in the order the benchmark lists them (its
// list.txt, else by name). layout Auto detects it: a root whose sequences
// are of several layouts (VOT and OTB folders excepted, which mix as they
// always have) is ambiguous and names them. Empty text on success, otherwise
// the problem.
std::string findDatasetSequences(const std::string& root, DatasetLayout layout,
                                 std::vector<SequenceSource>& found);

// Loads the sequence path names in the given layout (Auto: by what path
// holds). Empty text on success, otherwise a message naming the file.
std::string loadSequence(const std::string& path, DatasetLayout layout, Sequence& sequence);

// The ground truth as loadSequence reads it (absent frames marked), without
// the frames where the layout allows. Empty text on success.
std::string readSequenceTruth(const std::string& path, DatasetLayout layout, std::vector<Annotation>& truth);
