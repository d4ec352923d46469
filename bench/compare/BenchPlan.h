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
    std::string worker;   // the program that runs it in process (OpenCV: compare_bench itself)
};

// Our three programs, in table order.
std::vector<std::string> ourTrackerNames();

// The in-process worker of one of ours: "compare_inproc_" + name.
std::string inProcessWorkerName(const std::string& tracker);

struct PlannedJob {
    enum Role {
        NoReset,  // overlaps, success, both frame rates for OpenCV, e2e for ours, memory
        Reset,    // accuracy and failures
        Timing    // ours only: the tracking rate, run in process
    };
    JobSpec spec;
    std::string worker;  // program to start with jobArguments(spec)
    int sequence = 0;    // indices into the plan's lists
    int tracker = 0;
    Role role = NoReset;
    double cost = 0;     // rough relative run time, to start long jobs first
};

// "noreset", "reset", "timing": the role's folder name.
const char* roleName(PlannedJob::Role role);

struct BenchPlan {
    std::vector<BenchSequence> sequences;
    std::vector<cv::Size> frameSizes;   // per sequence, of its first frame
    std::vector<int> frameCounts;       // per sequence, after any cap
    std::vector<BenchTracker> trackers;
    std::vector<PlannedJob> jobs;       // longest first

    // Index of the job of this sequence, tracker and role; -1 when none.
    int find(int sequence, int tracker, PlannedJob::Role role) const;
};

// The folder of one job's files: <results>/<sequence>/<tracker>/<role>.
std::string jobFolder(const std::string& results, const std::string& sequence,
                      const std::string& tracker, PlannedJob::Role role);

// Builds the jobs of every sequence and tracker (frameSizes and frameCounts
// filled by the caller). self is the program that serves as TraX client, the
// probe runs our programs under it; maxFrames caps every sequence; start is
// the image OpenCV's trackers start on.
void planJobs(BenchPlan& plan, const std::string& results, const std::string& self,
              const std::string& probe, int maxFrames, StartImage start);
