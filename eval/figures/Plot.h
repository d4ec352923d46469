#pragma once
// Pictures that let a user see what happened in an experiment: the overlap of
// every frame over time (a figure, drawn by the plotting script), and frames
// with the ground truth and the tracker's box drawn on them (OpenCV drawing,
// written as JPEG files).

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "eval/experiments/Experiment.h"
#include "eval/figures/Figure.h"

// Overlap (0 to 1) against frame number (from 1): the overlap curve, broken
// where a frame is not scored, the success threshold dashed, initialisations
// as ticks, failures as lines, skipped frames and frames without ground
// truth shaded, each run of frames as one range.
Figure overlapFigure(const std::vector<FrameRecord>& frames, const std::string& title, double successThreshold);

// Draws the ground truth (green; the polygon and its bounding box) and the
// tracker's answer (red on a failure, yellow otherwise) onto image, with a
// caption giving the frame number, the code and the overlap.
void drawFrame(cv::Mat& image, int frameNumber, const Annotation& truth, const FrameRecord& frame);

// Writes the data of "<folder>/overlap.pdf" and ".png", "<folder>/overlap.json",
// for the run to draw with the others. Empty text on success.
std::string writeOverlapData(const std::string& folder, const std::vector<FrameRecord>& frames,
                             const std::string& title, double successThreshold);

// Writes "<folder>/frames/00000001.jpg"... for every frame reached, read from
// the sequence's own images. Empty text on success.
std::string writeAnnotatedFrames(const std::string& folder, const Sequence& sequence,
                                 const std::vector<FrameRecord>& frames);
