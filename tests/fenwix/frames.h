#pragma once
// Synthetic frames for the Fenwix tests: random texture (so every cell has one
// unmistakable match) moved by known amounts, as a whole or in vertical bands.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "fenwix/Fenwix.h"

// Uniform grey noise, the same for the same seed.
cv::Mat noiseFrame(cv::Size size = cv::Size(640, 480), int seed = 1);

// A vertical band [x0, x1) of the frame whose content moves by `shift`.
struct Band {
    int x0, x1;
    cv::Point shift;
};

// `previous` with the content of every band moved by its shift (the pixels
// that come in are fresh noise); columns outside every band stay.
cv::Mat movedBands(const cv::Mat& previous, const std::vector<Band>& bands, int seed = 99);
cv::Mat moved(const cv::Mat& previous, cv::Point shift, int seed = 99);

// Turns `debug` off and feeds the first frame with `box`; with
// `ownCells` the grid it built is dropped so a test can place its own cells.
void startFenwix(Fenwix& fenwix, const cv::Mat& first, const cv::Rect& box, bool ownCells);

// Adds an inlier cell of the given side at the frame position `tl`.
LocalTracker& addCellAt(Fenwix& fenwix, cv::Point tl, int size = 10, int weight = 0);

// Feeds the next frame; returns what the tracker printed.
std::string trackFrame(Fenwix& fenwix, const cv::Mat& frame, int logLevel = 2);

// Number of pixels of exactly this colour.
int countColour(const cv::Mat& image, const cv::Vec3b& colour);
