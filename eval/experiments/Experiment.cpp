/*
 * Runs a tracker session over one sequence frame by frame and records answer, time and overlap.
 * runExperiment initialises the session on a frame with ground truth, then passes later frames
 * through CameraFeed, which either forwards them or repeats a held answer. In a reset run, a
 * failure leads back to the initialisation step further on in the sequence.
 * CameraFeed::initialised must come before track in each run, because it restarts the clock that
 * decides on skipping. A session error ends the experiment and keeps the records made so far.
 */
#include "eval/experiments/Experiment.h"

#include <algorithm>
#include <limits>

#include "eval/regions/Overlap.h"

const char* experimentName(ExperimentKind kind)
{
    switch (kind) {
    case ExperimentKind::NoReset: return "noreset";
    case ExperimentKind::Reset: return "reset";
    case ExperimentKind::Multistart: return "multistart";
    }
    return "unknown";
}

bool experimentOfName(const std::string& name, ExperimentKind& kind)
{
    for (ExperimentKind k : {ExperimentKind::NoReset, ExperimentKind::Reset, ExperimentKind::Multistart})
        if (name == experimentName(k)) {
            kind = k;
            return true;
        }
    return false;
}

double realtimeFpsOf(const ExperimentSettings& settings, const Sequence& sequence)
{
    if (settings.realtimeFps > 0) return settings.realtimeFps;
    return sequence.fps > 0 ? sequence.fps : kDefaultRealtimeFps;
}

// NaN keeps a frame that was never scored apart from one scored 0, which the reset experiment
// treats as a failure.
FrameRecord::FrameRecord() : Region(noBox()), overlap(std::numeric_limits<double>::quiet_NaN()) {}

bool cutsToImage(ExperimentKind kind, const ExperimentSettings& settings)
{
    return settings.rasterOverlap || kind != ExperimentKind::NoReset;
}

double votFrameOverlap(const OverlapRule& rule, const Annotation& truth, const Region& answer)
{
    if (truth.present) return rule(truth, answer);
    return hasArea(answer.box) ? 0 : 1;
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

CameraFeed::CameraFeed(const ExperimentSettings& settings, const Sequence& sequence, bool hasCamera)
{
    if (settings.realtime && hasCamera)
        clock.emplace(1 / realtimeFpsOf(settings, sequence), settings.realtimeGrace);
}

void CameraFeed::initialised(double seconds, const Region& answer)
{
    if (!clock) return;
    clock->startRun();
    // Clearing held keeps a new run from repeating an answer of the run before; the
    // initialisation's own answer is held only when it was late and no grace was left.
    held = Region();
    if (clock->answered(seconds)) held = answer;
}

SessionStatus CameraFeed::track(TrackerSession& session, const std::string& image, FrameRecord& record, int& unsent)
{
    // skipNext pays off one interval of lateness per call, so it is called once per frame. The
    // cast copies the region alone and leaves the record's code and overlap as they were.
    if (clock && clock->skipNext()) {
        static_cast<Region&>(record) = held;
        record.seconds = 0;
        ++unsent;
        return {};
    }
    const SessionStatus status = session.track(image, record, record.seconds);
    if (status.ok() && clock && clock->answered(record.seconds)) held = record;
    return status;
}

namespace {

// Gives back from unchanged when it is already at or past n, so the result can exceed n; the skip
// loop after a failure therefore takes the minimum with n.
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
    // Called before the frame's code is set, so the frame that went wrong and those after it stay
    // NotReached.
    auto stopAt = [&](int frame, const SessionStatus& status) {
        result.status = status;
        result.stopFrame = frame;
        session.stop();
        return result;
    };

    // The simulated camera, in the no-reset experiment only.
    CameraFeed feed(settings, sequence, kind == ExperimentKind::NoReset);

    int start = firstPresent(sequence, 0);
    for (int i = 0; i < start; ++i) result.frames[i].code = FrameCode::Skipped;
    while (start < n) {
        FrameRecord& init = result.frames[start];
        Region answer;
        SessionStatus status =
            session.initialise(sequence.frames[start], sequence.truth[start], answer, init.seconds);
        if (!status.ok()) return stopAt(start, status);
        init.code = FrameCode::Initialised;
        feed.initialised(init.seconds, answer);
        report(start + 1);

        int failedAt = -1;
        for (int i = start + 1; i < n; ++i) {
            FrameRecord& record = result.frames[i];
            status = feed.track(session, sequence.frames[i], record, result.unsent);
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
        // With a failure at frame 10 and skipAfterFailure 5, the search begins at 15 and frames 11
        // to 14 become Skipped, more if 15 has no ground truth. As skipAfterFailure is at least 1,
        // start moves forward each time.
        start = firstPresent(sequence, failedAt + settings.skipAfterFailure);
        for (int i = failedAt + 1; i < std::min(start, n); ++i) result.frames[i].code = FrameCode::Skipped;
        report(std::min(start, n));
    }
    session.stop();
    return result;
}
