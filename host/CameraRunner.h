#pragma once
// Live host for a tracking method: shows the camera image, lets the operator
// drag the object's box with the mouse in "WebcamInit", then tracks it on
// every camera frame and shows it in "Tracker" with a trail of recent centres.
// The mouse callback gets no context, so it shares process-wide variables.

#include <opencv2/core.hpp>

#include "Tracker.h"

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
