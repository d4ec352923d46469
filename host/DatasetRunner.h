#pragma once
// Evaluates one tracking method offline over a list of benchmark sequences
// (root + name + "/" holding "%08d.jpg" frames and a polygon
// "groundtruth.txt") and keeps a running record of the accuracies in an
// appended results file. The method comes as a factory, so the named runners
// of each program stay one line on top of this.

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Tracker.h"

struct DatasetRunOptions {
    std::string root;                  // folder of sequence folders, ending with "/"
    std::string resultsFile;           // appended to, never truncated
    bool resetLogLevel = false;        // Log::setLevel(0) before the run
    bool printAccuracies = false;      // one "<name> accuracy: " line per sequence at the end
};

// A fresh tracker for each sequence.
using TrackerFactory = std::function<cv::Ptr<Tracker>()>;

// The 25 sequences of the public benchmark, in their run order.
std::vector<std::string> defaultSequenceNames();

// Runs every sequence of `names` (the default list when empty) with a new
// tracker, appends the NEW RUN header, one "<name>: <accuracy>" line per
// sequence and the final mean line to the results file, prints the final line
// and waits for Return. Returns the accuracies in list order.
std::vector<float> runDataset(std::vector<std::string> names, const TrackerFactory& makeTracker,
                              const DatasetRunOptions& options);
