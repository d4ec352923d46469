#pragma once
// Pictures that let a user see what happened in an experiment: the overlap of
// every frame over time, and frames with the ground truth and the tracker's
// box drawn on them. Plain OpenCV drawing, written as PNG / JPEG files.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Experiment.h"

// Overlap (0 to 1) against frame number: the overlap curve, the success
// threshold dashed, initialisations as blue ticks, failures as red lines,
// skipped frames shaded red and frames without ground truth shaded grey.
cv::Mat plotOverlaps(const std::vector<FrameRecord>& frames, const std::string& title,
                     double successThreshold, cv::Size size = cv::Size(900, 300));

// Draws the ground truth (green; the polygon and its bounding box) and the
// tracker's answer (red on a failure, yellow otherwise) onto image, with a
// caption giving the frame number, the code and the overlap.
void drawFrame(cv::Mat& image, int frameNumber, const Annotation& truth, const FrameRecord& frame);

// Writes "<folder>/overlap.png". Empty text on success.
std::string writeOverlapPlot(const std::string& folder, const std::vector<FrameRecord>& frames,
                             const std::string& title, double successThreshold);

// Writes "<folder>/frames/00000001.jpg"... for every frame reached, read from
// the sequence's own images. Empty text on success.
std::string writeAnnotatedFrames(const std::string& folder, const Sequence& sequence,
                                 const std::vector<FrameRecord>& frames);
