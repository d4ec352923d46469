// trax-run: runs any TraX tracker over benchmark sequences as an evaluation
// client does, scores it (no-reset and reset experiments) and writes what
// happened, one worker process per sequence.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include <opencv2/core.hpp>
#include <unistd.h>

#include "OutputFile.h"
#include "ProgressLine.h"
#include "Report.h"
#include "ReportCodec.h"
#include "ReportCommand.h"
#include "RunSummary.h"
#include "StoredResults.h"
#include "SummaryPlots.h"
#include "RunArgs.h"
#include "Sequence.h"
#include "SequenceJob.h"
#include "Workers.h"

namespace fs = std::filesystem;

namespace {

// The tracker program as the process start will find it: a path, or a name
// searched in PATH. Checked once here so that a typo is one clear message
// instead of one failure per sequence.
bool findProgram(const std::string& program)
{
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (::access(((dir.empty() ? "." : dir) + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    if (argc > 1 && std::string(argv[1]) == "report")
        return reportMain(std::vector<std::string>(argv + 2, argv + argc));
    RunOptions options;
    const std::string problem = parseRunArgs(std::vector<std::string>(argv + 1, argv + argc), options);
    if (options.help) {
        std::cout << runUsage();
        return 0;
    }
    if (!problem.empty()) {
        std::cerr << "trax-run: " << problem << "\n\n" << runUsage();
        return 2;
    }

    std::vector<std::string> folders;
    std::map<std::string, std::string> byName;
    for (const std::string& given : options.sequences) {
        std::vector<std::string> found;
        const std::string error = findSequences(given, found);
        if (!error.empty()) {
            std::cerr << "trax-run: " << error << "\n";
            return 2;
        }
        for (const std::string& folder : found) {
            const std::string key = sequenceName(folder);
            if (byName.count(key)) {
                std::cerr << "trax-run: two sequences are named \"" << key << "\" (" << byName[key]
                          << " and " << folder << "); their results would overwrite each other\n";
                return 2;
            }
            byName[key] = folder;
            folders.push_back(folder);
        }
    }
    if (!findProgram(options.command[0])) {
        std::cerr << "trax-run: cannot find the tracker program \"" << options.command[0] << "\"\n";
        return 2;
    }
    std::error_code ec;
    fs::create_directories(options.output, ec);
    if (ec) {
        std::cerr << "trax-run: cannot create " << options.output << ": " << ec.message() << "\n";
        return 2;
    }

    ProgressLine progress(int(folders.size()), options.progress);
    WorkerEvents events;
    events.progress = [&](int index, const std::string& text) { progress.update(index, text); };
    events.finished = [&](int index) { progress.finished(index); };
    events.idle = [&] { progress.refresh(); };
    const WorkerTask task = [&](int index, const ProgressWriter& write) {
        return encodeSequenceReport(runSequenceJob(folders[index], options, write, true));
    };
    const std::vector<WorkerOutput> outputs = runWorkers(int(folders.size()), options.jobs, task, events);
    progress.clear();

    RunReport report;
    report.command = options.command;
    report.image = options.image.empty() ? "auto" : options.image;
    report.timeout = options.timeout;
    report.restart = options.restart;
    report.experiments = options.experiments;
    report.settings.rasterOverlap = options.rasterOverlap;
    report.eaoLow = options.eaoLow;
    report.eaoHigh = options.eaoHigh;
    for (size_t i = 0; i < folders.size(); ++i) {
        SequenceReport s;
        if (!outputs[i].ok || !decodeSequenceReport(outputs[i].result, s)) {
            s = SequenceReport();
            s.folder = folders[i];
            s.name = sequenceName(folders[i]);
            s.error = outputs[i].ok ? "the worker's result could not be read" : outputs[i].failure;
        }
        report.sequences.push_back(s);
    }

    int status = allCompleted(report) ? 0 : 1;
    std::string writeProblem;
    if (!writeOutput(runRecordOf(options.output), encodeRunReport(report), writeProblem)) status = 1;
    if (options.plot) {
        const std::string plots = (fs::path(options.output) / "plots").string();
        const std::string problem = writeSummaryPlots(plots, {{trackerLabel(report), summarise(report)}});
        if (!problem.empty()) {
            writeProblem += (writeProblem.empty() ? "" : "; ") + problem;
            status = 1;
        }
    }
    if (!options.json.empty() && !writeOutput(options.json, toJson(report), writeProblem)) status = 1;
    if (!options.csv.empty() && !writeOutput(options.csv, toCsv(report), writeProblem)) status = 1;
    const bool summaryOnStdout = options.json == "-" || options.csv == "-";
    (summaryOnStdout ? std::cerr : std::cout) << formatTable(report) << std::flush;
    if (!writeProblem.empty()) std::cerr << "trax-run: " << writeProblem << "\n";
    return status;
}
