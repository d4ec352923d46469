#pragma once
// The experiments of the short-term benchmarks, run against any tracker behind
// TrackerSession: no reset (initialise once, then every frame), reset (a frame
// with zero overlap is a failure; the tracker is initialised again a few frames
// later) and, in Multistart.h, runs from anchor frames forward and backward.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "eval/experiments/RealtimeClock.h"
#include "eval/regions/Overlap.h"
#include "eval/sequences/Sequence.h"
#include "eval/session/TrackerSession.h"

enum class ExperimentKind { NoReset, Reset, Multistart };

// "noreset" / "reset" / "multistart": the experiment's name in folders and summaries.
const char* experimentName(ExperimentKind kind);

// The kind of that name; false for any other name.
bool experimentOfName(const std::string& name, ExperimentKind& kind);

// The benchmark's per-frame codes; the result file writes the first three as
// "1", "2" and "0".
enum class FrameCode { NotReached, Initialised, Failed, Skipped, Tracked };

// One frame of an experiment; its region is the tracker's answer (Tracked,
// Failed), noBox() otherwise.
struct FrameRecord : Region {
    FrameCode code = FrameCode::NotReached;
    double overlap;          // NaN when the frame is not scored
    double seconds = 0;      // time of the exchange (initialise or frame)

    FrameRecord();
};

struct ExperimentSettings {
    int skipAfterFailure = 5;       // a failed tracker is initialised again this many frames later
    int burnIn = 10;                // frames left out of the accuracy from each initialisation
                                    // on, the initialisation frame included
    double successThreshold = 0.5;  // overlap at or above which a frame is a success
    bool rasterOverlap = false;     // VOT's pixel overlap within the image instead of the area
    int anchorSpacing = 50;         // multistart, a sequence without anchor file: an anchor
                                    // every this many frames from frame 0
    bool realtime = false;          // no reset and multistart: a simulated camera of the
                                    // sequence's frame rate repeats a late tracker's answer
    double realtimeFps = 0;         // its frame rate; 0: the sequence's own, else 30
    int realtimeGrace = 3;          // late answers forgiven per run
};

// The camera's rate for a sequence whose metadata gives none, as VOT's toolkit
// assumes for folder sequences.
constexpr double kDefaultRealtimeFps = 30;

// The frame rate of the simulated camera on this sequence (realtime only).
double realtimeFpsOf(const ExperimentSettings& settings, const Sequence& sequence);

// True when the experiment's overlaps are cut to the image: in the reset and
// multistart experiments, and always with the pixel overlap. The sequence's
// image size must then be known (readImageSize).
bool cutsToImage(ExperimentKind kind, const ExperimentSettings& settings);

// The overlap of a frame as the anchor experiment and VOT's unsupervised
// accuracy count it: rule's overlap when the object is present; when it is
// absent, 1 for an answer without area (none given included), 0 otherwise.
double votFrameOverlap(const OverlapRule& rule, const Annotation& truth, const Region& answer);

// The overlap rule of these settings for this experiment on this sequence.
OverlapRule overlapRuleOf(const ExperimentSettings& settings, const Sequence& sequence,
                          ExperimentKind kind);

struct ExperimentResult {
    ExperimentKind kind = ExperimentKind::NoReset;
    std::vector<FrameRecord> frames;  // one per frame of the sequence
    SessionStatus status;             // Ok, or why the experiment stopped early
    int stopFrame = -1;               // 0-based frame of the exchange that went wrong
    int unsent = 0;                   // realtime: frames the simulated camera did not send
};

// The frames of a run as they reach the tracker: every one, or, under the
// simulated camera (settings.realtime), those the camera sends; a frame it
// does not send is answered with the held answer and takes no time.
class CameraFeed {
public:
    // The camera is there when settings.realtime and the experiment has it.
    CameraFeed(const ExperimentSettings& settings, const Sequence& sequence, bool hasCamera);

    // After a run's initialisation took seconds and gave answer.
    void initialised(double seconds, const Region& answer);

    // The next frame of the run: its answer and time in record, or the held
    // answer and 0 when it is not sent (counted in unsent).
    SessionStatus track(TrackerSession& session, const std::string& image, FrameRecord& record, int& unsent);

private:
    std::optional<RealtimeClock> clock;
    Region held;
};

// Called after every frame with the number of frames handled and the total.
using ProgressFn = std::function<void(int done, int total)>;

// Runs the no-reset or reset experiment over the sequence. The tracker is initialised on the
// first frame that has ground truth (frame 1 in practice) and re-initialised
// only in the reset experiment, on the first frame with ground truth at least
// skipAfterFailure frames after the failure; frames without ground truth are
// never failures. In the no-reset experiment with settings.realtime, a late
// answer is repeated, unsent, for the frames the tracker would have missed
// (RealtimeClock.h). Stops the session at the end.
ExperimentResult runExperiment(ExperimentKind kind, const Sequence& sequence,
                               TrackerSession& session, const ExperimentSettings& settings,
                               const ProgressFn& progress = {});
