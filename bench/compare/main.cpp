// compare_bench: our three trackers over TraX beside OpenCV's trackers in
// process, on the same frames, scored by the same experiments; prints one
// table per sequence and a summary, and writes plots and a report. With
// "--job ..." it is instead the worker that runs one job.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include "BenchArgs.h"
#include "BenchPlan.h"
#include "BenchReport.h"
#include "BenchSuite.h"
#include "CompareJob.h"
#include "JobPool.h"
#include "OpenCVTrackers.h"
#include "eval/figures/FigureDrawer.h"
#include "eval/regions/Overlap.h"

namespace fs = std::filesystem;

namespace {

// The file test rules out directories, which can pass the X_OK check too. With ec, a missing path
// gives false instead of an exception.
bool executable(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// A program's peak resident memory when it serves nothing: started under the
// probe with its input at end of file, it sends its hello and ends. Without
// measure, the figure of the last run is read back.
long idleKb(const fs::path& probe, const std::string& program, const fs::path& folder, bool measure)
{
    const fs::path name = fs::path(program).filename();
    const fs::path file = folder / (name.string() + ".txt");
    if (measure) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        // The probe appends to its file and the read below takes the first number, so a file left
        // from an earlier run would hide the new figure. With the old file gone, a probe run that
        // writes nothing yields 0.
        fs::remove(file, ec);
        runProgram(probe.string(), {file.string(), program}, (folder / (name.string() + ".log")).string());
    }
    std::ifstream in(file);
    long kb = 0;
    in >> kb;
    return kb;
}

// An empty subset means no filter was given, so it selects every name.
bool selected(const std::vector<std::string>& subset, const std::string& name)
{
    return subset.empty() || std::find(subset.begin(), subset.end(), name) != subset.end();
}

std::string minutes(double seconds)
{
    char text[32];
    // Fractions of a second are cut off, not rounded: 125.9 gives "2:05".
    std::snprintf(text, sizeof text, "%d:%02d", int(seconds) / 60, int(seconds) % 60);
    return text;
}

// The data folder as the report names it: relative to the checkout when it
// lies inside it or beside it (a reader's clone has its own absolute path),
// absolute when further away, where a chain of ".." would hide where it is.
std::string dataName(const std::string& data)
{
    std::error_code error;
    const fs::path checkout = fs::weakly_canonical(SOURCE_DIR, error);
    if (error || data.empty()) return data;
    const fs::path folder = fs::weakly_canonical(data, error);
    if (error) return data;
    const fs::path relative = folder.lexically_relative(checkout);
    int ups = 0;
    for (const fs::path& part : relative) ups += part == "..";
    // One ".." means the folder lies beside the checkout. With the checkout at /w/app, /w/data
    // becomes "../data" and stays relative, while /x/data becomes "../../x/data", counts two and
    // is given in full. The relative path is empty when none can be formed.
    if (relative.empty() || ups > 1) return folder.string();
    return relative.string();
}

// The one-minute load average, to judge how busy the machine was.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string first;
    in >> first;
    return first.empty() ? "unknown" : first;
}

std::string preamble(const BenchPlan& plan, const BenchOptions& options, int parallel, int real,
                     const std::string& data, const std::string& load)
{
    std::string out = "# Tracker comparison\n\n";
    const std::string frames =
        options.maxFrames > 0 ? "first " + std::to_string(options.maxFrames) + " frames of each" : "all frames";
    // load is empty when only the report is rebuilt, and the clause is then left out, since no run
    // took place whose load it could describe.
    const std::string loadText = load.empty() ? "" : "; load average " + load + " before the run";
    char line[1024];
    std::snprintf(line, sizeof line,
                  "%d sequences (%d real from %s, %d generated), %s; %zu trackers; OpenCV %s; "
                  "%d parallel jobs on %u cores%s.\n",
                  int(plan.sequences.size()), real, real > 0 ? data.c_str() : "nowhere",
                  int(plan.sequences.size()) - real, frames.c_str(), plan.trackers.size(), CV_VERSION,
                  parallel, std::thread::hardware_concurrency(), loadText.c_str());
    out += line;
    out += "\n- Ours (marked *) run as their TraX programs; OpenCV's trackers run in process with "
           "their default parameters.\n";
    out += std::string("- Overlap: ") + kComparisonRule + ".\n";
    out += "- mean IoU and success (share of scored frames with IoU >= 0.5) come from the no-reset "
           "experiment; accuracy (mean IoU without the 10 frames from each start on, the start included, and without failure "
           "frames) and failures (frames with IoU 0; the tracker is started afresh 5 frames later) from "
           "the reset experiment; frames where the object is absent are not scored. AUC (frames pooled): area "
           "under the success curve (share of frames with IoU above each threshold) of the frames of all "
           "sequences pooled, so long sequences weigh more than in the means; the standard measures' AUC "
           "(mean curve) is the area under the mean of the sequences' curves.\n";
    // The same option goes to planJobs() in main, so this text and the start mode of the OpenCV
    // jobs have to change together.
    if (options.openCVStart == StartImage::Next)
        out += "- Start: our TraX loop hands a tracker frame 1's box but frame 2's image first, so ours "
               "start on frame 2's image with frame 1's box, answer frame 2 with that box and track from "
               "frame 3. OpenCV's trackers are started the same way: the same box, rounded as the loop "
               "rounds it, on frame 2's image; every tracker sees the same frames from the same box.\n";
    else
        out += "- Start: OpenCV's trackers start on frame 1's own image (--opencv-start same), ours on "
               "frame 2's image with frame 1's box (our TraX loop); OpenCV is a frame ahead here.\n";
    out += "- tracking fps: the tracker's own work per frame, in process on both sides (ours driven "
           "through their Tracker interface as the TraX loop drives it), image decoding left out. e2e "
           "fps: ours, each frame exchange over TraX as the client sees it (the tracker reads and "
           "decodes the image file itself); OpenCV, decoding and tracking in process. Both include the "
           "frame a tracker starts on. All rates come from one run with the jobs side by side.\n";
    out += "- peak MB: peak resident memory of the process running the tracker in the no-reset "
           "experiment (ours: the tracker program, wait4; OpenCV: a fresh worker process, VmHWM). "
           "idle MB: the same process before it has tracked anything (ours: the program serving an "
           "empty connection; OpenCV: the worker with its sequence loaded), mostly the libraries.\n";
    out += "- lost: frames on which an OpenCV tracker reported the object lost; it then gives no box "
           "(IoU 0).\n";
    return out;
}

}  // namespace

// Plans the jobs, runs them and reports. The order matters: trackers and sequences are settled
// first, planJobs() builds the jobs from them, and results are collected once all jobs have ended.
// Wrong arguments, an unusable plotter or nothing to run return 2; a missing probe or a failure to
// generate sequences returns 1. Failed jobs do not change the exit status; their texts go to
// collectResults().
int main(int argc, char** argv)
{
    // Set before the --job branch so that it holds in the worker as well. Jobs already run side by
    // side, by default one per core, and OpenCV's own threads would make them compete and disturb
    // the measured rates.
    cv::setNumThreads(1);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // This program is also the worker for OpenCV's trackers, so the job form must be caught before
    // parseBenchArgs() sees its arguments.
    if (!args.empty() && args[0] == "--job") return jobMain(args, createOpenCVTracker);

    BenchOptions options;
    const std::string problem = parseBenchArgs(args, SHARED_DATA_DIR, options);
    // Checked before problem, so a request for help prints the usage and returns 0 even if another
    // argument is wrong.
    if (options.help) {
        std::cout << benchUsage();
        return 0;
    }
    if (!problem.empty()) {
        std::cerr << "compare_bench: " << problem << "\n" << benchUsage();
        return 2;
    }
    const auto begin = std::chrono::steady_clock::now();
    // Sampled before the idle measurements and jobs start, so that it shows the load from other
    // work and not the benchmark's own.
    const std::string load = options.reportOnly ? "" : loadAverage();
    // Our programs come from the build's bin/ (or --bin); the probe and the
    // in-process workers are built beside this program.
    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path bin = options.bin.empty() ? fs::path(PROGRAMS_DIR) : fs::path(options.bin);
    const fs::path probe = self.parent_path() / "compare_rss_probe";
    const fs::path out = fs::absolute(options.out);
    if (!executable(probe)) {
        std::cerr << "compare_bench: " << probe.string() << " is missing; build the compare_rss_probe target\n";
        return 1;
    }
    // Asked before the jobs start, so that a long run does not end without its plots.
    const std::string plotter = checkPlotter();
    if (!plotter.empty()) {
        std::cerr << "compare_bench: the plots cannot be drawn: " << plotter << "\n";
        return 2;
    }
    // hardware_concurrency() may return 0 when the count is unknown, so at least one job is kept.
    const int parallel = options.jobs > 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> notes;

    BenchPlan plan;
    for (const std::string& name : ourTrackerNames()) {
        if (!selected(options.trackers, name)) continue;
        BenchTracker t;
        t.name = name;
        t.ours = true;
        t.program = (bin / name).string();
        // One of our programs that is not built costs only its own rows: it is noted in the report
        // and the comparison goes on.
        if (!executable(t.program)) {
            notes.push_back(name + ": " + t.program + " is not built; left out");
            continue;
        }
        const fs::path worker = self.parent_path() / inProcessWorkerName(name);
        // The in-process worker is optional; without it t.worker stays empty and the tracker is
        // still planned.
        if (executable(worker)) t.worker = worker.string();
        // Measured here, one program after another, before any job runs. In report-only mode the
        // figure stored by the last run is read instead.
        t.idleKb = idleKb(probe, t.program, out / "results" / "idle", !options.reportOnly);
        plan.trackers.push_back(t);
    }
    for (const std::string& name : openCVTrackerNames()) {
        if (!selected(options.trackers, name)) continue;
        // A quick run drops TLD only when no trackers were named; asking for it by name keeps it.
        if (options.quick && options.trackers.empty() && name == "TLD") continue;
        // OpenCV's trackers have no program of their own; this executable, started with --job, is
        // their worker.
        plan.trackers.push_back({name, false, "", self.string()});
    }
    for (const std::string& name : options.trackers) {
        bool known = false;
        for (const BenchTracker& t : plan.trackers) known |= t.name == name;
        // Our own names count as known even when absent from the plan, so asking for a tracker
        // that is not built leads to the note above and not to "unknown tracker".
        for (const std::string& n : ourTrackerNames()) known |= n == name;
        if (!known) {
            std::cerr << "compare_bench: unknown tracker " << name << "\n";
            return 2;
        }
    }

    std::vector<BenchSequence> sequences;
    std::error_code ec;
    if (!options.data.empty()) options.data = fs::weakly_canonical(options.data, ec).string();
    const std::string realProblem = findRealSequences(options.data, sequences);
    if (!realProblem.empty())
        notes.push_back("no real sequences (" + realProblem + "); only the generated ones are run");
    // Must be taken between the two calls: the real sequences come first in the list and the
    // generated ones after them, so an index below realFound marks a real one.
    const int realFound = int(sequences.size());
    const std::string generated = generateSynthetic((out / "sequences").string(), sequences);
    if (!generated.empty()) {
        std::cerr << "compare_bench: " << generated << "\n";
        return 1;
    }
    int real = 0;
    for (int i = 0; i < int(sequences.size()); ++i) {
        const BenchSequence& s = sequences[size_t(i)];
        if (!selected(options.sequences, s.name)) continue;
        JobOrder probeOrder;
        probeOrder.sequence = s.folder;
        // The same frame limit goes to planJobs(), so the count stored below matches the frames
        // the jobs are given.
        probeOrder.maxFrames = options.maxFrames;
        Sequence sequence;
        const std::string loaded = loadJobSequence(probeOrder, sequence);
        if (!loaded.empty()) {
            notes.push_back(s.name + ": cannot be read (" + loaded + "); left out");
            continue;
        }
        // Only the first image is decoded, to learn the frame size.
        const cv::Mat first = cv::imread(sequence.frames.front(), cv::IMREAD_COLOR);
        // sequences, frameSizes and frameCounts are filled together and share one index. A
        // sequence left out above must be skipped in all three.
        plan.sequences.push_back(s);
        plan.frameSizes.push_back(first.size());
        plan.frameCounts.push_back(int(sequence.frames.size()));
        real += i < realFound;
    }
    // Reached when the filters, unreadable sequences or programs not built leave one side empty.
    if (plan.sequences.empty() || plan.trackers.empty()) {
        std::cerr << "compare_bench: nothing to run (no sequence or no tracker selected)\n";
        return 2;
    }
    // Comes after the lists are complete, because jobs refer to sequences by their index in
    // plan.sequences.
    planJobs(plan, (out / "results").string(), self.string(), probe.string(), options.maxFrames,
             options.openCVStart);

    std::cerr << "compare_bench: " << plan.sequences.size() << " sequences x " << plan.trackers.size()
              << " trackers = " << plan.jobs.size() << " jobs, " << parallel << " at a time; results in "
              << out.string() << "\n";
    for (const std::string& n : notes) std::cerr << "compare_bench: " << n << "\n";
    int done = 0;
    // Runs in this process as each job ends, so the counter follows the order of finishing, not of
    // planning. The worker is a separate process, so its outcome is read back from the job's
    // folder; if that fails, the line says "no outcome".
    const auto finished = [&](int index) {
        const PlannedJob& job = plan.jobs[size_t(index)];
        JobOutcome outcome;
        std::string status = "no outcome";
        if (readOutcome(job.order.folder, outcome))
            status = outcome.error.empty() ? "ok" : "FAILED: " + outcome.error;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        char line[1024];
        std::snprintf(line, sizeof line, "[%3d/%zu %s] %-14s %-12s %-8s %5.1f s  %s\n", ++done, plan.jobs.size(),
                      minutes(elapsed).c_str(), plan.sequences[size_t(job.sequence)].name.c_str(),
                      job.order.tracker.c_str(), roleName(job.role), outcome.wallSeconds, status.c_str());
        std::cerr << line << std::flush;
    };
    // Report-only mode starts no worker and passes one empty text per job, the same shape
    // runPlannedJobs() returns when nothing failed. collectResults() then works from what an
    // earlier run left in the results folder.
    const std::vector<std::string> failures =
        options.reportOnly ? std::vector<std::string>(plan.jobs.size()) : runPlannedJobs(plan, parallel, finished);

    const std::vector<SequenceResults> results = collectResults(plan, failures);
    std::string report = formatReport(plan, results, preamble(plan, options, parallel, real, dataName(options.data), load));
    if (!notes.empty()) {
        report += "\n## Notes\n\n";
        for (const std::string& n : notes) report += "- " + n + "\n";
    }
    // The report alone goes to standard output, while progress and notes go to standard error, so
    // the output can be redirected to a file as it is.
    std::cout << report << std::flush;

    // Written before the plots are drawn, so the report is already on disk if plotting goes wrong.
    std::ofstream(out / "report.md") << report;
    std::ofstream(out / "digest.txt") << formatDigest(plan);
    // Plot problems are printed but do not change the exit status.
    for (const std::string& p : writePlots(plan, results, (out / "plots").string(), parallel))
        std::cerr << "compare_bench: plots: " << p << "\n";
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::cerr << "compare_bench: done in " << minutes(elapsed) << "; report " << (out / "report.md").string()
              << ", plots in " << (out / "plots").string() << ", digest " << (out / "digest.txt").string()
              << "\n";
    return 0;
}
