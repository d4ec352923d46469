#pragma once
// The outcome of a run over several sequences, as the experiments leave it and
// the stored records keep it: per sequence, per experiment, its status, scores
// and result files, beside the settings of the whole run.

#include <string>
#include <vector>

#include "eval/experiments/Experiment.h"
#include "eval/measures/CitedMeasures.h"
#include "eval/measures/MultistartMeasures.h"
#include "eval/measures/OnePassMeasures.h"
#include "eval/measures/ResetMeasures.h"
#include "eval/measures/Scores.h"
#include "eval/sequences/DatasetLayout.h"

struct ExperimentReport {
    ExperimentKind kind = ExperimentKind::NoReset;
    SessionStatus status;     // ok, or why the experiment ended early
    int stopFrame = 0;        // 1-based frame where it ended early; 0 when it completed
    ExperimentScores scores;  // complete experiments only
    OnePassMeasures onePass;  // no reset: success and precision curves (complete only)
    CitedMeasures cited;      // no reset: what the sequence's benchmark cites besides (complete only)
    std::vector<EaoSegment> segments;  // reset: the run cut at its failures (complete only)
    std::vector<AnchorRunScore> anchorRuns;  // multistart: each anchor's run (complete only)
    bool generatedAnchors = false;     // multistart: the sequence had no anchor file
    double realtimeFps = 0;            // realtime: the simulated camera's rate on this sequence
    std::string resultFolder; // where its files went; empty when none were written
    std::string outputError;  // result files, plot or frames that could not be written
    std::string warning;      // worth telling, not a failure: an unclean tracker exit, ground
                              // truth that starts after frame 1
    std::string boxesDigest, timesDigest;  // of the result files as scored (Digest.h)
};

struct SequenceReport {
    std::string name, folder;  // folder: as Sequence::folder, the path that names the sequence
    DatasetLayout layout = DatasetLayout::Auto;  // the layout it was read in; Auto: not loaded
    int frames = 0;
    int presentFrames = 0;    // frames whose ground truth has the object
    std::string error;        // the sequence could not be loaded, or its worker died
    bool unfinished = false;  // the run ended before this sequence did (error says so)
    int position = -1;        // index among all the sequences the run was given; -1 unknown
    std::string digest;       // of its ground truth and frame list when it ran (Digest.h)
    std::string framesDigest; // of its frame files' sizes and times; empty in records of
                              // runs made before it was kept
    std::string runId;        // the run it belongs to, as RunReport::runId
    TrackerInfo tracker;
    std::vector<ExperimentReport> experiments;  // in the order they ran
};

struct RunReport {
    std::vector<std::string> command;  // the tracker command line
    std::string image = "auto";        // image kind asked for
    double timeout = 30;               // seconds per message; 0 = none
    bool restart = true;               // re-initialise by restarting the tracker
    std::vector<ExperimentKind> experiments;
    ExperimentSettings settings;
    int eaoLow = -1, eaoHigh = -1;     // the EAO interval asked for; -1: derived from the lengths
    std::string eaoName;               // the edition it was asked for by ("vot2019"); empty: numbers
    int shardIndex = 0, shardCount = 1;  // the share of the sequences run (--shard); 1: all
    std::string runId;                 // the identity of the run, shared by all its shares
    std::string split;                 // digest of every sequence named and its length,
                                       // before the split: equal in the shares of one run
    std::vector<std::string> problems; // why stored folders could not be merged whole
    std::vector<SequenceReport> sequences;
};

// True when every sequence loaded, every experiment completed, every file
// asked for was written and nothing is missing from a merge (no problems).
bool allCompleted(const RunReport& report);

// A command as one line, words with blanks, quotes or '$' in single quotes.
std::string joinCommand(const std::vector<std::string>& command);

// The tracker's name for tables and legends: its command with the program's
// folder left out.
std::string trackerLabel(const RunReport& report);

// One tracker's run, under the label its tables and legends give it.
struct TrackerRun {
    std::string label;  // trackerLabel() of its report
    RunReport report;
};
