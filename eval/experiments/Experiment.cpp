#include "eval/experiments/Experiment.h"

#include <algorithm>
#include <limits>

#include "eval/regions/Overlap.h"

const char* experimentName(ExperimentKind kind)
{
    return kind == ExperimentKind::Reset ? "reset" : "noreset";
}

FrameRecord::FrameRecord() : Region(noBox()), overlap(std::numeric_limits<double>::quiet_NaN()) {}

bool cutsToImage(ExperimentKind kind, const ExperimentSettings& settings)
{
    return settings.rasterOverlap || kind == ExperimentKind::Reset;
}

OverlapRule overlapRuleOf(const ExperimentSettings& settings, const Sequence& sequence,
                          ExperimentKind kind)
{
    OverlapRule rule;
    rule.raster = settings.rasterOverlap;
    if (cutsToImage(kind, settings)) {
        CV_Assert(!sequence.imageSize.empty());
        rule.image = sequence.imageSize;
    }
    return rule;
}

namespace {

int firstPresent(const Sequence& sequence, int from)
{
    const int n = int(sequence.truth.size());
    while (from < n && !sequence.truth[from].present) ++from;
    return from;
}

}  // namespace

ExperimentResult runExperiment(ExperimentKind kind, const Sequence& sequence,
                               TrackerSession& session, const ExperimentSettings& settings,
                               const ProgressFn& progress)
{
    CV_Assert(sequence.frames.size() == sequence.truth.size());
    CV_Assert(settings.skipAfterFailure >= 1 && settings.burnIn >= 0);
    ExperimentResult result;
    result.kind = kind;
    const int n = int(sequence.frames.size());
    const OverlapRule overlapOf = overlapRuleOf(settings, sequence, kind);
    result.frames.resize(n);
    auto report = [&](int done) {
        if (progress) progress(done, n);
    };
    auto stopAt = [&](int frame, const SessionStatus& status) {
        result.status = status;
        result.stopFrame = frame;
        session.stop();
        return result;
    };

    int start = firstPresent(sequence, 0);
    for (int i = 0; i < start; ++i) result.frames[i].code = FrameCode::Skipped;
    while (start < n) {
        FrameRecord& init = result.frames[start];
        Region ignored;
        SessionStatus status =
            session.initialise(sequence.frames[start], sequence.truth[start], ignored, init.seconds);
        if (!status.ok()) return stopAt(start, status);
        init.code = FrameCode::Initialised;
        report(start + 1);

        int failedAt = -1;
        for (int i = start + 1; i < n; ++i) {
            FrameRecord& record = result.frames[i];
            status = session.track(sequence.frames[i], record, record.seconds);
            if (!status.ok()) return stopAt(i, status);
            record.code = FrameCode::Tracked;
            if (sequence.truth[i].present) {
                record.overlap = overlapOf(sequence.truth[i], record);
                if (kind == ExperimentKind::Reset && record.overlap <= 0) {
                    record.code = FrameCode::Failed;
                    failedAt = i;
                    report(i + 1);
                    break;
                }
            }
            report(i + 1);
        }
        if (failedAt < 0) break;
        start = firstPresent(sequence, failedAt + settings.skipAfterFailure);
        for (int i = failedAt + 1; i < std::min(start, n); ++i) result.frames[i].code = FrameCode::Skipped;
        report(std::min(start, n));
    }
    session.stop();
    return result;
}
