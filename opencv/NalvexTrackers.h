#pragma once
// Our three trackers behind OpenCV's tracker interface, for programs that
// would otherwise pick one of OpenCV's: create(), init(image, box) on the
// first image, then update(image, box) per frame. Each object drives a fresh
// tracker of its kind exactly as the TraX host does (debug off, the frame
// copied in, track() per image), starting on the image given to init.
//
// Images: 8-bit, one (grey) or three (BGR) channels. A box is in pixels of the
// image; init needs one of positive size that overlaps the image. update
// answers the tracker's box and returns false when that box has no part of
// positive area inside the image.
//
// Given the grey frames offline-run decodes, they answer offline-run's boxes
// (from the second frame on: init answers none). A colour frame is turned grey
// by the trackers themselves, which need not give the decoder's grey values,
// so the boxes on colour frames may differ from those on grey ones.
//
// Objects share no state: two trackers in one process, of one kind or of
// different kinds, track as each would alone. What the code base keeps
// process-wide is the log threshold Log::level (0 at start, as the TraX host
// sets it; it is read, never written, here) and the active template matching
// step, which lives in function statics and is not used by these trackers.
// Like the programs, the trackers print a few fixed lines to standard output
// when they start on an object, and warning banners when something is amiss.

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

// The displacement-flow tracker, as the fenwix program runs it.
class TrackerFenwix : public cv::Tracker {
public:
    static cv::Ptr<TrackerFenwix> create();
};

// The keypoint tracker with the displacement-flow tracker as fallback, as the
// nalvex-hybrid program runs it.
class TrackerNalvexHybrid : public cv::Tracker {
public:
    static cv::Ptr<TrackerNalvexHybrid> create();
};

// The keypoint tracker alone, as the nalvex program runs it.
class TrackerNalvex : public cv::Tracker {
public:
    static cv::Ptr<TrackerNalvex> create();
};
