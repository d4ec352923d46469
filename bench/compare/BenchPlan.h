#pragma once
// What one comparison run does: the trackers taking part, and the jobs for
// every sequence and tracker, each with the worker program that runs it.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "BenchSuite.h"
#include "CompareJob.h"

struct BenchTracker {
    std::string name;
    bool ours = false;
    std::string program;  // ours: the TraX program
    std::string worker;   // runs it in process: compare_bench for OpenCV's, for ours its
                          // in-process worker (empty when not built)
    long idleKb = 0;      // ours: the program's peak resident memory when it serves nothing
};

// Our three programs, in table order.
std::vector<std::string> ourTrackerNames();

// The in-process worker of one of ours: "compare_inproc_" + name.
std::string inProcessWorkerName(const std::string& tracker);

struct PlannedJob {
    enum Role {
        NoReset,  // overlaps, success, both frame rates for OpenCV, e2e for ours, memory
        Reset,    // accuracy and failures
        Multistart,  // runs from anchors forward and backward: the anchor experiment's measures
        Timing    // ours only: the tracking rate, run in process
    };
    JobOrder order;
    std::string worker;  // program to start with jobArguments(order)
    int sequence = 0;    // indices into the plan's lists
    int tracker = 0;
    Role role = NoReset;
    double cost = 0;     // rough relative run time
};

// "noreset", "reset", "multistart", "timing": the role's folder name.
const char* roleName(PlannedJob::Role role);

struct BenchPlan {
    std::vector<BenchSequence> sequences;
    std::vector<cv::Size> frameSizes;   // per sequence, of its first frame
    std::vector<int> frameCounts;       // per sequence, after any cap
    int maxFrames = 0;                  // the cap; 0 = none
    std::vector<BenchTracker> trackers;
    std::vector<PlannedJob> jobs;       // by sequence, the longest sequences first

    // Index of the job of this sequence, tracker and role; -1 when none.
    int find(int sequence, int tracker, PlannedJob::Role role) const;
};

// The folder of one job's files: <results>/<sequence>/<tracker>/<role>.
std::string jobFolder(const std::string& results, const std::string& sequence,
                      const std::string& tracker, PlannedJob::Role role);

// The anchor spacing of the bench's anchor experiment on a sequence of frames
// frames without anchor file: every 50 frames as trax-run's default, but at
// most four anchors, so that the runs cost about three no-reset runs.
int benchAnchorSpacing(int frames);

// Builds the jobs of every sequence and tracker (frameSizes and frameCounts
// filled by the caller). The jobs of one sequence follow each other, so that
// its trackers run side by side under the same load and their frame rates
// compare fairly; sequences with the most pixels go first. self is the program that serves as TraX client, the
// probe runs our programs under it; maxFrames caps every sequence; start is
// the image OpenCV's trackers start on.
void planJobs(BenchPlan& plan, const std::string& results, const std::string& self,
              const std::string& probe, int maxFrames, StartImage start);
