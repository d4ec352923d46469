/*
 * Scores how well two boxes agree, from 0 for no shared area to 1 for a full match. OverlapRule
 * chooses between the continuous area ratio and a ratio of whole pixels cut to the image. Missing
 * answers travel as NaN boxes, which hasArea rejects, so both measures give them 0 without a
 * special case.
 */
#include "Overlap.h"

#include <algorithm>
#include <cmath>
#include <limits>

const char* const kComparisonRule =
    "boxes compared as axis-aligned rectangles: the bounding box of the ground-truth region "
    "against the tracker's box (a polygon answer by its bounding box), both in the ground "
    "truth's own pixel coordinates; overlap = intersection over union";

const char* const kRasterComparisonRule =
    "boxes compared as VOT's pixel overlap: the bounding box of the ground-truth region and the "
    "tracker's box rounded (half to even) to whole pixels and cut to the image; overlap = shared "
    "pixels over pixels covered by either";

// NaN never compares equal, not even to itself, so recognise this box with hasArea and not with
// ==.
cv::Rect2d noBox()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return cv::Rect2d(nan, nan, nan, nan);
}

bool hasArea(const cv::Rect2d& box)
{
    return std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) &&
           std::isfinite(box.height) && box.width > 0 && box.height > 0;
}

// Example: 10x10 boxes at (0,0) and (5,0) share 5 x 10 = 50 of 100 + 100 - 50 = 150, giving 1/3.
double overlap(const cv::Rect2d& a, const cv::Rect2d& b)
{
    if (!hasArea(a) || !hasArea(b)) return 0;
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    if (w <= 0 || h <= 0) return 0;
    const double intersection = w * h;
    const double united = a.width * a.height + b.width * b.height - intersection;
    // Rounding in x + width - x can push the ratio of near-identical boxes slightly above 1, hence
    // the cap.
    return united > 0 ? std::min(1.0, intersection / united) : 0;
}

namespace {

int roundAsVot(double v)
{
    // Narrowing to float comes before the rounding and can create a tie: 2.5000000001 becomes
    // 2.5f, which goes to the even 2.
    const float f = float(v);
    return std::isfinite(f) ? int(std::nearbyint(f)) : 0;
}

// The whole pixels a box covers, within the image.
cv::Rect pixelsOf(const cv::Rect2d& box, cv::Size image)
{
    if (!hasArea(box)) return cv::Rect();
    // Position and size are rounded separately, not the right and bottom edges: x 0.5 with width
    // 1.5 becomes x 0 with width 2.
    const cv::Rect pixels(roundAsVot(box.x), roundAsVot(box.y), roundAsVot(box.width),
                          roundAsVot(box.height));
    // A thin box can vanish here: a width of 0.4 rounds to 0.
    if (pixels.width <= 0 || pixels.height <= 0) return cv::Rect();
    return pixels & cv::Rect(cv::Point(0, 0), image);
}

}  // namespace

// Parts outside the image count in neither area. Example: a 10x10 truth at (-5,0) is cut to 50
// pixels, so against a 10x10 box at (0,0) the result is 50 / 100 = 0.5, where overlap gives 1/3.
double rasterOverlap(const cv::Rect2d& truth, const cv::Rect2d& box, cv::Size image)
{
    const cv::Rect a = pixelsOf(truth, image), b = pixelsOf(box, image);
    const double intersection = double((a & b).area());
    const double united = double(a.area()) + double(b.area()) - intersection;
    return united > 0 ? intersection / united : 0;
}

double OverlapRule::operator()(const cv::Rect2d& truth, const cv::Rect2d& box) const
{
    if (!raster) return overlap(truth, box);
    // Only the pixel measure needs the image size; an unset one would cut every box to nothing and
    // score 0 throughout.
    CV_Assert(image.width > 0 && image.height > 0);
    return rasterOverlap(truth, box, image);
}

// No points give noBox(). A single point, or points on one horizontal or vertical line, give a box
// without area, which overlaps nothing.
cv::Rect2d boundingBox(const std::vector<cv::Point2d>& points)
{
    if (points.empty()) return noBox();
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const cv::Point2d& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return cv::Rect2d(x0, y0, x1 - x0, y1 - y0);
}
