#pragma once
// Per-frame results in the benchmark's text format, one line per frame:
// "1" initialisation, "2" failure, "0" skipped after a failure, otherwise the
// tracker's box "x,y,width,height" or polygon "x1,y1,x2,y2,..." (four
// decimals; "NaN,NaN,NaN,NaN" when it gave none). The times file holds the
// seconds of each frame's exchange.

#include <string>
#include <vector>

#include "eval/experiments/Experiment.h"

// The line of one frame, without the newline.
std::string resultLine(const FrameRecord& frame);

// Writes "<folder>/<name>_001.txt" and "<folder>/<name>_time.txt" (folder
// created when missing). Frames not reached are not written, so call it for
// complete experiments only. Empty text on success, otherwise the problem.
std::string writeResultFiles(const std::string& folder, const std::string& name,
                             const std::vector<FrameRecord>& frames);

// The same into the two files named (their folder must exist).
std::string writeResultPair(const std::string& boxesPath, const std::string& timesPath,
                            const std::vector<FrameRecord>& frames);

// Reads a result file back and scores it against the ground truth: codes and
// regions from the file, overlaps recomputed with overlapOf (failures keep
// overlap 0). Frame times are left at 0. Empty text on success.
std::string readResultFile(const std::string& path, const std::vector<Annotation>& truth,
                           std::vector<FrameRecord>& frames, const OverlapRule& overlapOf = {});

// Reads a times file into the frames' seconds: one number per frame already
// read. Empty text on success.
std::string readTimesFile(const std::string& path, std::vector<FrameRecord>& frames);
