#pragma once
// The TraX server loop: serves one connection of an evaluation toolkit with
// a tracker, from the announcement to the client's quit.

#include <opencv2/core.hpp>

#include "Tracker.h"

// Serves one TraX connection with the tracker and returns when it ends.
// Announces rectangle regions and path, memory and buffer images, sets the log
// threshold to 0 and the tracker's debug flag to false. An initialise message
// stores the region's box in firstBB and its corners in firstCorners and is
// answered with the region itself (its image is not read); a frame message
// stores the image in frame, calls track() and is answered with currentBB.
// A frame whose image cannot be decoded is reported on standard error and
// answered with the unchanged currentBB, without calling track().
void runVOT(cv::Ptr<Tracker> tracker);
