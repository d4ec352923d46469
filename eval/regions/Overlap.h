#pragma once
// How a tracker's answer is compared with the ground truth: both are regions
// (a box or a polygon) in the ground truth's own pixel coordinates. The area
// rule divides the exact area of their intersection by that of their union;
// the raster rule counts pixels as VOT's toolkit does.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "eval/regions/PixelOverlap.h"
#include "eval/regions/Region.h"

// The one-line statement of the comparison rule that reports print.
extern const char* const kComparisonRule;
// The same for --overlap raster.
extern const char* const kRasterComparisonRule;

// Intersection over union of the two rectangles [x, x+width) x [y, y+height);
// 0 when either has no area or is not finite.
double overlap(const cv::Rect2d& a, const cv::Rect2d& b);

// Exact area of the intersection over that of the union, both regions first
// cut to [0, width] x [0, height] when bounds is not empty; 0 when the union
// has no area. A box without positive sides has no area.
double areaOverlap(const Region& a, const Region& b, cv::Size bounds = cv::Size());

// The comparison an experiment uses: the area or the pixel overlap, within
// the image when it is set. The no-reset experiment compares areas without
// bounds; the reset experiment and the pixel overlap cut to the image.
struct OverlapRule {
    bool raster = false;
    cv::Size image;  // the regions are cut to it; empty: not cut

    double operator()(const Region& truth, const Region& answer) const;
};
