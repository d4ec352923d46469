/*
 * Measures how far two regions agree as their shared part over their union, by exact area or by
 * counting pixels, with OverlapRule picking the way for each call. Two boxes are solved directly
 * by overlap(); a polygon on either side sends areaOverlap() to the signed pieces of PolygonArea.
 * The two texts only describe these rules, so a change to the arithmetic has to be made in them
 * too.
 */
#include "eval/regions/Overlap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "eval/regions/PolygonArea.h"

const char* const kComparisonRule =
    "regions compared by area: the tracker's box (or polygon) against the ground-truth region, "
    "a polygon as a polygon, in the ground truth's own pixel coordinates; overlap = exact area "
    "of the intersection over that of the union, in the reset experiment both first cut to the "
    "image; centre error between the centres of their bounding boxes";

const char* const kRasterComparisonRule =
    "regions compared as VOT's pixel overlap: coordinates rounded (float32, half to even), a box "
    "filled as whole pixels, a polygon by VOT's scan line, both cut to the image; overlap = "
    "shared pixels over pixels covered by either; centre error between the centres of their "
    "bounding boxes";

double overlap(const cv::Rect2d& a, const cv::Rect2d& b)
{
    // A comparison with NaN is false, so the w <= 0 test below could not be relied on to stop one.
    if (!hasArea(a) || !hasArea(b)) return 0;
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    if (w <= 0 || h <= 0) return 0;
    const double intersection = w * h;
    // Two 10 x 10 boxes shifted by 5 along x share 50, so the union is 150 and the result 1/3.
    const double united = a.width * a.height + b.width * b.height - intersection;
    return united > 0 ? std::min(1.0, intersection / united) : 0;
}

double areaOverlap(const Region& a, const Region& b, cv::Size bounds)
{
    if (!a.isPolygon() && !b.isPolygon()) {
        if (bounds.empty()) return overlap(a.box, b.box);
        if (!hasArea(a.box) || !hasArea(b.box)) return 0;
        const cv::Rect2d image(0, 0, bounds.width, bounds.height);
        return overlap(a.box & image, b.box & image);
    }
    const double intersection = intersectionArea(a, b, bounds);
    const double united = regionArea(a, bounds) + regionArea(b, bounds) - intersection;
    // Summing signed pieces can round slightly below 0 or above 1, hence both limits.
    return united > 0 ? std::min(1.0, std::max(0.0, intersection / united)) : 0;
}

double OverlapRule::operator()(const Region& truth, const Region& answer) const
{
    return raster ? rasterOverlap(truth, answer, image) : areaOverlap(truth, answer, image);
}
