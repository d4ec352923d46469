/*
 * Runs the session once per anchor and collects a record for each frame of a run. Anchors are
 * checked and the progress total summed before the first exchange; then each run initialises on
 * its anchor frame and takes the rest through one shared CameraFeed. Overlaps are not computed
 * here, so they stay NaN.
 */
#include "eval/experiments/Multistart.h"

MultistartResult runMultistart(const Sequence& sequence, const std::vector<Anchor>& anchors,
                               TrackerSession& session, const ExperimentSettings& settings,
                               const ProgressFn& progress)
{
    CV_Assert(sequence.frames.size() == sequence.truth.size());
    const int n = int(sequence.frames.size());
    MultistartResult result;
    int total = 0, done = 0;
    for (const Anchor& a : anchors) {
        CV_Assert(a.frame >= 0 && a.frame < n && sequence.truth[a.frame].present);
        // Both directions count the anchor frame: with 100 frames and an anchor at 30, forward
        // gives 70 and backward 31.
        total += a.forward ? n - a.frame : a.frame + 1;
    }
    CameraFeed feed(settings, sequence, true);
    auto stopAt = [&](int frame, const SessionStatus& status) {
        result.status = status;
        result.stopFrame = frame;
        session.stop();
        return result;
    };

    for (const Anchor& anchor : anchors) {
        AnchorRun run;
        run.anchor = anchor;
        run.frames = runFrames(anchor, n);
        run.records.resize(run.frames.size());
        FrameRecord& init = run.records[0];
        Region answer;
        const SessionStatus status =
            session.initialise(sequence.frames[anchor.frame], sequence.truth[anchor.frame], answer, init.seconds);
        if (!status.ok()) return stopAt(anchor.frame, status);
        init.code = FrameCode::Initialised;
        feed.initialised(init.seconds, answer);
        if (progress) progress(++done, total);
        for (size_t k = 1; k < run.frames.size(); ++k) {
            FrameRecord& record = run.records[k];
            const int frame = run.frames[k];
            const SessionStatus s = feed.track(session, sequence.frames[frame], record, run.unsent);
            if (!s.ok()) return stopAt(frame, s);
            record.code = FrameCode::Tracked;
            if (progress) progress(++done, total);
        }
        // A run is added only once complete, so when stopAt returns early the records of the
        // broken run are dropped.
        result.runs.push_back(std::move(run));
    }
    session.stop();
    return result;
}
