#pragma once
// Live host for a tracking method: shows the camera image, lets the operator
// drag the object's box with the mouse in "WebcamInit", then tracks it on
// every camera frame and shows it in "Tracker" with a trail of recent centres.
// The mouse callback gets no context, so it shares process-wide variables.
// Besides the camera-0 loop as designed, a live run on any frame source (a
// camera or a video file) with the selection and end rules a program needs.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Tracker.h"
#include "ui/Display.h"

extern int drag;                 // 1 while the left button is held after a press
extern cv::Point webcamPoint1;   // where the drag started
extern cv::Point webcamPoint2;   // latest drag position, then where it ended
extern cv::Rect userRect;        // the selection, set on release (not normalised)
extern cv::Mat webcamFrame;      // latest camera frame, for the drag preview

// Registered on "WebcamInit": 1 (left down) starts a drag, 0 (move) previews
// it, 4 (left up) ends it and sets userRect. Flags and user data are unused.
void mouseHandler(int event, int x, int y, int, void*);

// Runs until Escape ends the process (keyboardManagerStandard), or until the
// camera delivers no frame. Fatal when camera 0 cannot be opened.
void runWebcam(cv::Ptr<Tracker> tracker);

// How a live run on a frame source starts and what it reports.
struct LiveRunOptions {
    std::string sourceName = "camera 0";  // names the source in messages
    // Set: tracking starts on the first frame with this box, without a
    // selection; `corners` is its region (empty: the box's own corners).
    std::optional<cv::Rect> box;
    std::vector<cv::Point2f> corners;
    // A box (selected or given) needs sides of at least this many pixels
    // inside the frame. Fenwix, alone and as Nalvex's fallback, lays its
    // finest cell grid in steps of 5 pixels, so a narrower box holds no cell
    // and would never move. (Nalvex itself enlarges the frames of objects
    // under 40 pixels a side.)
    int minSide = 5;
    // When set, receives "x,y,w,h" of currentBB after every tracked frame,
    // flushed; `boxesName` names it in the error a failed write gives.
    std::ostream* boxes = nullptr;
    std::string boxesName = "the box output";
    // Frames a second at which a file is played (FramePacer); 0: as fast as
    // the tracker goes. A camera sets its own pace whatever this says.
    double framesPerSecond = 0;
    // At the end of a file the last frame stays in "Tracker" until a key or
    // the window's close; false: the run ends at once.
    bool holdAtEnd = false;
};

// Runs a fresh tracker on `source` until Escape, the end of a file or the
// operator closing the window in use ("WebcamInit" or "Tracker", with a note
// on standard output):
// - without options.box the operator drags a box in "WebcamInit" (this needs
//   a display) and presses a key; a drag in any direction selects the box
//   drawn, and a click or a box with a side under minSide starts nothing;
// - a file stays on its first frame until tracking starts, a camera streams
//   (and holds its frame from the button press to the key);
// - both windows show the frame at its own size;
// - while tracking, 'p' pauses until Return; a file plays at
//   options.framesPerSecond and may hold its last frame (holdAtEnd).
// Throws std::runtime_error naming the source when it cannot be opened or
// gives no first frame, when a camera stops delivering, when a frame cannot
// be read, when the given box keeps less than minSide pixels a side inside
// the frame, and when a box cannot be written.
void runWebcam(cv::Ptr<Tracker> tracker, FrameSource& source, const LiveRunOptions& options);
