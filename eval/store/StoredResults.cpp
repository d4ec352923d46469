/*
 * Scores experiments from their result files and, for a later report, first makes sure that files
 * and sequence are still those of the record. rescoreRun reads the run record, puts in sequence
 * records finished later and passes each sequence to rescoreSequence, which loads it again,
 * compares it and hands its completed experiments to scoreStoredExperiment. Multistart experiments
 * branch off there, having a pair of files per anchor. The digests in ExperimentReport link run
 * and report: empty ones are filled in, others must match. A failure stays at its own level: the
 * returned text, a sequence's error or an experiment's status.
 */
#include "eval/store/StoredResults.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <utility>
#include <tuple>

#include "eval/measures/MultistartMeasures.h"
#include "eval/sequences/Anchors.h"
#include "eval/sequences/Datasets.h"
#include "eval/store/Digest.h"
#include "eval/store/ResultFiles.h"
#include "eval/store/RunRecords.h"

namespace fs = std::filesystem;

std::string boxesFileOf(const std::string& folder, const std::string& sequence)
{
    return (fs::path(folder) / (sequence + "_001.txt")).string();
}

std::string timesFileOf(const std::string& folder, const std::string& sequence)
{
    return (fs::path(folder) / (sequence + "_time.txt")).string();
}

std::string runBoxesFileOf(const std::string& folder, const std::string& run)
{
    return (fs::path(folder) / (run + ".txt")).string();
}

std::string runTimesFileOf(const std::string& folder, const std::string& run)
{
    return (fs::path(folder) / (run + "_time.txt")).string();
}

namespace {

// A result file's digest against the record's: false when they differ; an
// empty record (a fresh run) takes it.
bool sameAsRecorded(std::string& recorded, const std::string& now)
{
    if (!recorded.empty() && recorded != now) return false;
    recorded = now;
    return true;
}

// The frames after an initialisation answered without a message: those the
// simulated camera did not send (a real exchange never takes 0 s).
int unsentFrames(const std::vector<FrameRecord>& frames)
{
    int unsent = 0;
    for (const FrameRecord& f : frames)
        if (f.code == FrameCode::Tracked && f.seconds == 0) ++unsent;
    return unsent;
}

// VOT's unsupervised accuracy of a no-reset run: every frame after the
// initialisation counts, one without the object too, all cut to the image
// (NaN when the image size could not be read).
double votAccuracyOf(const std::vector<FrameRecord>& frames, const Sequence& sequence,
                     const ExperimentSettings& settings)
{
    if (sequence.imageSize.empty()) return std::numeric_limits<double>::quiet_NaN();
    OverlapRule rule;
    rule.raster = settings.rasterOverlap;
    rule.image = sequence.imageSize;
    // Frames that get no overlap stay NaN. With the initialisation at index 3, entries 0 to 3 hold
    // no value and entry 4 is the first that can.
    std::vector<double> overlaps(frames.size(), std::numeric_limits<double>::quiet_NaN());
    bool initialised = false;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].code == FrameCode::Initialised) initialised = true;
        else if (initialised && frames[i].code == FrameCode::Tracked)
            overlaps[i] = votFrameOverlap(rule, sequence.truth[i], frames[i]);
    }
    return unsupervisedAccuracy(overlaps, 0);
}

// The anchor experiment's files, scored; digests over all runs in run order.
std::string scoreStoredMultistart(const std::string& folder, const Sequence& sequence,
                                  const ExperimentSettings& settings, ExperimentReport& e)
{
    std::vector<Anchor> anchors;
    bool generated = false;
    std::string problem = anchorsOf(sequence, settings.anchorSpacing, anchors, generated);
    if (!problem.empty()) return problem;
    // A fresh run has no anchorRuns yet and takes the anchors as they are. Against a record,
    // number, order and origin must all agree, because the files are named by anchor and the
    // digests joined in anchor order. The size is compared first, which keeps the index within
    // anchorRuns.
    if (!e.anchorRuns.empty()) {
        bool same = e.anchorRuns.size() == anchors.size() && e.generatedAnchors == generated;
        for (size_t i = 0; same && i < anchors.size(); ++i) same = e.anchorRuns[i].anchor == anchors[i];
        if (!same)
            return "the sequence's anchors differ from those the run had (its anchor file changed since)";
    }
    const OverlapRule rule = overlapRuleOf(settings, sequence, e.kind);
    const int n = int(sequence.frames.size());
    std::string boxesDigests, timesDigests;
    ExperimentScores scores;
    std::vector<AnchorRunScore> runs;
    std::vector<AnchorRunTrace> traces;
    for (const Anchor& anchor : anchors) {
        // order lists the sequence's frames as this run visits them, and truth is arranged alike,
        // so that record k meets the annotation of frame order[k]. An order of 5, 4, 3 puts frame
        // 5's annotation first.
        const std::vector<int> order = runFrames(anchor, n);
        std::vector<Annotation> truth;
        for (int f : order) truth.push_back(sequence.truth[f]);
        const std::string name = runName(sequence.name, anchor);
        const std::string boxesFile = runBoxesFileOf(folder, name), timesFile = runTimesFileOf(folder, name);
        std::vector<FrameRecord> records;
        problem = readResultFile(boxesFile, truth, records, rule);
        if (problem.empty()) problem = readTimesFile(timesFile, records);
        if (!problem.empty()) return problem;
        // An anchor run is initialised once and not started again. With this and the loop below
        // passed, record 0 is the initialisation and all later ones are tracked frames, which the
        // counts further down rely on.
        if (records[0].code != FrameCode::Initialised)
            return boxesFile + " does not start with the initialisation (\"1\")";
        for (size_t k = 1; k < records.size(); ++k)
            if (records[k].code != FrameCode::Tracked)
                return boxesFile + ", line " + std::to_string(k + 1) + ": a code where a region belongs";
        std::string boxes, times;
        if (!fileDigest(boxesFile, boxes) || !fileDigest(timesFile, times))
            return "cannot read the result files in " + folder;
        // The digests of the single files are strung together and digested once more below. Their
        // order is part of that text, so exchanging the differing files of two anchors is noticed
        // as well.
        boxesDigests += boxes;
        timesDigests += times;

        // The reference holds only until the next emplace_back, which may move the elements; it is
        // not used beyond this pass of the loop.
        AnchorRunScore& run = runs.emplace_back();
        run.anchor = anchor;
        run.unsent = settings.realtime ? unsentFrames(records) : 0;
        run.trace = traceOf(runOverlaps(records, truth, rule));
        traces.push_back(run.trace);
        ++scores.initialisations;
        scores.initSeconds += records[0].seconds;
        // The initialisation and the unsent frames are not tracked ones: 100 records with 20
        // unsent add 79. The sum of seconds below needs no such correction, since unsent frames
        // took 0 s.
        scores.trackedFrames += int(records.size()) - 1 - run.unsent;
        for (size_t k = 1; k < records.size(); ++k) scores.trackingSeconds += records[k].seconds;
        if (run.trace.failed()) ++scores.failures;
        scores.unsent += run.unsent;
    }
    // This comes before e takes any result, so files that fail the comparison leave its scores and
    // anchor runs as they were.
    if (!sameAsRecorded(e.boxesDigest, digestOf(boxesDigests)) || !sameAsRecorded(e.timesDigest, digestOf(timesDigests)))
        return "the result files in " + folder +
               " are not those the run wrote (their digest differs from the record's): changed or cut short since";
    const MultistartSequenceScore sequenceScore = scoreAnchorRuns(traces, 1);
    scores.accuracy = sequenceScore.accuracy;
    scores.robustness = sequenceScore.robustness;
    scores.scoredFrames = scores.accuracyFrames = int(sequenceScore.progress);
    // Without tracked frames or measured time there is no rate to compute, and fps keeps the value
    // it was created with.
    if (scores.trackedFrames > 0 && scores.trackingSeconds > 0)
        scores.fps = scores.trackedFrames / scores.trackingSeconds;
    e.scores = scores;
    e.anchorRuns = std::move(runs);
    e.generatedAnchors = generated;
    e.realtimeFps = settings.realtime ? realtimeFpsOf(settings, sequence) : 0;
    return "";
}

}  // namespace

std::string scoreStoredExperiment(const std::string& folder, const Sequence& sequence,
                                  const ExperimentSettings& settings, ExperimentReport& e)
{
    if (e.kind == ExperimentKind::Multistart) return scoreStoredMultistart(folder, sequence, settings, e);
    std::vector<FrameRecord> frames;
    // The boxes file comes first because it yields the frames that readTimesFile then works on.
    std::string problem = readResultFile(boxesFileOf(folder, sequence.name), sequence.truth, frames,
                                         overlapRuleOf(settings, sequence, e.kind));
    if (problem.empty()) problem = readTimesFile(timesFileOf(folder, sequence.name), frames);
    if (!problem.empty()) return problem;
    std::string boxes, times;
    if (!fileDigest(boxesFileOf(folder, sequence.name), boxes) ||
        !fileDigest(timesFileOf(folder, sequence.name), times))
        return "cannot read the result files in " + folder;
    // The recorded digests go in as pointers, because sameAsRecorded has to write a fresh run's
    // digest into e itself, while the list holds copies of its elements. Boxes are compared before
    // times, so the message names the boxes file when both differ.
    for (const auto& [stored, now, file] : {std::tuple{&e.boxesDigest, boxes, boxesFileOf(folder, sequence.name)},
                                            std::tuple{&e.timesDigest, times, timesFileOf(folder, sequence.name)}})
        if (!sameAsRecorded(*stored, now))
            return file + " is not the file the run wrote (its digest differs from the record's): "
                          "changed or cut short since";
    // This replaces the scores as a whole, so what the no-reset branch adds or corrects has to
    // follow it.
    e.scores = scoreExperiment(frames, settings);
    if (e.kind == ExperimentKind::NoReset) {
        std::vector<double> overlaps, errors;
        onePassInputs(frames, sequence.truth, overlaps, errors, dropsAbsentFrames(sequence.layout));
        e.onePass = onePassMeasures(overlaps, errors);
        e.cited = citedMeasures(frames, sequence);
        e.scores.votAccuracy = votAccuracyOf(frames, sequence, settings);
        if (settings.realtime) {
            e.scores.unsent = unsentFrames(frames);
            // Frames never sent must not raise the speed, so they are taken off before the rate is
            // computed: 100 tracked frames with 40 unsent in 2 s give 60 / 2 = 30 fps, not 50. If
            // nothing is left to divide, the rate is NaN.
            e.scores.trackedFrames -= e.scores.unsent;
            e.scores.fps = e.scores.trackedFrames > 0 && e.scores.trackingSeconds > 0
                               ? e.scores.trackedFrames / e.scores.trackingSeconds
                               : std::numeric_limits<double>::quiet_NaN();
            e.realtimeFps = realtimeFpsOf(settings, sequence);
        }
    } else {
        e.segments = eaoSegments(frames);
    }
    return "";
}

void rescoreSequence(const std::string& output, const ExperimentSettings& settings, SequenceReport& s)
{
    // An error already there is kept and nothing is rescored. That covers sequences rescoreRun has
    // just marked for lacking an experiment.
    if (!s.error.empty()) return;
    Sequence sequence;
    std::string loadProblem = loadSequence(s.folder, s.layout, sequence);
    // Only a completed experiment that cuts to the image makes the image size a must, and failing
    // to read it then becomes the sequence's error. Otherwise the size is tried for below and a
    // failure ignored; votAccuracyOf answers NaN without it.
    const bool cuts = std::any_of(s.experiments.begin(), s.experiments.end(), [&](const ExperimentReport& e) {
        return e.status.ok() && cutsToImage(e.kind, settings);
    });
    if (loadProblem.empty() && cuts) loadProblem = readImageSize(sequence);
    // The no-reset experiment's VOT accuracy cuts to the image too, where its size can be read.
    if (loadProblem.empty() && !cuts) readImageSize(sequence);
    if (!loadProblem.empty()) {
        s.error = "cannot load the sequence again: " + loadProblem;
        return;
    }
    std::string digest;
    const std::string digestProblem = sequenceDigest(sequence, digest);
    if (!digestProblem.empty()) {
        s.error = "cannot load the sequence again: " + digestProblem;
        return;
    }
    // The counts are compared ahead of the digest, so that a sequence of another length is
    // reported with its numbers, such as 300 frames in the record and 299 now.
    if (int(sequence.frames.size()) != s.frames || sequence.presentFrames() != s.presentFrames) {
        s.error = "the record's frames (" + std::to_string(s.frames) + ", " + std::to_string(s.presentFrames) +
                  " with the object) differ from the sequence's " + std::to_string(sequence.frames.size()) +
                  " (" + std::to_string(sequence.presentFrames()) + ")";
        return;
    }
    if (s.digest != digest) {
        s.error = "the sequence's ground truth or frame list has changed since the run: its results "
                  "are of another sequence (run it again)";
        return;
    }
    std::string frames;
    // A record without a frames digest skips this comparison. Where there is one, failing to
    // compute today's digest counts as a change, as the frames can then not be shown to be the
    // same.
    if (!s.framesDigest.empty() && (!framesDigest(sequence, frames).empty() || frames != s.framesDigest)) {
        s.error = "the sequence's frame files have changed since the run (their sizes or times differ): its "
                  "results are of other frames (run it again)";
        return;
    }
    for (ExperimentReport& e : s.experiments) {
        // An experiment that did not complete keeps the status the run gave it, and its files are
        // not read.
        if (!e.status.ok()) continue;
        // sameAsRecorded takes an empty digest for a fresh run and would accept whatever files lie
        // there. A record lacking either digest must therefore be stopped here, before scoring.
        if (e.boxesDigest.empty() || e.timesDigest.empty()) {
            e.status = {SessionStatus::ResultsUnreadable, "the record holds no digest of the result files"};
            continue;
        }
        const std::string folder = (fs::path(output) / experimentName(e.kind) / s.name).string();
        const std::string unreadable = scoreStoredExperiment(folder, sequence, settings, e);
        // The folder is built from output, not taken from the record, so it is right for a results
        // folder that was moved. It is set for unreadable results too.
        e.resultFolder = folder;
        if (!unreadable.empty()) e.status = {SessionStatus::ResultsUnreadable, unreadable};
    }
}

std::string rescoreRun(const std::string& output, RunReport& report)
{
    const std::string problem = readRunRecord(output, report);
    if (!problem.empty()) return problem;
    if (report.sequences.empty()) report.problems.push_back(output + ": the run record names no sequence");
    for (SequenceReport& s : report.sequences) {
        SequenceReport finished;
        // finished is a separate object because readSequenceRecord may fill it and still return
        // false. Comparing run ids keeps out a record that another run left in the same folder;
        // the sequence then stays unfinished.
        if (s.unfinished && readSequenceRecord(output, s.name, finished) && finished.runId == report.runId)
            s = finished;
        // A record that lost one of the run's experiments is not a complete run.
        for (ExperimentKind kind : report.experiments)
            if (s.error.empty() && std::none_of(s.experiments.begin(), s.experiments.end(),
                                                [&](const ExperimentReport& e) { return e.kind == kind; }))
                s.error = std::string("the record holds no ") + experimentName(kind) + " experiment of it";
        // The settings are those readRunRecord took from the run's own record, so overlaps and
        // anchors follow the rules the run was made with.
        rescoreSequence(output, report.settings, s);
    }
    return "";
}
