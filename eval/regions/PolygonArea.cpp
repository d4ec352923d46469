#include "eval/regions/PolygonArea.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Corners = std::vector<cv::Point2d>;

double cross(const cv::Point2d& a, const cv::Point2d& b) { return a.x * b.y - a.y * b.x; }

// Shoelace area, positive for corners in the positive turning order; taken
// about the first corner, which keeps the products small.
double signedArea(const Corners& p)
{
    double twice = 0;
    for (size_t i = 1; i + 1 < p.size(); ++i) twice += cross(p[i] - p[0], p[i + 1] - p[0]);
    return twice / 2;
}

// A convex part of a region, its corners in the positive order, and whether
// it adds its area to the region (+1) or takes it away (-1).
struct Piece {
    Corners corners;
    double sign;
};

void addPiece(Corners corners, double sign, std::vector<Piece>& pieces)
{
    const double area = signedArea(corners);
    if (area == 0 || !std::isfinite(area)) return;  // no area, or a coordinate not finite
    if (area < 0) {
        std::reverse(corners.begin(), corners.end());
        sign = -sign;
    }
    pieces.push_back({std::move(corners), sign});
}

// The corners of subject inside the convex window (Sutherland-Hodgman).
Corners clip(const Corners& subject, const Corners& window)
{
    Corners out = subject, in;
    for (size_t i = 0, n = window.size(); i < n && !out.empty(); ++i) {
        const cv::Point2d origin = window[i], edge = window[(i + 1) % n] - origin;
        in.swap(out);
        out.clear();
        for (size_t j = 0, m = in.size(); j < m; ++j) {
            const cv::Point2d s = in[j], e = in[(j + 1) % m];
            const double ds = cross(edge, s - origin), de = cross(edge, e - origin);
            if (ds >= 0) out.push_back(s);
            if ((ds >= 0) != (de >= 0)) out.push_back(s + (e - s) * (ds / (ds - de)));
        }
    }
    return out;
}

Corners cornersOf(const cv::Rect2d& b)
{
    return {{b.x, b.y}, {b.x + b.width, b.y}, {b.x + b.width, b.y + b.height}, {b.x, b.y + b.height}};
}

// The region as signed convex pieces whose sum is its indicator: a box as
// itself, a polygon as the fan of triangles from its first corner, oriented
// by the polygon's own turning order. Cut to bounds when given.
std::vector<Piece> piecesOf(const Region& region, cv::Size bounds)
{
    std::vector<Piece> pieces;
    if (!region.isPolygon()) {
        const cv::Rect2d& b = region.box;
        if (b.width > 0 && b.height > 0) addPiece(cornersOf(b), 1, pieces);
    } else if (region.polygon.size() >= 3) {
        const Corners& p = region.polygon;
        const double orientation = signedArea(p) < 0 ? -1 : 1;
        for (size_t i = 1; i + 1 < p.size(); ++i) addPiece({p[0], p[i], p[i + 1]}, orientation, pieces);
    }
    if (bounds.empty()) return pieces;
    const Corners window = cornersOf(cv::Rect2d(0, 0, bounds.width, bounds.height));
    std::vector<Piece> cut;
    for (const Piece& piece : pieces) addPiece(clip(piece.corners, window), piece.sign, cut);
    return cut;
}

}  // namespace

double regionArea(const Region& region, cv::Size bounds)
{
    double area = 0;
    for (const Piece& piece : piecesOf(region, bounds)) area += piece.sign * signedArea(piece.corners);
    return area;
}

double intersectionArea(const Region& a, const Region& b, cv::Size bounds)
{
    const std::vector<Piece> pa = piecesOf(a, bounds), pb = piecesOf(b, bounds);
    double area = 0;
    for (const Piece& p : pa)
        for (const Piece& q : pb) area += p.sign * q.sign * signedArea(clip(p.corners, q.corners));
    return area;
}
