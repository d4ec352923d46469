#pragma once
// How a tracker's answer is compared with the ground truth: both are taken as
// axis-aligned rectangles in the same (the ground truth's own) pixel
// coordinates, and the overlap is their intersection over union.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

// The one-line statement of the comparison rule that reports print.
extern const char* const kComparisonRule;
// The same for --overlap raster.
extern const char* const kRasterComparisonRule;

// A box that stands for "no box": the tracker gave none, or nothing usable.
cv::Rect2d noBox();

// True for a box with finite coordinates and a positive width and height.
bool hasArea(const cv::Rect2d& box);

// Intersection over union of the two rectangles [x, x+width) x [y, y+height);
// 0 when either has no area or is not finite.
double overlap(const cv::Rect2d& a, const cv::Rect2d& b);

// VOT's pixel overlap: both boxes rounded (as float32, half to even) to the
// whole pixels x ... x+width-1, y ... y+height-1, cut to the image, compared by
// pixel counts; 0 when neither keeps a pixel.
double rasterOverlap(const cv::Rect2d& truth, const cv::Rect2d& box, cv::Size image);

// The comparison an experiment uses: overlap(), or rasterOverlap() within
// the sequence's image size.
struct OverlapRule {
    bool raster = false;
    cv::Size image;  // needed for raster

    double operator()(const cv::Rect2d& truth, const cv::Rect2d& box) const;
};

// Axis-aligned extent (min/max of the coordinates) of a polygon; noBox() for
// an empty list.
cv::Rect2d boundingBox(const std::vector<cv::Point2d>& points);
