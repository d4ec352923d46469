#pragma once
// How a tracker's answer is compared with the ground truth: both are taken as
// axis-aligned rectangles in the same (the ground truth's own) pixel
// coordinates, and the overlap is their intersection over union.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

// The one-line statement of the comparison rule that reports print.
extern const char* const kComparisonRule;

// A box that stands for "no box": the tracker gave none, or nothing usable.
cv::Rect2d noBox();

// True for a box with finite coordinates and a positive width and height.
bool hasArea(const cv::Rect2d& box);

// Intersection over union of the two rectangles [x, x+width) x [y, y+height);
// 0 when either has no area or is not finite.
double overlap(const cv::Rect2d& a, const cv::Rect2d& b);

// Axis-aligned extent (min/max of the coordinates) of a polygon; noBox() for
// an empty list.
cv::Rect2d boundingBox(const std::vector<cv::Point2d>& points);
