#pragma once
// One unit of the comparison's work: one tracker, one sequence, one
// experiment, run in a process of its own so that its peak resident memory
// is its own and a crash takes nothing else with it. The job leaves its
// per-frame results in the benchmark's result files and a few figures the
// files do not hold in "outcome.txt".

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "FrameTracker.h"
#include "InProcessSession.h"
#include "eval/experiments/Experiment.h"

enum class JobRunner {
    InProcess,  // the tracker is a FrameTracker inside the job's process
    Trax        // the tracker is a program served over TraX by this process
};

// What one job is to do, as the worker receives it.
struct JobOrder {
    JobRunner runner = JobRunner::InProcess;
    std::string tracker;           // name in tables and file names
    ExperimentKind experiment = ExperimentKind::NoReset;
    std::string sequence;          // sequence folder
    int maxFrames = 0;             // use only the first frames; 0 = all
    std::string folder;            // where the job's files go
    StartImage start = StartImage::Next;  // in process only
    std::string program;           // TraX only: the tracker program
    std::string probe;             // TraX only: the resident-memory probe wrapped around it
};

// The job as worker arguments (after the "--job" switch) and back; parse
// returns an empty text on success, otherwise what is wrong.
std::vector<std::string> jobArguments(const JobOrder& order);
std::string parseJobArguments(const std::vector<std::string>& args, JobOrder& order);

// What the job measured besides the per-frame records.
struct JobOutcome {
    std::string error;          // empty when the experiment completed and its files were written
    long peakRssKb = 0;         // peak resident memory of the process that ran the tracker
    long idleRssKb = 0;         // in process: the same before the experiment began
    double decodeSeconds = 0;   // in process: reading and decoding the tracked frames' images
    int lostReports = 0;        // in process: frames the tracker said it had lost the object
    double wallSeconds = 0;     // the whole job
    std::vector<std::string> notes;  // things worth telling that did not stop the job
};

std::string outcomePath(const std::string& folder);
std::string writeOutcome(const std::string& folder, const JobOutcome& outcome);
// False when the file is missing or incomplete (a job cut off).
bool readOutcome(const std::string& folder, JobOutcome& outcome);

// Result files of the job: the benchmark's "<tracker>_001.txt" and "_time.txt".
std::string boxesPath(const JobOrder& order);
std::string timesPath(const JobOrder& order);

// Loads the sequence of the job, cut to maxFrames, with its image size.
// Empty text on success.
std::string loadJobSequence(const JobOrder& order, Sequence& sequence);

// Reads the job's per-frame records back against the sequence's ground
// truth, with overlaps recomputed by the experiment's rule and each
// frame's seconds restored.
std::string readJobRecords(const JobOrder& order, const Sequence& sequence,
                           std::vector<FrameRecord>& frames);

// Makes the in-process tracker of the given name (empty Ptr when unknown here).
using TrackerFactory = std::function<cv::Ptr<FrameTracker>(const std::string& name)>;

// Runs the job in this process and writes its files; returns the outcome.
JobOutcome runJob(const JobOrder& order, const TrackerFactory& factory);

// A worker program's main: args after the program name, beginning with
// "--job". Exit status 0 when the outcome was written (even a failed one).
int jobMain(const std::vector<std::string>& args, const TrackerFactory& factory);

// Peak resident memory of this process so far ("VmHWM"), in kB; 0 when unknown.
long ownPeakRssKb();
