#pragma once
// Our three trackers behind OpenCV's tracker interface, for programs that
// would otherwise pick one of OpenCV's: create(), init(image, box) on the
// first image, then update(image, box) per frame. Each object drives a fresh
// tracker of its kind exactly as the TraX host does (debug off, the frame
// copied in, track() per image), starting on the image given to init.
//
// Images: 8-bit, one (grey) or three (BGR) channels. A box is in pixels of the
// image; init needs one of positive size that overlaps the image.
//
// update answers the tracker's box and returns false, as OpenCV's trackers
// do, when the object is lost: when the keypoint tracker does not find it on
// this image (TrackerNalvex, and TrackerNalvexHybrid while it reports the
// keypoint tracker's box; the box is then the last one found); when fewer
// than 15 % of the displacement-flow tracker's cells are inliers, the state
// in which it re-enables cells as an emergency (TrackerFenwix, and
// TrackerNalvexHybrid while it reports that tracker's box; a weak sign, as it
// often follows the background with full support); and for every kind when
// the box has no part of positive area inside the image.
//
// Boxes of whole pixels (init with a cv::Rect) are taken as offline-run takes
// a ground-truth box: given the grey frames offline-run decodes, the classes
// answer offline-run's boxes (from the second frame on: init answers none).
// Fractional boxes (initFractional with a cv::Rect2d, such as the bounding
// box of a rotated ground-truth polygon) are taken as the TraX host takes its
// initial region: the box rounded to whole pixels as the host rounds it
// (half away from zero), the corners kept as fractions; started on the image
// the program is first sent, with the colour frames the host decodes, the
// classes then answer the program's boxes. A colour frame is turned grey by the
// trackers themselves, which need not give a decoder's grey values, so the
// boxes on colour frames may differ from those on grey ones.
//
// Objects share no state: two trackers in one process, of one kind or of
// different kinds, track as each would alone. What the code base keeps
// process-wide is the log threshold Log::level (0 at start, as the TraX host
// sets it; it is read, never written, here), the console switch below and
// the active template matching step, which lives in function statics and is
// not used by these trackers. Like the programs, the trackers print a few
// fixed lines to standard output when they start on an object, and warning
// banners when something is amiss, unless the console switch is off.

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

namespace nalvex {

// The process-wide console switch, on at start: off, the trackers print
// nothing to standard output (neither the fixed lines nor the log and warning
// lines), in every thread and for every tracker, until it is turned on again.
void setVerbose(bool on);
bool verbose();

}  // namespace nalvex

// What the three trackers share: OpenCV's interface and a start on a
// fractional box. (A name of its own: an overload of init would make
// init(image, {x, y, w, h}) ambiguous.)
class NalvexTracker : public cv::Tracker {
public:
    // init on a fractional box (x, y, w, h), as the TraX host would start.
    virtual void initFractional(cv::InputArray image, const cv::Rect2d& box) = 0;
};

// The displacement-flow tracker, as the fenwix program runs it.
class TrackerFenwix : public NalvexTracker {
public:
    static cv::Ptr<TrackerFenwix> create();
};

// The keypoint tracker with the displacement-flow tracker as fallback, as the
// nalvex-hybrid program runs it.
class TrackerNalvexHybrid : public NalvexTracker {
public:
    static cv::Ptr<TrackerNalvexHybrid> create();
};

// The keypoint tracker alone, as the nalvex program runs it.
class TrackerNalvex : public NalvexTracker {
public:
    static cv::Ptr<TrackerNalvex> create();
};
