#pragma once
// The anchor frames of a sequence, where the anchor experiment starts its runs:
// from the sequence's "anchor.value" file (one number per frame: > 0 a run
// forward from that frame, < 0 one backward, 0 none), or, for a sequence
// without one, every so many frames from frame 0, each run going toward the
// longer side of the sequence.

#include <string>
#include <vector>

#include "eval/sequences/Sequence.h"

// An anchor frame (0-based) and the way its run goes.
struct Anchor {
    int frame = 0;
    bool forward = true;

    bool operator==(const Anchor& o) const { return frame == o.frame && forward == o.forward; }
};

// The anchor file's name, looked for in the sequence folder, then beside the frames.
extern const char* const kAnchorFile;

// The sequence's anchors in the order their runs go: forward ones by frame,
// then backward ones by frame. From its anchor file when it has one
// (generated = false), else one every spacing frames from frame 0 (generated
// = true), each toward the longer side, forward on a tie. An anchor needs
// ground truth on its frame: a generated one without is left out, one in the
// file is an error. Empty text on success, otherwise what is wrong (the file
// and the line).
std::string anchorsOf(const Sequence& sequence, int spacing, std::vector<Anchor>& anchors, bool& generated);

// The frames of the run from anchor, in run order: a, a+1, ... N-1 forward,
// a, a-1, ... 0 backward.
std::vector<int> runFrames(const Anchor& anchor, int frameCount);

// "bag_00000050": the run's name, as its result files are named.
std::string runName(const std::string& sequence, const Anchor& anchor);
