#include "eval/regions/PixelOverlap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int64_t, int64_t>;  // first and last column, both included

// Far beyond any image, and small enough for whole numbers in a double.
constexpr double kFarAway = 1e15;

// A number as the toolkit keeps it: float32, then rounded half to even.
double rounded(double v) { return std::nearbyint(double(float(v))); }

// A pixel position from whole numbers; the far away kept far away.
int64_t pixel(double v) { return int64_t(std::min(std::max(v, -kFarAway), kFarAway)); }

bool allFinite(const Region& r)
{
    if (!r.isPolygon()) return isFinite(r.box);
    return std::all_of(r.polygon.begin(), r.polygon.end(),
                       [](const cv::Point2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// A region in whole pixels. A special region (no position) covers nothing,
// yet its bounds (0, 0, 0, 0) still enter the joint box.
struct PixelRegion {
    enum Kind { Special, Box, Polygon } kind = Special;
    int64_t left = 0, top = 0, right = 0, bottom = 0;  // bounds, both ends included
    std::vector<cv::Point2d> corners;                  // a polygon's rounded corners

    explicit PixelRegion(const Region& r)
    {
        if (!allFinite(r) || (r.isPolygon() && r.polygon.size() < 3)) return;
        if (!r.isPolygon()) {
            kind = Box;
            const double x = rounded(r.box.x), y = rounded(r.box.y);
            left = pixel(x);
            top = pixel(y);
            right = pixel(x + rounded(r.box.width) - 1);
            bottom = pixel(y + rounded(r.box.height) - 1);
            return;
        }
        kind = Polygon;
        for (const cv::Point2d& p : r.polygon)
            corners.emplace_back(double(pixel(rounded(p.x))), double(pixel(rounded(p.y))));
        left = right = int64_t(corners[0].x);
        top = bottom = int64_t(corners[0].y);
        for (const cv::Point2d& p : corners) {
            left = std::min(left, int64_t(p.x));
            right = std::max(right, int64_t(p.x));
            top = std::min(top, int64_t(p.y));
            bottom = std::max(bottom, int64_t(p.y));
        }
    }
};

// The grid both regions are counted on, in image pixels, ends included.
struct Grid {
    int64_t left, top, right, bottom;
    int64_t columns() const { return right - left + 1; }
    int64_t rows() const { return bottom - top + 1; }
};

// The spans a polygon fills on one grid row, in grid columns. corners are
// relative to the grid; crossings is scratch space.
void polygonRow(const std::vector<cv::Point2d>& corners, double row, int64_t columns,
                std::vector<int64_t>& crossings, std::vector<Span>& spans)
{
    crossings.clear();
    const size_t n = corners.size();
    for (size_t i = 0; i < n; ++i) {
        const cv::Point2d& v = corners[i];
        const cv::Point2d& p = corners[(i + n - 1) % n];  // its predecessor
        if (row < std::min(v.y, p.y) || row > std::max(v.y, p.y)) continue;
        // Divide, multiply, add, from v: the order the toolkit computes in.
        const double x = v.y == p.y ? v.x : v.x + ((row - v.y) / (p.y - v.y)) * (p.x - v.x);
        crossings.push_back(static_cast<int64_t>(x));  // toward zero, as the toolkit does
    }
    std::sort(crossings.begin(), crossings.end());
    const size_t m = crossings.size();
    for (size_t k = 0; k + 1 < m;) {
        if (crossings[k] >= columns) break;
        if (crossings[k] == crossings[k + 1] && k + 2 < m) {
            ++k;
            continue;
        }
        if (crossings[k + 1] >= 0)
            spans.emplace_back(std::max<int64_t>(crossings[k], 0), std::min(crossings[k + 1], columns - 1));
        k += 2;
    }
}

// The spans of one region on grid row y (image row grid.top + y), in grid
// columns, sorted and merged.
void rowSpans(const PixelRegion& r, const Grid& grid, int64_t y, const std::vector<cv::Point2d>& relative,
              std::vector<int64_t>& crossings, std::vector<Span>& spans)
{
    spans.clear();
    if (r.kind == PixelRegion::Box) {
        // The toolkit's slice ends at right + min(0, left) of the grid: the
        // box loses columns (rows) when the grid starts below zero, which
        // only an unbounded grid can.
        const int64_t lastColumn = std::min(r.right, grid.right + std::min<int64_t>(0, grid.left));
        const int64_t lastRow = std::min(r.bottom, grid.bottom + std::min<int64_t>(0, grid.top));
        const int64_t row = grid.top + y;
        const int64_t first = std::max(r.left, grid.left);
        if (row >= std::max(r.top, grid.top) && row <= lastRow && first <= lastColumn)
            spans.emplace_back(first - grid.left, lastColumn - grid.left);
        return;
    }
    if (r.kind != PixelRegion::Polygon) return;
    polygonRow(relative, double(y), grid.columns(), crossings, spans);
    size_t out = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        if (out > 0 && spans[i].first <= spans[out - 1].second + 1)
            spans[out - 1].second = std::max(spans[out - 1].second, spans[i].second);
        else
            spans[out++] = spans[i];
    }
    spans.resize(out);
}

int64_t covered(const std::vector<Span>& spans)
{
    int64_t n = 0;
    for (const Span& s : spans) n += s.second - s.first + 1;
    return n;
}

int64_t shared(const std::vector<Span>& a, const std::vector<Span>& b)
{
    int64_t n = 0;
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        const int64_t first = std::max(a[i].first, b[j].first), last = std::min(a[i].second, b[j].second);
        if (first <= last) n += last - first + 1;
        if (a[i].second < b[j].second) ++i;
        else ++j;
    }
    return n;
}

std::vector<cv::Point2d> relativeTo(const PixelRegion& r, const Grid& grid)
{
    std::vector<cv::Point2d> corners = r.corners;
    for (cv::Point2d& p : corners) p -= cv::Point2d(double(grid.left), double(grid.top));
    return corners;
}

}  // namespace

double rasterOverlap(const Region& first, const Region& second, cv::Size bounds)
{
    const PixelRegion a(first), b(second);
    Grid grid{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
    if (grid.right <= grid.left || grid.bottom <= grid.top) return 1;
    if (!bounds.empty()) {
        grid = {std::max<int64_t>(0, grid.left), std::max<int64_t>(0, grid.top),
                std::min<int64_t>(bounds.width - 1, grid.right), std::min<int64_t>(bounds.height - 1, grid.bottom)};
        if (grid.right <= grid.left || grid.bottom <= grid.top) return 0;
    }
    const std::vector<cv::Point2d> ra = relativeTo(a, grid), rb = relativeTo(b, grid);
    std::vector<int64_t> crossings;
    std::vector<Span> sa, sb;
    int64_t both = 0, either = 0;
    for (int64_t y = 0; y < grid.rows(); ++y) {
        rowSpans(a, grid, y, ra, crossings, sa);
        rowSpans(b, grid, y, rb, crossings, sb);
        const int64_t common = shared(sa, sb);
        both += common;
        either += covered(sa) + covered(sb) - common;
    }
    return either > 0 ? double(both) / double(either) : 0.0;
}
