#pragma once
// The TraX server loop: serves one connection of an evaluation toolkit with
// a tracker, from the announcement to the client's quit.

#include <functional>

#include <opencv2/core.hpp>

#include "Tracker.h"

// Builds a new tracker exactly as the program's entry point builds its first.
using TrackerFactory = std::function<cv::Ptr<Tracker>()>;

// Serves one TraX connection with the tracker and returns when it ends.
// Announces rectangle regions and path, memory and buffer images, sets the log
// threshold to 0 and the tracker's debug flag to false. An initialise message
// stores the region's box in firstBB and its corners in firstCorners and is
// answered with the region itself (its image is not read); a frame message
// stores the image in frame, calls track() and is answered with currentBB.
// A frame whose image cannot be decoded is reported on standard error and
// answered with the unchanged currentBB, without calling track().
//
// Every initialise message starts a fresh tracker: once the tracker behind
// the handle has tracked a frame, the next initialise destroys it (closing
// its windows) and puts one from newTracker in its place, so that the answers
// after it are those a new process would give. The handle holds the last
// tracker when the loop returns; it must be the tracker's only owner, or the
// old tracker outlives its replacement.
void runVOT(cv::Ptr<Tracker>& tracker, const TrackerFactory& newTracker);
