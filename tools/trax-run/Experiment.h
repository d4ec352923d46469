#pragma once
// The two experiments of the short-term benchmarks, run against any tracker
// behind TrackerSession: no reset (initialise once, then every frame) and
// reset (a frame with zero overlap is a failure; the tracker is initialised
// again a few frames later).

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Overlap.h"
#include "Sequence.h"

enum class ExperimentKind { NoReset, Reset };

// "noreset" / "reset": the experiment's name in folders and summaries.
const char* experimentName(ExperimentKind kind);

// What a tracker exchange came to. Anything but Ok ends the experiment.
struct SessionStatus {
    // ResultsUnreadable: a stored experiment whose result files are missing or corrupt.
    enum Kind { Ok, StartFailed, Timeout, Died, ProtocolError, ImageError, ResultsUnreadable };
    Kind kind = Ok;
    std::string message;  // for people; empty when Ok

    bool ok() const { return kind == Ok; }
};

// "ok", "start-failed", "timeout", "died", "protocol-error", "image-error",
// "results-unreadable".
const char* statusName(SessionStatus::Kind kind);

// What a tracker announced in its hello.
struct TrackerInfo {
    int version = 0;          // protocol version; 0 when no hello was read
    std::string name;
    std::string regions;      // ";"-terminated lists as announced, e.g. "rectangle;"
    std::string images;
    std::string imageSent;    // the image kind the client sends: "path", "memory", "buffer"
};

// One tracker as the experiments drive it. Answers are regions (a box or a
// polygon) in the ground truth's coordinates (noBox() when the tracker gave
// none); seconds is the time of the exchange as the client sees it.
class TrackerSession {
public:
    virtual ~TrackerSession() = default;

    // Initialises the tracker on this frame (starting it when it is not running).
    virtual SessionStatus initialise(const std::string& image, const Annotation& region,
                                     Region& answer, double& seconds) = 0;
    virtual SessionStatus track(const std::string& image, Region& answer, double& seconds) = 0;
    // Ends the tracker if it runs; the next initialise starts a new one.
    virtual void stop() = 0;

    // What the tracker announced, once it has been started.
    virtual TrackerInfo info() const { return TrackerInfo(); }
};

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
};

// True when the experiment's overlaps are cut to the image: in the reset
// experiment, and always with the pixel overlap. The sequence's image size
// must then be known (readImageSize).
bool cutsToImage(ExperimentKind kind, const ExperimentSettings& settings);

// The overlap rule of these settings for this experiment on this sequence.
OverlapRule overlapRuleOf(const ExperimentSettings& settings, const Sequence& sequence,
                          ExperimentKind kind);

struct ExperimentResult {
    ExperimentKind kind = ExperimentKind::NoReset;
    std::vector<FrameRecord> frames;  // one per frame of the sequence
    SessionStatus status;             // Ok, or why the experiment stopped early
    int stopFrame = -1;               // 0-based frame of the exchange that went wrong
};

// Called after every frame with the number of frames handled and the total.
using ProgressFn = std::function<void(int done, int total)>;

// Runs one experiment over the sequence. The tracker is initialised on the
// first frame that has ground truth (frame 1 in practice) and re-initialised
// only in the reset experiment, on the first frame with ground truth at least
// skipAfterFailure frames after the failure; frames without ground truth are
// never failures. Stops the session at the end.
ExperimentResult runExperiment(ExperimentKind kind, const Sequence& sequence,
                               TrackerSession& session, const ExperimentSettings& settings,
                               const ProgressFn& progress = {});
