#pragma once
// A region of an image as ground truth and trackers give it: an axis-aligned
// box, or a polygon of three or more corners; and the few facts of a box that
// every part of the evaluation asks (no box, finite, with area, a polygon's extent).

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

// A box that stands for "no box": the tracker gave none, or nothing usable.
cv::Rect2d noBox();

// True for a box whose four numbers are finite (whatever its size).
bool isFinite(const cv::Rect2d& box);

// True for a box with finite coordinates and a positive width and height.
bool hasArea(const cv::Rect2d& box);

// Axis-aligned extent (min/max of the coordinates) of a polygon; noBox() for
// an empty list.
cv::Rect2d boundingBox(const std::vector<cv::Point2d>& points);
