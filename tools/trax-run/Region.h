#pragma once
// A region of an image as ground truth and trackers give it: an axis-aligned
// box, or a polygon of three or more corners.

#include <vector>

#include <opencv2/core.hpp>

struct Region {
    cv::Rect2d box;                    // the box; for a polygon, its axis-aligned extent
    std::vector<cv::Point2d> polygon;  // the corners in order; empty for a box

    Region() = default;
    Region(const cv::Rect2d& box) : box(box) {}  // a box is a region
    Region(const cv::Rect2d& box, std::vector<cv::Point2d> polygon)
        : box(box), polygon(std::move(polygon))
    {
    }

    bool isPolygon() const { return !polygon.empty(); }
};
