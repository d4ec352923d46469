/*
 * Reads back what the jobs of a comparison run left on disk and turns it into the report text, the
 * figures and a digest of the box files. collectResults comes first: it scores each job's files
 * into one SequenceResults per sequence, with figures, overlaps and reports indexed by tracker in
 * plan order. The tables, the standard measures and the plots all work from that list and rely on
 * this shared indexing. A job that failed becomes a problem text beside the results instead of
 * stopping the run; formatDigest needs only the plan and the files.
 */
#include "BenchReport.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "MarkdownTable.h"
#include "SuccessCurve.h"
#include "Verdict.h"
#include "eval/figures/Figure.h"
#include "eval/figures/FigureDrawer.h"
#include "eval/measures/Scores.h"
#include "eval/runs/RunSummary.h"
#include "eval/store/StoredResults.h"

namespace fs = std::filesystem;

namespace {

const double kNaN = TrackerFigures::kNaN;

// Two runs agree when every overlap agrees to this much (boxes are stored
// with four decimals).
const double kAgreement = 1e-6;

// Thresholds of the success curves, in the plots and the AUC column alike.
const int kCurveSteps = 100;

// Each tracker keeps its plan index as its figure style (colour, line and
// marker) in every figure. Ours lie on top, in widths that shrink towards the
// hybrid, drawn last, so that where the hybrid runs on its Fenwix or its
// Nalvex the lines beneath still show at its edges.
void styleLine(const BenchPlan& plan, size_t tracker, FigureSeries& line)
{
    const BenchTracker& t = plan.trackers[tracker];
    line.style = int(tracker);
    line.width = !t.ours ? 0.8 : t.name == "nalvex" ? 2.6 : t.name == "fenwix" ? 1.8 : 1.1;
    // Thinner lines get higher layers: widths 2.6, 1.8 and 1.1 truncate to 5, 3 and 2 after
    // doubling, which gives layers 5, 7 and 8. OpenCV's trackers stay on layer 0.
    line.layer = t.ours ? 10 - int(line.width * 2) : 0;
}

std::string legendName(const BenchTracker& tracker)
{
    return tracker.ours ? tracker.name + " *" : tracker.name;
}

// A size of zero or below counts as not measured and becomes NaN, so it cannot pass for a very
// small footprint.
double megabytes(long kb) { return kb > 0 ? kb / 1024.0 : kNaN; }

const char* roleText(PlannedJob::Role role)
{
    switch (role) {
    case PlannedJob::NoReset: return "no-reset run";
    case PlannedJob::Reset: return "reset run";
    case PlannedJob::Multistart: return "multistart run";
    default: return "in-process timing run";
    }
}

// The job's records when it completed; otherwise an empty list and the
// problem added to figures.
bool loadRecords(const BenchPlan& plan, int index, const std::vector<std::string>& failures,
                 const Sequence& sequence, std::vector<FrameRecord>& frames, JobOutcome& outcome,
                 TrackerFigures& figures)
{
    // Cleared before the index test, because callers reuse one list for several roles and must not
    // see the previous role's frames.
    frames.clear();
    // A job that was never planned returns false without adding a problem; a caller that wants it
    // mentioned has to do so itself.
    if (index < 0) return false;
    const PlannedJob& job = plan.jobs[size_t(index)];
    std::string problem;
    // The causes are tried from the outside in: no readable outcome, then an error the worker
    // recorded, then records that cannot be read. Only the first one found is reported, and the
    // text in failures is used only when there is no outcome.
    if (!readOutcome(job.order.folder, outcome))
        problem = failures[size_t(index)].empty() ? "the worker left no outcome" : failures[size_t(index)];
    else if (!outcome.error.empty())
        problem = outcome.error;
    else
        problem = readJobRecords(job.order, sequence, frames);
    if (problem.empty()) return true;
    // Drops anything a failed read put in the list, so that false goes together with an empty
    // list.
    frames.clear();
    figures.problems.push_back(std::string(roleText(job.role)) + ": " + problem);
    return false;
}

// The anchor experiment of one job, scored from its files as trax-run scores
// them; false, with the problem added to figures, when it did not complete.
bool loadAnchorRuns(const BenchPlan& plan, int index, const std::vector<std::string>& failures,
                    const Sequence& sequence, TrackerFigures& figures, ExperimentReport& e)
{
    if (index < 0) return false;
    const PlannedJob& job = plan.jobs[size_t(index)];
    JobOutcome outcome;
    std::string problem;
    // Starts from a fresh report, so nothing the caller had in e mixes with the scores read here.
    e = ExperimentReport();
    e.kind = ExperimentKind::Multistart;
    ExperimentSettings settings;
    // The bench's own spacing replaces the default one and follows the length of the loaded
    // sequence: 600 frames give 603 / 4 = 150, 120 frames give 50.
    settings.anchorSpacing = benchAnchorSpacing(int(sequence.frames.size()));
    if (!readOutcome(job.order.folder, outcome))
        problem = failures[size_t(index)].empty() ? "the worker left no outcome" : failures[size_t(index)];
    else if (!outcome.error.empty())
        problem = outcome.error;
    else
        problem = scoreStoredExperiment(job.order.folder, sequence, settings, e);
    if (problem.empty()) return true;
    figures.problems.push_back(std::string(roleText(job.role)) + ": " + problem);
    return false;
}

std::vector<double> overlapsOf(const std::vector<FrameRecord>& frames)
{
    std::vector<double> overlaps;
    overlaps.reserve(frames.size());
    // Every frame keeps its entry, NaN included, so that position i stays frame i + 1 for the
    // plots and for the comparison of two runs.
    for (const FrameRecord& f : frames) overlaps.push_back(f.overlap);
    return overlaps;
}

// Frames on which two runs of one tracker disagree.
int disagreements(const std::vector<double>& a, const std::vector<double>& b)
{
    // Runs of different length cannot be paired frame by frame, so the whole longer run counts as
    // differing: 100 against 98 frames gives 100.
    if (a.size() != b.size()) return int(std::max(a.size(), b.size()));
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // NaN has to be tested apart, since a comparison with NaN is false and would pass as
        // agreement. Two NaNs agree; a NaN against a number does not.
        const bool an = std::isnan(a[i]), bn = std::isnan(b[i]);
        if (an != bn || (!an && std::fabs(a[i] - b[i]) > kAgreement)) ++n;
    }
    return n;
}

std::uint64_t fnv1a(const std::string& bytes)
{
    std::uint64_t h = 1469598103934665603ull;
    // The unsigned loop variable keeps bytes above 127 from being sign-extended into the high
    // bits. The multiplication wraps modulo 2^64, which is well defined for unsigned integers.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The verdict of every tracker: its rate from the summary, AUC and EAO from
// the standard measures, best and worst sequence by no-reset mean IoU.
std::vector<VerdictRow> verdictRows(const BenchPlan& plan, const std::vector<SequenceResults>& results,
                                    const std::vector<TrackerSummary>& summary,
                                    const std::vector<TrackerCurves>& standard)
{
    std::vector<VerdictRow> rows;
    for (size_t t = 0; t < plan.trackers.size(); ++t) {
        VerdictRow row;
        row.tracker = plan.trackers[t].name;
        row.ours = plan.trackers[t].ours;
        // summary and standard are read by the tracker's plan index, so both must hold one row per
        // tracker in plan order, as summariseGroup and standardMeasures return them.
        row.endToEndFps = summary[t].endToEndFps;
        row.auc = standard[t].summary.onePass.auc;
        row.eao = standard[t].summary.eao;
        row.multistartEao = standard[t].summary.multistartEao;
        std::vector<double> overlaps;
        // One entry per sequence in plan order, so that the indices bestAndWorst hands back also
        // index plan.sequences.
        for (const SequenceResults& r : results) overlaps.push_back(r.figures[t].meanOverlap);
        int best = -1, worst = -1;
        bestAndWorst(overlaps, best, worst);
        // When no best sequence was found, the index stays negative and the row keeps its default
        // names and values.
        if (best >= 0) {
            row.best = plan.sequences[size_t(best)].name;
            row.bestIoU = overlaps[size_t(best)];
            row.worst = plan.sequences[size_t(worst)].name;
            row.worstIoU = overlaps[size_t(worst)];
        }
        rows.push_back(row);
    }
    return rows;
}

bool inGroup(const BenchSequence& sequence, const std::string& group)
{
    if (group.empty()) return true;
    // Everything not marked real counts as synthetic, so this group spans both the textured and
    // the low-texture sequences.
    if (group == "synthetic") return sequence.group != "real";
    return sequence.group == group;
}

}  // namespace

// Gives one entry per sequence, in plan order and not in job order. failures runs parallel to
// plan.jobs: the text at an index belongs to the job at that index, so the plan must not be sorted
// again between running the jobs and calling this.
std::vector<SequenceResults> collectResults(const BenchPlan& plan, const std::vector<std::string>& failures)
{
    CV_Assert(failures.size() == plan.jobs.size());
    const ExperimentSettings settings;
    std::vector<SequenceResults> all(plan.sequences.size());
    for (int s = 0; s < int(plan.sequences.size()); ++s) {
        SequenceResults& results = all[size_t(s)];
        // All three lists are sized before anything is loaded, so a sequence or run that fails
        // still leaves a slot that later code can index by tracker.
        results.figures.resize(plan.trackers.size());
        results.overlaps.resize(plan.trackers.size());
        results.reports.resize(plan.trackers.size());
        Sequence sequence;
        // This order starts no job. It carries only the folder and the frame cap, so that the
        // sequence is loaded with the same cap the jobs were given.
        JobOrder probe;
        probe.sequence = plan.sequences[size_t(s)].folder;
        probe.maxFrames = plan.maxFrames;
        const std::string loaded = loadJobSequence(probe, sequence);
        // An unreadable sequence leaves a note and tracker names but no overlaps; the remaining
        // sequences are still collected.
        if (!loaded.empty()) {
            results.notes.push_back("the sequence cannot be read: " + loaded);
            for (size_t t = 0; t < plan.trackers.size(); ++t) results.figures[t].tracker = plan.trackers[t].name;
            continue;
        }
        for (int t = 0; t < int(plan.trackers.size()); ++t) {
            const BenchTracker& tracker = plan.trackers[size_t(t)];
            TrackerFigures& f = results.figures[size_t(t)];
            f.tracker = tracker.name;
            f.ours = tracker.ours;
            std::vector<FrameRecord> frames;
            JobOutcome outcome;
            SequenceReport& report = results.reports[size_t(t)];
            report.name = plan.sequences[size_t(s)].name;
            report.frames = int(sequence.frames.size());

            // The no-reset run supplies overlap, success, memory and end-to-end time. Accuracy and
            // failures come only from the reset run further down, so one failed role does not
            // blank the figures of another.
            if (loadRecords(plan, plan.find(s, t, PlannedJob::NoReset), failures, sequence, frames, outcome, f)) {
                const ExperimentScores scores = scoreExperiment(frames, settings);
                f.meanOverlap = scores.meanOverlap;
                f.successRate = scores.successRate;
                f.peakMb = megabytes(outcome.peakRssKb);
                // Idle memory of ours is a property of the program, measured once and kept in the
                // plan; for OpenCV's trackers it comes from this job's own outcome.
                f.idleMb = megabytes(tracker.ours ? tracker.idleKb : outcome.idleRssKb);
                f.lostReports = outcome.lostReports;
                f.endToEndFrames = scores.trackedFrames;
                if (tracker.ours) {
                    f.endToEndSeconds = scores.trackingSeconds;  // the exchange as the client sees it
                } else {
                    f.trackingFrames = scores.trackedFrames;
                    f.trackingSeconds = scores.trackingSeconds;
                    // Decoding is timed apart from tracking in the in-process run and is added
                    // here to match what the TraX exchange covers. With 100 frames, 2 s of
                    // tracking and 0.5 s of decoding, the tracking rate rests on 2 s and the
                    // end-to-end rate on 2.5 s.
                    f.endToEndSeconds = scores.trackingSeconds + outcome.decodeSeconds;
                }
                results.overlaps[size_t(t)] = overlapsOf(frames);
                ExperimentReport e;
                e.scores = scores;
                std::vector<double> overlaps, errors;
                onePassInputs(frames, sequence.truth, overlaps, errors);
                e.onePass = onePassMeasures(overlaps, errors);
                report.experiments.push_back(e);
            }
            if (loadRecords(plan, plan.find(s, t, PlannedJob::Reset), failures, sequence, frames, outcome, f)) {
                const ExperimentScores scores = scoreExperiment(frames, settings);
                f.accuracy = scores.accuracy;
                f.failures = scores.failures;
                ExperimentReport e;
                e.kind = ExperimentKind::Reset;
                e.scores = scores;
                // The segments for the expected average overlap are cut from the reset run's
                // records, because that is the run in which a tracker is started again after a
                // failure.
                e.segments = eaoSegments(frames);
                report.experiments.push_back(e);
            }
            if (ExperimentReport e; loadAnchorRuns(plan, plan.find(s, t, PlannedJob::Multistart), failures, sequence, f, e))
                report.experiments.push_back(e);
            const int timing = plan.find(s, t, PlannedJob::Timing);
            // loadRecords says nothing about a job that was not planned, so the missing rate is
            // explained here. OpenCV's trackers have no timing job by design and get no such
            // message.
            if (tracker.ours && timing < 0)
                f.problems.push_back("no in-process worker was built; no tracking rate");
            if (loadRecords(plan, timing, failures, sequence, frames, outcome, f)) {
                const ExperimentScores scores = scoreExperiment(frames, settings);
                // For ours these fields are still unset at this point, since the TraX run above
                // gives only end-to-end time.
                f.trackingFrames = scores.trackedFrames;
                f.trackingSeconds = scores.trackingSeconds;
                const std::vector<double>& traxOverlaps = results.overlaps[size_t(t)];
                // With no TraX overlaps there is nothing to compare. Counting would otherwise
                // report every frame as different, on top of the problem already added for the
                // no-reset run.
                const int differ = traxOverlaps.empty() ? 0 : disagreements(traxOverlaps, overlapsOf(frames));
                if (differ > 0)
                    f.problems.push_back("the in-process run differs from the TraX run on " +
                                         std::to_string(differ) + " of " + std::to_string(frames.size()) +
                                         " frames");
            }
            // Has to follow all the loads, as each of them may add a problem. The tracker's name
            // is put in front because the notes of a sequence mix all trackers.
            for (const std::string& p : f.problems) results.notes.push_back(f.tracker + ": " + p);
        }
    }
    return all;
}

// Regroups the results from per sequence to per tracker: each tracker gets one run report holding
// its report for every sequence, which is then summarised as a whole. The rows come out in plan
// order.
std::vector<TrackerCurves> standardMeasures(const BenchPlan& plan, const std::vector<SequenceResults>& results)
{
    std::vector<TrackerCurves> trackers;
    for (size_t t = 0; t < plan.trackers.size(); ++t) {
        RunReport run;
        // The three experiments are listed whether or not their jobs completed; a failed one is
        // simply absent from that sequence's own report.
        run.experiments = {ExperimentKind::NoReset, ExperimentKind::Reset, ExperimentKind::Multistart};
        for (const SequenceResults& r : results)
            if (t < r.reports.size()) run.sequences.push_back(r.reports[t]);
        trackers.push_back({legendName(plan.trackers[t]), summarise(run)});
    }
    return trackers;
}

// Gives one row per tracker even when no sequence belongs to the group, so callers can index the
// rows by tracker. An empty group name takes all sequences.
std::vector<TrackerSummary> summariseGroup(const BenchPlan& plan, const std::vector<SequenceResults>& results,
                                           const std::string& group)
{
    std::vector<TrackerSummary> rows;
    const std::vector<double> thresholds = successThresholds(kCurveSteps);
    for (size_t t = 0; t < plan.trackers.size(); ++t) {
        std::vector<TrackerFigures> figures;
        std::vector<double> pooled;
        for (size_t s = 0; s < plan.sequences.size(); ++s) {
            if (!inGroup(plan.sequences[s], group)) continue;
            figures.push_back(results[s].figures[t]);
            const std::vector<double>& o = results[s].overlaps[t];
            // Frames are pooled before the curve is made, so a sequence of 300 frames weighs three
            // times as much in the area as one of 100.
            pooled.insert(pooled.end(), o.begin(), o.end());
        }
        // This assigns the whole row, so the name, the side and the pooled area have to be filled
        // in after it.
        TrackerSummary row = summarise(figures);
        row.tracker = plan.trackers[t].name;
        row.ours = plan.trackers[t].ours;
        row.successArea = successArea(successCurve(pooled, thresholds));
        rows.push_back(row);
    }
    return rows;
}

// Builds the whole text in memory from the collected results and writes no file. The summary over
// all sequences is computed once and serves the verdict, the summary table and the ratios, so
// these cannot disagree.
std::string formatReport(const BenchPlan& plan, const std::vector<SequenceResults>& results,
                         const std::string& preamble)
{
    std::string out = preamble;
    const std::vector<TrackerSummary> summary = summariseGroup(plan, results, "");
    const std::vector<TrackerCurves> standard = standardMeasures(plan, results);

    out += "\n## Verdict\n\nPer tracker: its end-to-end frame rate divided by CSRT's and MedianFlow's "
           "(the e2e fps below, where they ran), AUC, EAO and multistart EAO of the standard measures, and the sequences on which its "
           "no-reset mean IoU is highest and lowest.\n\n";
    out += formatVerdict(verdictRows(plan, results, summary, standard));
    bool anyReal = false;
    for (const BenchSequence& s : plan.sequences) anyReal = anyReal || inGroup(s, "real");
    if (!anyReal)
        out += "\n**No real sequence in this run: the generated sequences show that every tracker runs, "
               "they are no ranking.** On them our trackers and CSRT come out close; on real video CSRT "
               "is well ahead. Point the bench at downloaded benchmark sequences: "
               "`make bench BENCH_ARGS=\"--data DIR\"` (README, \"Getting benchmark data\").\n";

    out += "\n## Summary over " + std::to_string(plan.sequences.size()) + " sequences\n\n";
    out += "Each sequence weighs the same in mean IoU, success and accuracy (a sequence whose reset run "
           "has no frame left to count, every start having failed within the burn-in, counts 0); the "
           "AUC pools the frames of all sequences, so long sequences weigh more.\n\n";
    out += formatSummaryTable(summary, int(plan.sequences.size()));

    bool anyOurs = false, anyTheirs = false;
    // The conditional picks one of the two variables itself, not a copy, so the assignment sets
    // the flag of the side this tracker belongs to.
    for (const BenchTracker& t : plan.trackers) (t.ours ? anyOurs : anyTheirs) = true;
    // A ratio needs a tracker on each side; with a subset from only one side both ratio tables are
    // left out.
    if (anyOurs && anyTheirs) {
        out += "\n### Our frame rates divided by OpenCV's\n\nTracking (the tracker's own work, in process on both sides):\n\n";
        // The pointer to member tells the table which rate to divide, so one function serves both
        // the tracking and the end-to-end ratios.
        out += formatRatioTable(summary, &TrackerSummary::trackingFps, "tracking fps");
        out += "\nEnd to end (ours: each frame exchange over TraX, image decoding included; OpenCV: "
               "decoding and tracking in process):\n\n";
        out += formatRatioTable(summary, &TrackerSummary::endToEndFps, "e2e fps");
    }

    out += "\n### Standard measures\n\nAs `trax-run` computes them (README): no reset, AUC, success "
           "and precision (20 px) of the mean curves over sequences, frame 1 counted as perfect; "
           "reset, accuracy and robustness (failures per sequence) weighted by the sequences' lengths "
           "(a sequence with no frame left to count has accuracy 0), failures per 100 frames, "
           "reliability exp(-30 failures / frames) and the expected average overlap over the interval "
           "derived from the sequences' lengths. The summary's accuracy differs only in giving every "
           "sequence the same weight. Multistart: runs from anchors every 50 frames (at most four per "
           "sequence) forward or backward, never reset, their accuracy, robustness and EAO over [115, 755) "
           "as VOT2020 computes them.\n\n";
    MarkdownTable standardTable({"tracker", ">AUC (mean curve)", ">S@0.5", ">P@20",
                                 ">accuracy (length-weighted)", ">robustness", ">fail/100", ">reliability",
                                 ">EAO", ">EAO range", ">multistart A", ">multistart R", ">multistart EAO"});
    for (const TrackerCurves& c : standard) {
        const RunSummary& m = c.summary;
        standardTable.addRow({c.label, formatNumber(m.onePass.auc, 3), formatNumber(m.onePass.success50, 3),
                              formatNumber(m.onePass.precision20, 3), formatNumber(m.accuracy, 3),
                              formatNumber(m.robustness, 3), formatNumber(m.failureRate100, 2),
                              formatNumber(m.reliability, 3), formatNumber(m.eao, 3),
                              std::to_string(m.eaoRange.low) + "-" + std::to_string(m.eaoRange.high),
                              formatNumber(m.multistartAccuracy, 3), formatNumber(m.multistartRobustness, 3),
                              formatNumber(m.multistartEao, 3)});
    }
    out += standardTable.render();

    out += "\n### Mean IoU by kind of sequence\n\n";
    const std::vector<std::string> groups{"real", "textured", "low-texture"};
    std::vector<std::vector<TrackerSummary>> byGroup;
    std::vector<std::string> headers{"tracker"};
    for (const std::string& g : groups) {
        int count = 0;
        // The boolean adds 0 or 1. A group without sequences keeps its column, headed for example
        // "real (0)".
        for (const BenchSequence& s : plan.sequences) count += inGroup(s, g);
        headers.push_back(">" + g + " (" + std::to_string(count) + ")");
        byGroup.push_back(summariseGroup(plan, results, g));
    }
    MarkdownTable groupTable(headers);
    for (size_t t = 0; t < plan.trackers.size(); ++t) {
        std::vector<std::string> cells{plan.trackers[t].ours ? plan.trackers[t].name + " *" : plan.trackers[t].name};
        // byGroup is ordered by group and then by tracker, so each row of the table walks across
        // the groups at a fixed tracker index.
        for (const auto& rows : byGroup) cells.push_back(formatNumber(rows[t].meanOverlap, 3));
        groupTable.addRow(cells);
    }
    out += groupTable.render();

    out += "\n## Per sequence\n";
    for (size_t s = 0; s < plan.sequences.size(); ++s) {
        const BenchSequence& sequence = plan.sequences[s];
        char heading[256];
        std::snprintf(heading, sizeof heading, "\n### %s (%s, %d frames, %dx%d)\n\n", sequence.name.c_str(),
                      sequence.group.c_str(), plan.frameCounts[s], plan.frameSizes[s].width,
                      plan.frameSizes[s].height);
        out += heading;
        out += formatSequenceTable(results[s].figures);
        for (const std::string& note : results[s].notes) out += "\n- " + note;
        // Each note brings its own leading newline, so only the last one needs closing, and
        // nothing is added when there are no notes.
        if (!results[s].notes.empty()) out += "\n";
    }
    return out;
}

// Works in two stages: the data of each figure is written first, then all the files are drawn in
// one call. A failure at either stage is collected and returned while the other figures go on.
std::vector<std::string> writePlots(const BenchPlan& plan, const std::vector<SequenceResults>& results,
                                    const std::string& folder, int processes)
{
    std::vector<std::string> problems, dataFiles;
    auto save = [&](const Figure& figure) {
        std::string path;
        const std::string problem = writeFigureData(folder, figure, path);
        // Only files that were written enter the list, so the drawing step is not sent after one
        // that failed.
        if (problem.empty()) dataFiles.push_back(path);
        else problems.push_back(problem);
    };

    for (size_t s = 0; s < plan.sequences.size(); ++s) {
        Figure f;
        f.name = plan.sequences[s].name;
        f.title = plan.sequences[s].name + ": overlap per frame, no reset [mean IoU]";
        f.xLabel = "frame";
        f.yLabel = "IoU";
        f.xMin = 1;
        // At least 2, because the axis starts at 1 and a sequence of one frame would otherwise
        // have an axis of no width.
        f.xMax = std::max(2, plan.frameCounts[s]);
        f.wide = true;
        f.levels = {{0.5, ""}};
        std::vector<double> scores;
        for (size_t t = 0; t < plan.trackers.size(); ++t) {
            FigureSeries line;
            line.label = legendName(plan.trackers[t]);
            styleLine(plan, t, line);
            const std::vector<double>& o = results[s].overlaps[t];
            // A tracker without a run keeps an empty line marked in the legend, which also keeps
            // the series and the scores the same length.
            if (o.empty()) line.label += " (no run)";
            for (size_t i = 0; i < o.size(); ++i) {
                line.x.push_back(double(i + 1));
                line.y.push_back(o[i]);
            }
            f.series.push_back(line);
            scores.push_back(results[s].figures[t].meanOverlap);
        }
        // scores holds one value per series in the same order. Styles were already set from the
        // plan index, so a tracker's colour does not depend on its rank in this figure.
        rankSeries(f.series, scores);
        save(f);
    }

    const std::vector<double> thresholds = successThresholds(kCurveSteps);
    for (const std::string group : {"", "real", "synthetic"}) {
        int count = 0;
        for (const BenchSequence& s : plan.sequences) count += inGroup(s, group);
        // A group with no sequences gets no figure. A run on generated sequences alone gives
        // "success" and "success-synthetic" but no "success-real".
        if (count == 0) continue;
        Figure f;
        f.name = group.empty() ? "success" : "success-" + group;
        f.title = "Success plot, " + std::to_string(count) + (group.empty() ? "" : " " + group) +
                  " sequences, no reset [AUC]";
        f.xLabel = "overlap threshold";
        f.yLabel = "success rate";
        std::vector<double> scores;
        for (size_t t = 0; t < plan.trackers.size(); ++t) {
            // Pools frames and uses the same thresholds as summariseGroup, so the area shown in
            // the plot over all sequences equals the one in the summary table.
            std::vector<double> pooled;
            for (size_t s = 0; s < plan.sequences.size(); ++s)
                if (inGroup(plan.sequences[s], group))
                    pooled.insert(pooled.end(), results[s].overlaps[t].begin(), results[s].overlaps[t].end());
            FigureSeries line;
            line.label = legendName(plan.trackers[t]);
            styleLine(plan, t, line);
            line.x = thresholds;
            line.y = successCurve(pooled, thresholds);
            scores.push_back(successArea(line.y));
            f.series.push_back(line);
        }
        rankSeries(f.series, scores);
        save(f);
    }
    // Comes before the drawing call, which takes the complete list of data files at once.
    const std::string standard = writeSummaryData((fs::path(folder) / "standard").string(),
                                                  standardMeasures(plan, results), dataFiles);
    if (!standard.empty()) problems.push_back(standard);
    const std::string drawn = drawFigures(dataFiles, processes);
    if (!drawn.empty()) problems.push_back(drawn);
    return problems;
}

// Gives one line per job with a hash of its stored boxes, so two runs can be compared as text.
// Lines follow sequence, tracker and role in plan order, so the cost-based job order does not
// affect them. Multistart jobs have no line.
std::string formatDigest(const BenchPlan& plan)
{
    std::string out;
    for (int s = 0; s < int(plan.sequences.size()); ++s)
        for (int t = 0; t < int(plan.trackers.size()); ++t)
            for (PlannedJob::Role role : {PlannedJob::NoReset, PlannedJob::Reset, PlannedJob::Timing}) {
                const int j = plan.find(s, t, role);
                // Combinations that were never planned, such as a timing run of an OpenCV tracker,
                // leave no line.
                if (j < 0) continue;
                // Binary mode keeps the platform from translating line ends, so the hash covers
                // the bytes as stored.
                std::ifstream in(boxesPath(plan.jobs[size_t(j)].order), std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                char line[512];
                // A file that cannot be opened shows as sixteen zeros. An empty file differs from
                // that, since its hash is the nonzero starting value.
                std::snprintf(line, sizeof line, "%s %s %s %016llx\n", plan.sequences[size_t(s)].name.c_str(),
                              plan.trackers[size_t(t)].name.c_str(), roleName(role),
                              in.is_open() ? (unsigned long long)fnv1a(bytes) : 0ull);
                out += line;
            }
    return out;
}
