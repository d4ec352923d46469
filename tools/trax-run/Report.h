#pragma once
// The outcome of a run over several sequences and its three presentations: a
// table for people, and JSON and CSV summaries for programs. Only figures of
// experiments that completed enter the table's means.

#include <string>
#include <vector>

#include "Experiment.h"
#include "OnePassMeasures.h"
#include "ResetMeasures.h"
#include "Scores.h"

struct ExperimentReport {
    ExperimentKind kind = ExperimentKind::NoReset;
    SessionStatus status;     // ok, or why the experiment ended early
    int stopFrame = 0;        // 1-based frame where it ended early; 0 when it completed
    ExperimentScores scores;  // complete experiments only
    OnePassMeasures onePass;  // no reset: success and precision curves (complete only)
    std::vector<EaoSegment> segments;  // reset: the run cut at its failures (complete only)
    std::string resultFolder; // where its files went; empty when none were written
    std::string outputError;  // result files, plot or frames that could not be written
    std::string warning;      // worth telling, not a failure: an unclean tracker exit, ground
                              // truth that starts after frame 1
    std::string boxesDigest, timesDigest;  // of the result files as scored (Digest.h)
};

struct SequenceReport {
    std::string name, folder;
    int frames = 0;
    int presentFrames = 0;    // frames whose ground truth has the object
    std::string error;        // the sequence could not be loaded, or its worker died
    bool unfinished = false;  // the run ended before this sequence did (error says so)
    int position = -1;        // index among all the sequences the run was given; -1 unknown
    std::string digest;       // of its ground truth and frame list when it ran (Digest.h)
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

// The printed report: a few lines on what was run and how boxes are compared,
// one row per sequence, a mean row, then one note per problem.
std::string formatTable(const RunReport& report);

struct RunSummary;

// The standard measures over all sequences, a few lines for the table's end.
std::string formatSummary(const RunReport& report, const RunSummary& summary);

std::string toJson(const RunReport& report);

class JsonWriter;
// The JSON object of toJson, written as the next value of j.
void writeRunJson(JsonWriter& j, const RunReport& report);

// A command as one line, words with blanks, quotes or '$' in single quotes.
std::string joinCommand(const std::vector<std::string>& command);

// The tracker's name for tables and legends: its command with the program's
// folder left out.
std::string trackerLabel(const RunReport& report);

// One row per sequence and experiment, with a header line.
std::string toCsv(const RunReport& report);
