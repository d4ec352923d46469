#include "eval/store/StoredResults.h"

#include <algorithm>
#include <filesystem>
#include <tuple>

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

std::string scoreStoredExperiment(const std::string& folder, const Sequence& sequence,
                                  const ExperimentSettings& settings, ExperimentReport& e)
{
    std::vector<FrameRecord> frames;
    std::string problem = readResultFile(boxesFileOf(folder, sequence.name), sequence.truth, frames,
                                         overlapRuleOf(settings, sequence, e.kind));
    if (problem.empty()) problem = readTimesFile(timesFileOf(folder, sequence.name), frames);
    if (!problem.empty()) return problem;
    std::string boxes, times;
    if (!fileDigest(boxesFileOf(folder, sequence.name), boxes) ||
        !fileDigest(timesFileOf(folder, sequence.name), times))
        return "cannot read the result files in " + folder;
    for (const auto& [stored, now, file] : {std::tuple{&e.boxesDigest, boxes, boxesFileOf(folder, sequence.name)},
                                            std::tuple{&e.timesDigest, times, timesFileOf(folder, sequence.name)}}) {
        if (!stored->empty() && *stored != now)
            return file + " is not the file the run wrote (its digest differs from the record's): "
                          "changed or cut short since";
        *stored = now;
    }
    e.scores = scoreExperiment(frames, settings);
    if (e.kind == ExperimentKind::NoReset) {
        std::vector<double> overlaps, errors;
        onePassInputs(frames, sequence.truth, overlaps, errors);
        e.onePass = onePassMeasures(overlaps, errors);
    } else {
        e.segments = eaoSegments(frames);
    }
    return "";
}

void rescoreSequence(const std::string& output, const ExperimentSettings& settings, SequenceReport& s)
{
    if (!s.error.empty()) return;
    Sequence sequence;
    std::string loadProblem = loadSequence(s.folder, sequence);
    const bool cuts = std::any_of(s.experiments.begin(), s.experiments.end(), [&](const ExperimentReport& e) {
        return e.status.ok() && cutsToImage(e.kind, settings);
    });
    if (loadProblem.empty() && cuts) loadProblem = readImageSize(sequence);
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
    for (ExperimentReport& e : s.experiments) {
        if (!e.status.ok()) continue;
        if (e.boxesDigest.empty() || e.timesDigest.empty()) {
            e.status = {SessionStatus::ResultsUnreadable, "the record holds no digest of the result files"};
            continue;
        }
        const std::string folder = (fs::path(output) / experimentName(e.kind) / s.name).string();
        const std::string unreadable = scoreStoredExperiment(folder, sequence, settings, e);
        e.resultFolder = folder;
        if (!unreadable.empty()) e.status = {SessionStatus::ResultsUnreadable, unreadable};
    }
}

std::string rescoreRun(const std::string& output, RunReport& report)
{
    const std::string problem = readRunRecord(output, report);
    if (!problem.empty()) return problem;
    for (SequenceReport& s : report.sequences) {
        SequenceReport finished;
        if (s.unfinished && readSequenceRecord(output, s.name, finished) && finished.runId == report.runId)
            s = finished;
        rescoreSequence(output, report.settings, s);
    }
    return "";
}
