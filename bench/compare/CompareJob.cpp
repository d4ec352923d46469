/*
 * Carries one job into a worker process and its results back out. The order travels as key=value
 * arguments, written by jobArguments and read by parseJobArguments; the figures return in
 * outcome.txt, written by writeOutcome and read by readOutcome. A key changed on one side of
 * either pair must change on the other. In the worker, jobMain parses the order, runJob loads the
 * sequence, drives one experiment through a TraX or in-process session and writes the result
 * files, and the outcome is written last.
 */
#include "CompareJob.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "BenchPlan.h"
#include "eval/experiments/Multistart.h"
#include "eval/sequences/Datasets.h"
#include "eval/session/TraxSession.h"
#include "eval/store/ResultFiles.h"
#include "eval/store/StoredResults.h"

namespace fs = std::filesystem;

namespace {

const char* const kProbeFile = "probe-rss.txt";

std::string runnerName(JobRunner runner) { return runner == JobRunner::Trax ? "trax" : "inprocess"; }

// Keeps a value on one line, because readOutcome works line by line: a note holding a line break
// followed by "end" would otherwise close the file early.
std::string oneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// The largest of the peaks the probe wrote, one line per tracker process.
long probedPeakKb(const std::string& folder)
{
    // If the file cannot be opened, the first read fails and the result is 0. Reading also stops
    // at the first text that is not a number.
    std::ifstream in(fs::path(folder) / kProbeFile);
    long peak = 0, value = 0;
    while (in >> value) peak = std::max(peak, value);
    return peak;
}

}  // namespace

std::vector<std::string> jobArguments(const JobOrder& s)
{
    std::vector<std::string> args{"--job",
                                  "runner=" + runnerName(s.runner),
                                  "tracker=" + s.tracker,
                                  std::string("experiment=") + experimentName(s.experiment),
                                  "sequence=" + s.sequence,
                                  "frames=" + std::to_string(s.maxFrames),
                                  "folder=" + s.folder,
                                  std::string("start=") + (s.start == StartImage::Same ? "same" : "next")};
    // parseJobArguments insists on both of these for a TraX job and ignores them for an in-process
    // one.
    if (s.runner == JobRunner::Trax) {
        args.push_back("program=" + s.program);
        args.push_back("probe=" + s.probe);
    }
    return args;
}

std::string parseJobArguments(const std::vector<std::string>& args, JobOrder& order)
{
    if (args.empty() || args[0] != "--job") return "worker arguments must begin with --job";
    std::map<std::string, std::string> values;
    for (size_t i = 1; i < args.size(); ++i) {
        // Splits at the first '=', so a value may contain more of them: "folder=/a=b" gives the
        // key "folder" and the value "/a=b". A repeated key keeps its last value, and an unknown
        // one is ignored.
        const size_t eq = args[i].find('=');
        if (eq == std::string::npos) return "worker argument without '=': " + args[i];
        values[args[i].substr(0, eq)] = args[i].substr(eq + 1);
    }
    for (const char* key : {"runner", "tracker", "experiment", "sequence", "frames", "folder", "start"})
        if (!values.count(key)) return std::string("worker argument missing: ") + key;
    // Filled locally and copied to order only at the end, so a failed parse leaves the caller's
    // order as it was.
    JobOrder s;
    const std::string& runner = values["runner"];
    if (runner == "trax") s.runner = JobRunner::Trax;
    else if (runner == "inprocess") s.runner = JobRunner::InProcess;
    else return "unknown runner: " + runner;
    s.tracker = values["tracker"];
    const std::string& experiment = values["experiment"];
    if (!experimentOfName(experiment, s.experiment)) return "unknown experiment: " + experiment;
    s.sequence = values["sequence"];
    try {
        size_t used = 0;
        s.maxFrames = std::stoi(values["frames"], &used);
        // stoi accepts "12abc" as 12 with used at 2, so the length is compared as well. The throw
        // lands in the handler below, which gives trailing text, negative counts and out-of-range
        // numbers the same message.
        if (used != values["frames"].size() || s.maxFrames < 0) throw std::invalid_argument("");
    } catch (const std::exception&) {
        return "bad frame count: " + values["frames"];
    }
    s.folder = values["folder"];
    const std::string& start = values["start"];
    if (start == "next") s.start = StartImage::Next;
    else if (start == "same") s.start = StartImage::Same;
    else return "unknown start image: " + start;
    if (s.runner == JobRunner::Trax) {
        s.program = values["program"];
        s.probe = values["probe"];
        // Looking up a missing key in the map yields an empty string, so this catches both an
        // absent argument and an empty one.
        if (s.program.empty() || s.probe.empty()) return "a TraX job needs program= and probe=";
    }
    if (s.tracker.empty() || s.sequence.empty() || s.folder.empty())
        return "tracker, sequence and folder must not be empty";
    order = s;
    return "";
}

std::string outcomePath(const std::string& folder) { return (fs::path(folder) / "outcome.txt").string(); }

std::string writeOutcome(const std::string& folder, const JobOutcome& o)
{
    std::ofstream out(outcomePath(folder));
    char text[256];
    // Only the numbers pass through the fixed buffer; the error and the notes have no length limit
    // and are streamed directly.
    std::snprintf(text, sizeof text,
                  "peak_rss_kb=%ld\nidle_rss_kb=%ld\ndecode_seconds=%.6f\nlost_reports=%d\nwall_seconds=%.3f\n",
                  o.peakRssKb, o.idleRssKb, o.decodeSeconds, o.lostReports, o.wallSeconds);
    out << "error=" << oneLine(o.error) << "\n" << text;
    for (const std::string& note : o.notes) out << "note=" << oneLine(note) << "\n";
    out << "end\n";
    // Closed before the stream is tested, so that a failure while flushing the last data is
    // reported too.
    out.close();
    return out ? "" : "cannot write " + outcomePath(folder);
}

bool readOutcome(const std::string& folder, JobOutcome& outcome)
{
    std::ifstream in(outcomePath(folder));
    if (!in) return false;
    // Collected locally, so outcome stays untouched whenever false is returned.
    JobOutcome o;
    std::string line;
    // Set only by the closing "end" line. A file cut off earlier may still parse line by line, and
    // this flag is what rejects it.
    bool complete = false;
    while (std::getline(in, line)) {
        if (line == "end") {
            complete = true;
            break;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        try {
            if (key == "error") o.error = value;
            else if (key == "peak_rss_kb") o.peakRssKb = std::stol(value);
            else if (key == "idle_rss_kb") o.idleRssKb = std::stol(value);
            else if (key == "decode_seconds") o.decodeSeconds = std::stod(value);
            else if (key == "lost_reports") o.lostReports = std::stoi(value);
            else if (key == "wall_seconds") o.wallSeconds = std::stod(value);
            else if (key == "note") o.notes.push_back(value);
        } catch (const std::exception&) {
            // A figure that is not a number, or is out of range, makes the whole file count as
            // unreadable.
            return false;
        }
    }
    if (!complete) return false;
    outcome = o;
    return true;
}

std::string boxesPath(const JobOrder& order)
{
    return (fs::path(order.folder) / (order.tracker + "_001.txt")).string();
}

std::string timesPath(const JobOrder& order)
{
    return (fs::path(order.folder) / (order.tracker + "_time.txt")).string();
}

std::string loadJobSequence(const JobOrder& order, Sequence& sequence)
{
    const std::string problem = loadSequence(order.sequence, DatasetLayout::Auto, sequence);
    if (!problem.empty()) return problem;
    // Frames and truth are cut together to stay in step. With maxFrames 100, a sequence of 300
    // frames keeps its first 100, while one of 40 is left whole.
    if (order.maxFrames > 0 && int(sequence.frames.size()) > order.maxFrames) {
        sequence.frames.resize(size_t(order.maxFrames));
        sequence.truth.resize(size_t(order.maxFrames));
    }
    return readImageSize(sequence);  // the reset experiment cuts regions to the image
}

std::string readJobRecords(const JobOrder& order, const Sequence& sequence, std::vector<FrameRecord>& frames)
{
    std::string problem = readResultFile(boxesPath(order), sequence.truth, frames,
                                         overlapRuleOf(ExperimentSettings(), sequence, order.experiment));
    if (!problem.empty()) return problem;
    // The order must carry the same sequence and maxFrames as the run that wrote the file;
    // otherwise the counts differ and the records are refused here.
    if (frames.size() != sequence.frames.size())
        return boxesPath(order) + " holds " + std::to_string(frames.size()) + " frames, the sequence " +
               std::to_string(sequence.frames.size());
    std::ifstream times(timesPath(order));
    if (!times) return "cannot open " + timesPath(order);
    // Times are matched to frames by position alone, one number per frame.
    for (FrameRecord& f : frames)
        if (!(times >> f.seconds)) return timesPath(order) + " is shorter than the result file";
    return "";
}

JobOutcome runJob(const JobOrder& order, const TrackerFactory& factory)
{
    // The clock starts before the sequence is loaded, so wallSeconds includes loading. The early
    // returns below leave it at 0.
    const auto begin = std::chrono::steady_clock::now();
    JobOutcome outcome;
    Sequence sequence;
    outcome.error = loadJobSequence(order, sequence);
    if (!outcome.error.empty()) return outcome;

    std::error_code ec;
    fs::create_directories(order.folder, ec);
    // probedPeakKb takes the largest line in this file, so one left by an earlier run in the same
    // folder could pass for this job's peak.
    fs::remove(fs::path(order.folder) / kProbeFile, ec);

    // One experiment over whichever session the runner asks for.
    ExperimentSettings settings;
    // Computed from the sequence after its cut to maxFrames, so a shortened job gets spacing for
    // its shortened length.
    settings.anchorSpacing = benchAnchorSpacing(int(sequence.frames.size()));
    std::vector<Anchor> anchors;
    if (order.experiment == ExperimentKind::Multistart) {
        bool generated = false;
        outcome.error = anchorsOf(sequence, settings.anchorSpacing, anchors, generated);
        if (!outcome.error.empty()) return outcome;
    }
    ExperimentResult result;
    MultistartResult runs;
    // Shared by both runners. A multistart run has its own result type, so its status and stop
    // frame are copied into result, where the check after the run looks for either kind.
    auto run = [&](TrackerSession& session) {
        if (order.experiment == ExperimentKind::Multistart) {
            runs = runMultistart(sequence, anchors, session, settings);
            result.status = runs.status;
            result.stopFrame = runs.stopFrame;
        } else {
            result = runExperiment(order.experiment, sequence, session, settings);
        }
    };
    if (order.runner == JobRunner::Trax) {
        TraxSessionOptions options;
        // The probe is the program launched; it receives the file for its figures first and the
        // tracker program after it.
        options.command = {order.probe, (fs::path(order.folder) / kProbeFile).string(), order.program};
        options.timeout = 60;
        options.restart = true;  // a new tracker process for every initialisation
        TraxSession session(options);
        run(session);
        outcome.notes = session.warnings();
        outcome.peakRssKb = probedPeakKb(order.folder);
    } else {
        const std::string name = order.tracker;
        InProcessSession session([&] { return factory(name); }, order.start);
        // The figure is a high-water mark, so it has to be read before the run: afterwards it
        // would include the tracking. It already covers the loaded sequence.
        outcome.idleRssKb = ownPeakRssKb();
        run(session);
        outcome.decodeSeconds = session.decodeSeconds;
        outcome.lostReports = session.lostReports;
        outcome.peakRssKb = ownPeakRssKb();
    }
    if (!result.status.ok()) {
        // stopFrame counts from 0 and the message from 1, so a stop at index 0 reads "at frame 1".
        // On this path no result files are written.
        outcome.error = std::string(statusName(result.status.kind)) + " at frame " +
                        std::to_string(result.stopFrame + 1) + ": " + result.status.message;
    } else if (order.experiment == ExperimentKind::Multistart) {
        // Each run's files as trax-run names them, so that they are scored the same way.
        for (const AnchorRun& r : runs.runs) {
            const std::string name = runName(sequence.name, r.anchor);
            outcome.error = writeResultPair(runBoxesFileOf(order.folder, name), runTimesFileOf(order.folder, name),
                                            r.records);
            // The first failed write ends the loop and remains the job's error; the files of
            // earlier runs stay in the folder.
            if (!outcome.error.empty()) break;
        }
    } else {
        outcome.error = writeResultFiles(order.folder, order.tracker, result.frames);
    }
    outcome.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return outcome;
}

int jobMain(const std::vector<std::string>& args, const TrackerFactory& factory)
{
    JobOrder order;
    const std::string problem = parseJobArguments(args, order);
    if (!problem.empty()) {
        std::cerr << "compare worker: " << problem << "\n";
        // Without a valid order there is no folder to leave an outcome in, so the problem goes to
        // the error stream and the exit status alone.
        return 2;
    }
    JobOutcome outcome;
    try {
        outcome = runJob(order, factory);
    } catch (const std::exception& e) {
        // When runJob throws, its outcome is never assigned, so the file carries this error beside
        // default figures.
        outcome.error = std::string("the job failed: ") + e.what();
    }
    std::error_code ec;
    // runJob creates the folder only after the sequence has loaded, so a job that failed while
    // loading still needs it made here for its outcome.
    fs::create_directories(order.folder, ec);
    const std::string written = writeOutcome(order.folder, outcome);
    if (!written.empty()) {
        std::cerr << "compare worker: " << written << "\n";
        return 1;
    }
    return 0;
}

long ownPeakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The number starts after the six characters of "VmHWM:"; atol skips the blanks and stops at
    // the unit, so "VmHWM:   20480 kB" gives 20480. Where the file does not exist, the loop never
    // runs.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}
