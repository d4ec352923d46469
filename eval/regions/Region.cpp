/*
 * Tells usable boxes from absent ones, with NaN in all four numbers as the mark for "no box", and
 * finds the extent of a list of points.
 */
#include "eval/regions/Region.h"

#include <algorithm>
#include <cmath>
#include <limits>

cv::Rect2d noBox()
{
    // isFinite() and hasArea() both reject NaN, so an absent box needs no separate flag.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return cv::Rect2d(nan, nan, nan, nan);
}

bool isFinite(const cv::Rect2d& box)
{
    return std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) && std::isfinite(box.height);
}

bool hasArea(const cv::Rect2d& box) { return isFinite(box) && box.width > 0 && box.height > 0; }

cv::Rect2d boundingBox(const std::vector<cv::Point2d>& points)
{
    if (points.empty()) return noBox();
    // Starting from the first point, not from 0, keeps the extent right when all coordinates are
    // negative.
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const cv::Point2d& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return cv::Rect2d(x0, y0, x1 - x0, y1 - y0);
}
