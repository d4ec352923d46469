#pragma once
// A tracker as an evaluation drives it, whatever carries its messages: start
// it on a frame and a region, ask it for the next frame's region, stop it;
// what each exchange came to, and what the tracker announced of itself.

#include <string>

#include "eval/regions/Region.h"
#include "eval/sequences/Sequence.h"

// What a tracker exchange came to. Anything but Ok ends the experiment.
struct SessionStatus {
    // ResultsUnreadable: a stored experiment whose result files are missing or corrupt.
    // NoAnchors: the anchor experiment found no usable anchors on the sequence.
    enum Kind { Ok, StartFailed, Timeout, Died, ProtocolError, ImageError, ResultsUnreadable, NoAnchors };
    Kind kind = Ok;
    std::string message;  // for people; empty when Ok

    bool ok() const { return kind == Ok; }
};

// "ok", "start-failed", "timeout", "died", "protocol-error", "image-error",
// "results-unreadable", "no-anchors".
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
