#pragma once
// The trax-run command line, read into one options struct so that its checks
// can be tested without running anything.

#include <string>
#include <vector>

#include "Shards.h"
#include "eval/experiments/Experiment.h"
#include "eval/sequences/DatasetLayout.h"

struct RunOptions {
    std::vector<std::string> sequences;      // folders as given (sequences or dataset roots)
    DatasetLayout layout = DatasetLayout::Auto;  // --layout: how the folders are laid out; Auto: detected
    std::vector<std::string> command;        // the tracker command after "--"
    std::vector<ExperimentKind> experiments{ExperimentKind::NoReset, ExperimentKind::Reset};
    int jobs = 1;
    double timeout = 30;                     // seconds per message; 0 = no limit
    std::string image;                       // path, memory or buffer; empty: path if the
                                             // tracker lists it, else what it accepts
    bool restart = true;                     // re-initialise by starting a new tracker
    bool socket = false;                     // TCP channel instead of pipes
    std::string output = "trax-run-results";
    bool frames = false;                     // annotated frames
    bool plot = false;                       // overlap plots
    std::string json, csv;                   // summary files; "-" = standard output
    int eaoLow = -1, eaoHigh = -1;           // EAO interval; -1: derived from the lengths
    std::string eaoName;                     // the edition named for it; empty for LO,HI
    bool rasterOverlap = false;              // --overlap raster: VOT's pixel overlap
    int anchorSpacing = 50;                  // --anchor-spacing: generated anchors' spacing
    bool realtime = false;                   // --realtime [FPS]: the simulated camera
    double realtimeFps = 0;                  // its rate; 0: the sequence's own, else 30
    int realtimeGrace = 3;                   // --realtime-grace: late answers forgiven per run
    ShardSpec shard;                         // --shard K/N: this run's share of the sequences
    bool resume = false;                     // keep the sequences already complete in the output
    std::string runId;                       // --run-id: the run's identity; empty: a new one
                                             // (or, resuming, the earlier run's)
    bool list = false;                       // print the sequences the run would take, run nothing
    bool progress = true;
    bool brief = false;                      // --brief: the table's rules in one line
    bool help = false;
};

// args without the program name. Empty text on success, otherwise the message
// to show with the usage.
std::string parseRunArgs(const std::vector<std::string>& args, RunOptions& options);

std::string runUsage();

// The experiments' settings the options ask for.
ExperimentSettings settingsOf(const RunOptions& options);

// "LO,HI" with 0 <= LO <= HI, or an edition's name ("vot2015" ... "vot2022",
// which name is set to; cleared for numbers): the EAO interval. Empty text on
// success.
std::string parseEaoRange(const std::string& text, int& low, int& high, std::string& name);
