// trax-run: runs any TraX tracker over benchmark sequences as an evaluation
// client does, scores it (no-reset and reset experiments) and writes what
// happened, one worker process per sequence.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#include <opencv2/core.hpp>
#include <unistd.h>

#include "OutputFile.h"
#include "ProgressLine.h"
#include "ReportCommand.h"
#include "Resume.h"
#include "RunArgs.h"
#include "RunPlan.h"
#include "SequenceJob.h"
#include "eval/figures/FigureDrawer.h"
#include "eval/figures/SummaryPlots.h"
#include "eval/parallel/Workers.h"
#include "eval/report/Report.h"
#include "eval/runs/RunSummary.h"
#include "eval/store/ReportCodec.h"
#include "eval/store/RunLock.h"
#include "eval/store/RunRecords.h"

namespace fs = std::filesystem;

namespace {

// The tracker program as the process start will find it: a path, or a name
// searched in PATH. Checked once here so that a typo is one clear message
// instead of one failure per sequence.
bool findProgram(const std::string& program)
{
    // A name with a slash is taken as a path and PATH is not searched, as the exec functions do.
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    // An empty entry in PATH stands for the current directory, hence the ".".
    while (std::getline(dirs, dir, ':'))
        if (::access(((dir.empty() ? "." : dir) + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// The run's settings as its report records them, before any sequence.
RunReport reportOf(const RunOptions& options)
{
    // Sequences and split are filled in by main. The run id may still be empty here, and main then
    // settles it before the first record is written.
    RunReport report;
    report.command = options.command;
    report.image = options.image.empty() ? "auto" : options.image;
    report.timeout = options.timeout;
    report.restart = options.restart;
    report.experiments = options.experiments;
    report.settings = settingsOf(options);
    report.eaoLow = options.eaoLow;
    report.eaoHigh = options.eaoHigh;
    report.eaoName = options.eaoName;
    report.shardIndex = options.shard.index;
    report.shardCount = options.shard.count;
    report.runId = options.runId;
    return report;
}

// Every figure of the run in one batch, drawn by up to `jobs` processes:
// each experiment's overlap over time, kept sequences included, and the
// summary plots.
std::string drawRunFigures(const std::string& output, const RunReport& report, int jobs)
{
    std::vector<std::string> dataFiles;
    std::error_code ec;
    for (const SequenceReport& s : report.sequences)
        for (const ExperimentReport& e : s.experiments) {
            const fs::path data = fs::path(e.resultFolder) / "overlap.json";
            // The empty folder has to be ruled out, because joining it would give a bare
            // "overlap.json" that could match a file in the current directory. The error code
            // keeps an unreadable folder from throwing; its figure is simply left out.
            if (!e.resultFolder.empty() && fs::exists(data, ec)) dataFiles.push_back(data.string());
        }
    const std::string problem = writeSummaryData((fs::path(output) / "plots").string(),
                                                 {{trackerLabel(report), summarise(report)}}, dataFiles);
    // Runs even if the summary data could not be written, so the figures per experiment are still
    // drawn; the return below joins both messages.
    const std::string drawn = drawFigures(dataFiles, jobs);
    return problem.empty() ? drawn : drawn.empty() ? problem : problem + "; " + drawn;
}

}  // namespace

// The exit status is 2 when the run could not start, 1 when a sequence did not complete or an
// output could not be written, and 0 otherwise. Checks that need no output folder come first, so a
// wrong argument or a missing tracker leaves nothing behind on disk.
int main(int argc, char** argv)
{
    // The run spreads its work over up to `jobs` processes, so OpenCV's own threads would only
    // compete with them for the processors.
    cv::setNumThreads(1);
    // The subcommand has its own arguments and is split off before parseRunArgs could reject them.
    if (argc > 1 && std::string(argv[1]) == "report")
        return reportMain(std::vector<std::string>(argv + 2, argv + argc));
    RunOptions options;
    const std::string problem = parseRunArgs(std::vector<std::string>(argv + 1, argv + argc), options);
    // Help is looked at before the problem, so asking for it succeeds even when other arguments
    // are wrong.
    if (options.help) {
        std::cout << runUsage();
        return 0;
    }
    if (!problem.empty()) {
        std::cerr << "trax-run: " << problem << "\n\n" << runUsage();
        return 2;
    }

    std::vector<PlannedSequence> planned;
    std::string split;
    const std::string planProblem = planSequences(options.sequences, options.layout, options.shard, planned, split);
    if (!planProblem.empty()) {
        std::cerr << "trax-run: " << planProblem << "\n";
        return 2;
    }
    // Listing stops here, before the tracker program is looked up and before the output folder is
    // created.
    if (options.list) {
        for (const PlannedSequence& p : planned) std::cout << p.name << "\n";
        return 0;
    }
    if (options.plot) {
        // Before the run rather than after it: a run can take hours.
        const std::string problem = checkPlotter();
        if (!problem.empty()) {
            std::cerr << "trax-run: --plot: " << problem << "\n";
            return 2;
        }
    }
    if (!findProgram(options.command[0])) {
        std::cerr << "trax-run: cannot find the tracker program \"" << options.command[0] << "\"\n";
        return 2;
    }
    // The folder is this run's before anything is looked at or written in it.
    std::error_code ec;
    fs::create_directories(options.output, ec);
    if (ec) {
        std::cerr << "trax-run: cannot create " << options.output << ": " << ec.message() << "\n";
        return 2;
    }
    // Declared in main's own scope, so the lock object lives until main returns, past the last
    // record, figure and summary written below.
    RunLock lock;
    std::string lockNote;
    const std::string lockProblem = lock.take(options.output, lockNote);
    if (!lockProblem.empty()) {
        std::cerr << "trax-run: " << lockProblem << "\n";
        return 2;
    }
    // A note is not a failure: it is shown and the run goes on.
    if (!lockNote.empty()) std::cerr << "trax-run: " << options.output << ": " << lockNote << "\n";
    if (!options.resume && holdsAnything(options.output)) {
        std::cerr << "trax-run: " << options.output
                  << " is not empty: a fresh run never mixes with what is there. Give a new or empty folder"
                     " (-o), remove it, or complete the run in it with --resume\n";
        return 2;
    }

    RunReport report = reportOf(options);
    report.split = split;
    std::string startProblem;
    const bool resuming = options.resume && resumable(options.output, report, startProblem);
    // An id that is still empty is made up now, because the run record below and each sequence's
    // record carry it.
    if (report.runId.empty()) report.runId = newRunId();
    // Workers count from 0 over this list, not over planned. With five sequences planned and 0, 2
    // and 3 kept, it holds {1, 4}, and worker index 1 handles planned[4].
    std::vector<int> toRun;  // indices into planned
    for (size_t i = 0; i < planned.size(); ++i) {
        std::optional<SequenceReport> kept;
        if (resuming) kept = completedBefore(options.output, report, planned[i]);
        // One entry is added per planned sequence, kept or not, so report.sequences and planned
        // share their indices; the results are put back by that index later.
        report.sequences.push_back(kept ? *kept : unfinishedReport(planned[i]));
        if (!kept) toRun.push_back(int(i));
    }
    // Skipped when resuming already reported a problem, so the record in that folder is not
    // overwritten by a run that will not start.
    if (startProblem.empty()) startProblem = writeRunRecord(options.output, report);
    if (!startProblem.empty()) {
        std::cerr << "trax-run: " << startProblem << "\n";
        return 2;
    }
    if (options.resume)
        std::cerr << "trax-run: resuming " << options.output << ": " << planned.size() - toRun.size() << " of "
                  << planned.size() << " sequences complete and kept, " << toRun.size() << " to run\n";

    ProgressLine progress(int(toRun.size()), options.progress);
    WorkerEvents events;
    // The callbacks capture locals by reference, which works because runWorkers returns before
    // those locals go out of scope.
    events.progress = [&](int index, const std::string& text) { progress.update(index, text); };
    events.finished = [&](int index) { progress.finished(index); };
    events.idle = [&] { progress.refresh(); };
    // This body runs in a worker process, so changes to captured objects would not reach the
    // parent. What the parent needs travels back in the returned text.
    const WorkerTask task = [&](int index, const ProgressWriter& write) {
        const PlannedSequence& p = planned[size_t(toRun[size_t(index)])];
        SequenceReport s = runSequenceJob(p, options, write, true);
        // Position and run id have to be set before the record is written and the report encoded,
        // so that both copies carry them.
        s.position = p.position;
        s.runId = report.runId;
        // Written last: its presence says the sequence is done.
        const std::string problem = writeSequenceRecord(options.output, s);
        // A record that cannot be written does not discard the scores: the message is added to
        // each experiment's output error and the report is still returned.
        if (!problem.empty())
            for (ExperimentReport& e : s.experiments) e.outputError += (e.outputError.empty() ? "" : "; ") + problem;
        return encodeSequenceReport(s);
    };
    const std::vector<WorkerOutput> outputs = runWorkers(int(toRun.size()), options.jobs, task, events);
    progress.clear();

    for (size_t i = 0; i < toRun.size(); ++i) {
        SequenceReport& s = report.sequences[size_t(toRun[i])];
        SequenceReport finished;
        // Decoding goes into a separate object, so a result that fails halfway leaves the entry
        // prepared above intact for the error branch.
        if (outputs[i].ok && decodeSequenceReport(outputs[i].result, finished)) {
            s = finished;
        } else {
            // The sequence was tried, so it now counts as failed, with the reason as its error,
            // rather than as not yet run.
            s.unfinished = false;
            s.error = outputs[i].ok ? "the worker's result could not be read" : outputs[i].failure;
        }
    }

    int status = allCompleted(report) ? 0 : 1;
    std::string writeProblem;
    // The second writing of the run record, this time with the outcome of the sequences. It comes
    // before plots and summaries, so trouble with those cannot cost the record.
    const std::string recordProblem = writeRunRecord(options.output, report);
    if (!recordProblem.empty()) {
        writeProblem = recordProblem;
        status = 1;
    }
    if (options.plot) {
        const std::string problem = drawRunFigures(options.output, report, options.jobs);
        if (!problem.empty()) {
            // Problems add up instead of ending the program, so a failed plot does not prevent the
            // JSON, CSV and table below.
            writeProblem += (writeProblem.empty() ? "" : "; ") + problem;
            status = 1;
        }
    }
    if (!options.json.empty() && !writeOutput(options.json, toJson(report), writeProblem)) status = 1;
    if (!options.csv.empty() && !writeOutput(options.csv, toCsv(report), writeProblem)) status = 1;
    // "-" sends JSON or CSV to standard output; the table then moves to standard error so that a
    // program reading the output gets nothing else mixed in.
    const bool summaryOnStdout = options.json == "-" || options.csv == "-";
    (summaryOnStdout ? std::cerr : std::cout) << formatTable(report, options.brief) << std::flush;
    if (!writeProblem.empty()) std::cerr << "trax-run: " << writeProblem << "\n";
    return status;
}
