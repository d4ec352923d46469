/*
 * Runs the report command: it scores stored result folders again, merges them by tracker and
 * prints or writes the outcome. The arguments become a ReportOptions, each folder becomes a
 * RunReport, and mergeRuns groups those into one TrackerRun per row of the report. A single
 * tracker gets the full table, several get a comparison. Problems on the way are collected as
 * notes, so one bad folder does not stop the others. The exit status is 0 when all is complete, 1
 * when something is missing or could not be written, and 2 for wrong usage or when nothing is left
 * to report.
 */
#include "ReportCommand.h"

#include <filesystem>
#include <iostream>

#include "OutputFile.h"
#include "RunArgs.h"
#include "eval/figures/SummaryPlots.h"
#include "eval/report/Report.h"
#include "eval/report/TrackerComparison.h"
#include "eval/runs/RunSummary.h"
#include "eval/store/RunMerge.h"
#include "eval/store/StoredResults.h"

namespace fs = std::filesystem;

std::string reportUsage()
{
    return "usage: trax-run report RESULTS_DIR... [--json FILE] [--csv FILE] [--plot [-o DIR]]\n"
           "                       [--eao-range LO,HI|EDITION]\n"
           "\n"
           "Scores the result folders of earlier runs (trax-run -o RESULTS_DIR) again from\n"
           "their result files and the sequence folders they name, without running a\n"
           "tracker. Folders of the same tracker command (path and arguments) merge into\n"
           "one report, as the run printed it, when their settings agree; the shares of a\n"
           "split run (trax-run --shard) merge only when all of one run are there, in the\n"
           "whole run's order. Folders of different trackers give one row per tracker. A\n"
           "folder left out, a missing share and a sequence a run had not finished are\n"
           "named, and the report is then not complete (exit status 1).\n"
           "\n"
           "options:\n"
           "      --json FILE        write the JSON summary (\"-\": standard output)\n"
           "      --csv FILE         write the CSV summary (\"-\": standard output)\n"
           "      --plot             success, precision, EAO and accuracy-reliability figures (PDF, PNG)\n"
           "  -o, --output DIR       where the plots go (default RESULTS_DIR/plots of the first)\n"
           "      --eao-range LO,HI  the EAO interval instead of the runs' own, or a VOT\n"
           "                         edition's (vot2015 ... vot2022, as trax-run --help lists)\n"
           "  -h, --help             this text\n";
}

// Gives empty text when the arguments are usable, otherwise the problem. Options and folders may
// be mixed in any order, and an option given twice keeps its last value.
std::string parseReportArgs(const std::vector<std::string>& args, ReportOptions& o)
{
    o = ReportOptions();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--json" || a == "--csv" || a == "-o" || a == "--output" || a == "--eao-range") {
            if (!hasValue) return a + " needs a value";
            // Takes the next argument as it is, even with a leading dash, so that "--json -" can
            // name standard output.
            const std::string value = args[++i];
            if (value.empty()) return a + " wants a name";
            if (a == "--json") o.json = value;
            else if (a == "--csv") o.csv = value;
            else if (a == "--eao-range") {
                const std::string problem = parseEaoRange(value, o.eaoLow, o.eaoHigh, o.eaoName);
                if (!problem.empty()) return problem;
            } else o.plots = value;
        } else if (a == "--plot") {
            o.plot = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + a;
        } else {
            o.folders.push_back(a);
        }
    }
    // Help lifts the checks below, so "-h" needs no folder. An error found in the loop has already
    // returned by then.
    if (o.help) return "";
    if (o.json == "-" && o.csv == "-") return "--json and --csv cannot both go to standard output";
    if (o.folders.empty()) return "no result folder given";
    // Can be set only now, as the first folder is not known until all arguments are read: for
    // "runs/a" it is "runs/a/plots".
    if (o.plots.empty()) o.plots = (fs::path(o.folders[0]) / "plots").string();
    return "";
}

int reportMain(const std::vector<std::string>& args)
{
    ReportOptions options;
    const std::string usageProblem = parseReportArgs(args, options);
    // Tested before the problem: "-h --bogus" prints the help and gives 0, while "--bogus -h"
    // stops at the unknown option and gives 2.
    if (options.help) {
        std::cout << reportUsage();
        return 0;
    }
    if (!usageProblem.empty()) {
        std::cerr << "trax-run report: " << usageProblem << "\n\n" << reportUsage();
        return 2;
    }

    std::vector<StoredRun> runs;
    std::vector<std::string> notes;
    for (const std::string& folder : options.folders) {
        RunReport run;
        const std::string problem = rescoreRun(folder, run);
        if (!problem.empty()) {
            notes.push_back(problem);
            continue;
        }
        // Replaces the run's own interval before merging, so that all the runs come to mergeRuns
        // with the same one. A negative eaoLow leaves each run its own.
        if (options.eaoLow >= 0) {
            run.eaoLow = options.eaoLow;
            run.eaoHigh = options.eaoHigh;
            run.eaoName = options.eaoName;
        }
        runs.push_back({folder, run});
    }
    const std::vector<TrackerRun> trackers = mergeRuns(runs);
    // Problems found in merging join those of the folders, so both are printed and both count
    // against the exit status.
    for (const TrackerRun& t : trackers) notes.insert(notes.end(), t.report.problems.begin(), t.report.problems.end());
    for (const std::string& note : notes) std::cerr << "trax-run report: " << note << "\n";
    // The notes are out by now, so the user sees why nothing could be reported.
    if (trackers.empty()) return 2;

    // A single note makes the result incomplete, even when each remaining report is whole: with
    // two folders of which one cannot be scored, the other is still reported but the status is 1.
    int status = notes.empty() ? 0 : 1;
    for (const TrackerRun& t : trackers)
        if (!allCompleted(t.report)) status = 1;
    const bool one = trackers.size() == 1;
    std::string writeProblem;
    // An empty name means the file was not asked for, and writeOutput is then not called. A failed
    // write sets the status and lets the remaining outputs go on.
    if (!options.json.empty() &&
        !writeOutput(options.json, one ? toJson(trackers[0].report) : comparisonJson(trackers), writeProblem))
        status = 1;
    if (!options.csv.empty() &&
        !writeOutput(options.csv, one ? toCsv(trackers[0].report) : comparisonCsv(trackers), writeProblem))
        status = 1;
    if (options.plot) {
        std::vector<TrackerCurves> curves;
        for (const TrackerRun& t : trackers) curves.push_back({t.label, summarise(t.report)});
        const std::string problem = writeSummaryPlots(options.plots, curves);
        if (!problem.empty()) {
            // Added behind an earlier write problem, so that the plots do not hide it.
            writeProblem += (writeProblem.empty() ? "" : "; ") + problem;
            status = 1;
        }
    }
    // With a summary on standard output the table moves to standard error, so a program reading
    // the JSON or CSV gets nothing else mixed in.
    const bool summaryOnStdout = options.json == "-" || options.csv == "-";
    (summaryOnStdout ? std::cerr : std::cout)
        << (one ? formatTable(trackers[0].report) : formatComparison(trackers)) << std::flush;
    if (!writeProblem.empty()) std::cerr << "trax-run report: " << writeProblem << "\n";
    return status;
}
