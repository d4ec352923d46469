#pragma once
// `trax-run report RESULTS_DIR...`: scores the result folders of earlier runs
// again without running any tracker. Folders of the same tracker merge into
// one report (the run's own table and JSON); folders of several trackers give
// one row per tracker.

#include <string>
#include <vector>

struct ReportOptions {
    std::vector<std::string> folders;  // output folders of earlier runs
    std::string json, csv;             // "-" = standard output
    bool plot = false;
    std::string plots;                 // folder of the plots; default <first folder>/plots
    int eaoLow = -1, eaoHigh = -1;     // overrides the runs' EAO interval when set
    std::string eaoName;               // the edition named for it; empty for numbers
    bool help = false;
};

// args without "trax-run report". Empty text on success.
std::string parseReportArgs(const std::vector<std::string>& args, ReportOptions& options);

std::string reportUsage();

// Runs the command; returns the exit status (0 all read, 1 some result or
// sequence could not be read, 2 usage error or no folder readable).
int reportMain(const std::vector<std::string>& args);
