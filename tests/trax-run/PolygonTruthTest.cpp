// Rotated ground truth scored as polygons: fenwix run by trax-run on real
// sequences with polygon ground truth, each frame's overlap as trax-run reads
// it back from the result files against an independent computation of the
// same rule: the exact area by the boundary integral (Green's theorem) of the
// intersection, and VOT's pixel overlap on full pixel masks.

#include <algorithm>
#include <cmath>

#include "Fixtures.h"
#include "eval/regions/Overlap.h"
#include "eval/sequences/Sequence.h"
#include "eval/store/ResultFiles.h"

namespace fs = std::filesystem;

namespace {

using Corners = std::vector<cv::Point2d>;

// Twice the signed area of the triangle of a, b and the origin; the sign tells the turn from a to
// b.
double cross(const cv::Point2d& a, const cv::Point2d& b) { return a.x * b.y - a.y * b.x; }

// Gives the corners the order in which the signed area is positive. The edge integral below
// depends on it: a polygon running the other way would subtract its area, and the test for shared
// edges compares directions. The square (0,0), (1,0), (1,1), (0,1) sums to 2, twice its area, and
// stays as it is.
Corners positive(Corners p)
{
    double twice = 0;
    for (size_t i = 0; i < p.size(); ++i) twice += cross(p[i], p[(i + 1) % p.size()]);
    if (twice < 0) std::reverse(p.begin(), p.end());
    return p;
}

Corners cornersOf(const Region& r)
{
    if (r.isPolygon()) return positive(r.polygon);
    const cv::Rect2d& b = r.box;
    return positive({{b.x, b.y}, {b.x + b.width, b.y}, {b.x + b.width, b.y + b.height}, {b.x, b.y + b.height}});
}

// Distance from an edge, in pixels, below which a point counts as lying on it.
const double kEps = 1e-9;

// Where q lies against polygon p: 1 inside, 0 on an edge (edge index in
// `edge`), -1 outside.
int where(const cv::Point2d& q, const Corners& p, size_t& edge)
{
    bool inside = false;
    for (size_t i = 0, n = p.size(); i < n; ++i) {
        const cv::Point2d a = p[i], b = p[(i + 1) % n];
        const cv::Point2d ab = b - a, aq = q - a;
        const double length = std::sqrt(ab.dot(ab));
        // The cross product divided by the length is the distance from the edge's line, and the
        // dot product places q between the two ends. Edges of length zero, from repeated corners,
        // are skipped before the division.
        if (length > 0 && std::abs(cross(ab, aq)) / length < kEps && aq.dot(ab) >= -kEps &&
            aq.dot(ab) <= ab.dot(ab) + kEps) {
            edge = i;
            return 0;
        }
        // Even-odd rule with a ray toward larger x. Comparing one end's side with the other's
        // counts a corner on the ray once, and a level edge fails the test, so the division by b.y
        // - a.y never meets zero.
        if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) / (b.y - a.y) * (b.x - a.x)) inside = !inside;
    }
    return inside ? 1 : -1;
}

// Twice the area of the intersection of all the polygons (each in positive
// order): the integral of x dy - y dx over the parts of every edge that lie
// inside all the other polygons. An edge shared by two polygons in the same
// direction counts once, for the first of them.
double intersectionArea(const std::vector<Corners>& polygons)
{
    double twice = 0;
    for (size_t k = 0; k < polygons.size(); ++k) {
        const Corners& pk = polygons[k];
        for (size_t i = 0; i < pk.size(); ++i) {
            const cv::Point2d a = pk[i], b = pk[(i + 1) % pk.size()], d = b - a;
            // Positions along the edge as fractions, 0 at a and 1 at b. Every place where another
            // polygon's boundary meets the edge is added, so that between two neighbouring cuts
            // the edge does not change sides.
            std::vector<double> cuts = {0, 1};
            for (size_t m = 0; m < polygons.size(); ++m) {
                if (m == k) continue;
                const Corners& pm = polygons[m];
                for (size_t j = 0; j < pm.size(); ++j) {
                    const cv::Point2d c = pm[j], e = pm[(j + 1) % pm.size()] - c;
                    const double denominator = cross(d, e);
                    if (std::abs(denominator) > 1e-12) {
                        // Solves a + t * d = c + u * e. Crossing both sides with e removes u and
                        // gives t, crossing with d gives u; the crossing is real if u lies within
                        // the other edge.
                        const double t = cross(c - a, e) / denominator, u = cross(c - a, d) / denominator;
                        if (t > 0 && t < 1 && u >= 0 && u <= 1) cuts.push_back(t);
                    } else {  // parallel: the other edge's ends cut this one
                        for (const cv::Point2d& end : {c, c + e})
                            if (d.dot(d) > 0) cuts.push_back((end - a).dot(d) / d.dot(d));
                    }
                }
            }
            std::sort(cuts.begin(), cuts.end());
            for (size_t s = 0; s + 1 < cuts.size(); ++s) {
                // Cuts from parallel edges may lie outside 0 to 1, so the piece is clamped to the
                // edge. With cuts -0.5, 0, 0.4, 1 the first piece shrinks to nothing and is
                // skipped, and 0 to 0.4 and 0.4 to 1 remain.
                const double t0 = std::max(0.0, cuts[s]), t1 = std::min(1.0, cuts[s + 1]);
                if (t1 - t0 < 1e-12) continue;
                // One point can speak for the whole piece because no boundary crosses it between
                // the cuts; the middle is farthest from the doubtful ends.
                const cv::Point2d mid = a + d * ((t0 + t1) / 2);
                bool counts = true;
                for (size_t m = 0; m < polygons.size() && counts; ++m) {
                    if (m == k) continue;
                    size_t edge = 0;
                    const int side = where(mid, polygons[m], edge);
                    if (side == 0) {
                        const cv::Point2d e = polygons[m][(edge + 1) % polygons[m].size()] - polygons[m][edge];
                        // A shared edge counts for the polygon with the lower index. With opposite
                        // directions the polygons lie on different sides of it and only touch, so
                        // it adds nothing.
                        counts = m > k && d.dot(e) > 0;
                    } else {
                        counts = side > 0;
                    }
                }
                // For a straight piece the integral of x dy - y dx is exactly the cross product of
                // its two ends.
                if (counts) twice += cross(a + d * t0, a + d * t1);
            }
        }
    }
    return twice / 2;
}

double greenOverlap(const Region& truth, const Region& answer, cv::Size image)
{
    // Has to come before the corners are built, since a point or a flat box gives no usable
    // polygon.
    if (!answer.isPolygon() && !hasArea(answer.box)) return 0;
    // Each list holds the region and, if an image size is given, the image's rectangle, so
    // clipping is just one more polygon in the intersection. An empty size means no clipping.
    std::vector<Corners> a = {cornersOf(truth)}, b = {cornersOf(answer)};
    if (!image.empty())
        for (auto* list : {&a, &b}) list->push_back(cornersOf(cv::Rect2d(0, 0, image.width, image.height)));
    std::vector<Corners> both = {a[0], b[0]};
    if (!image.empty()) both.push_back(a[1]);
    const double shared = intersectionArea(both);
    // The union follows from the clipped areas: two 10 by 10 boxes shifted by 5 share 50 and unite
    // to 100 + 100 - 50 = 150, an overlap of 1/3.
    const double united = intersectionArea(a) + intersectionArea(b) - shared;
    return united > 0 ? shared / united : 0;
}

// VOT's pixel overlap within the image, on two full masks of the image.
cv::Mat pixelMask(const Region& r, cv::Size image, const cv::Rect& grid)
{
    cv::Mat mask(image, CV_8U, cv::Scalar(0));
    // Narrowing to float first matters near halves: 2.50000000001 becomes 2.5, which goes to the
    // even 2, whereas the double would round to 3.
    auto round = [](double v) { return std::nearbyint(double(float(v))); };
    if (!r.isPolygon()) {
        const int x = int(round(r.box.x)), y = int(round(r.box.y));
        const int w = int(round(r.box.width)), h = int(round(r.box.height));
        for (int row = std::max(y, grid.y); row <= std::min(y + h - 1, grid.br().y - 1); ++row)
            for (int col = std::max(x, grid.x); col <= std::min(x + w - 1, grid.br().x - 1); ++col)
                mask.at<uchar>(row, col) = 1;
        return mask;
    }
    Corners v;
    for (const cv::Point2d& p : r.polygon) v.emplace_back(round(p.x) - grid.x, round(p.y) - grid.y);
    for (int row = 0; row < grid.height; ++row) {
        std::vector<long> c;
        // Columns where the polygon's edges meet this row. Both ends of an edge are included, so a
        // corner is entered by each of its two edges, and the fraction of a crossing is cut off.
        for (size_t i = 0; i < v.size(); ++i) {
            const cv::Point2d q = v[i], p = v[(i + v.size() - 1) % v.size()];
            if (row < std::min(q.y, p.y) || row > std::max(q.y, p.y)) continue;
            c.push_back(long(q.y == p.y ? q.x : q.x + ((row - q.y) / (p.y - q.y)) * (p.x - q.x)));
        }
        std::sort(c.begin(), c.end());
        for (size_t k = 0; k + 1 < c.size();) {
            if (c[k] >= grid.width) break;
            // Drops one of two equal crossings as long as more follow: 3, 3, 8 fills columns 3 to
            // 8. A lone pair 3, 3, the tip of a polygon, still fills column 3.
            if (c[k] == c[k + 1] && k + 2 < c.size()) {
                ++k;
                continue;
            }
            // Both ends are filled. The polygon may reach beyond the grid, so the columns are
            // clamped before the grid's offset is added back.
            for (long col = std::max(c[k], 0L); col <= std::min(c[k + 1], long(grid.width) - 1); ++col)
                mask.at<uchar>(grid.y + row, grid.x + int(col)) = 1;
            k += 2;
        }
    }
    return mask;
}

double maskOverlap(const Region& truth, const Region& answer, cv::Size image)
{
    auto bounds = [](const Region& r) {
        if (!r.isPolygon()) {
            const double x = std::nearbyint(float(r.box.x)), y = std::nearbyint(float(r.box.y));
            // One less than the size, so that the right and bottom edges name the last pixel
            // covered: x = 10 with width 5 ends at 14. Polygon corners are pixels already and need
            // no such step.
            return cv::Rect2d(x, y, std::nearbyint(float(r.box.width)) - 1, std::nearbyint(float(r.box.height)) - 1);
        }
        Corners v;
        for (const cv::Point2d& p : r.polygon) v.emplace_back(std::nearbyint(float(p.x)), std::nearbyint(float(p.y)));
        return boundingBox(v);
    };
    const cv::Rect2d a = bounds(truth), b = bounds(answer);  // (left, top, right - left, bottom - top)
    // The grid spans both regions together, cut to the image. Its limits are inclusive, hence the
    // + 1 where the sizes are made.
    const double left = std::max(0.0, std::min(a.x, b.x)), top = std::max(0.0, std::min(a.y, b.y));
    const double right = std::min(image.width - 1.0, std::max(a.br().x, b.br().x));
    const double bottom = std::min(image.height - 1.0, std::max(a.br().y, b.br().y));
    if (right <= left || bottom <= top) return 0;
    const cv::Rect grid(int(left), int(top), int(right - left) + 1, int(bottom - top) + 1);
    const cv::Mat ma = pixelMask(truth, image, grid), mb = pixelMask(answer, image, grid);
    const double shared = cv::countNonZero(ma & mb), either = cv::countNonZero(ma | mb);
    return either > 0 ? shared / either : 0;
}

}  // namespace

TEST(PolygonTruth, OverlapsEqualAnIndependentComputationOnEveryFrame)
{
#ifndef SHARED_DATA_DIR
    GTEST_SKIP() << "no shared data folder configured";
#else
    const fs::path data = SHARED_DATA_DIR;
    // Missing data skips the test instead of failing it, since the sequences do not come with the
    // test itself.
    if (!fs::is_directory(data / "bag") || !fs::is_directory(data / "ball1")) GTEST_SKIP() << data << " is absent";
    TempFolder tmp;
    for (const bool raster : {false, true}) {
        const std::string out = tmp / (raster ? "raster" : "area");
        const Outcome r = runTraxRun(tmp, "--no-progress -j 2 -o " + out + (raster ? " --overlap raster" : "") +
                                              " " + (data / "bag").string() + " " + (data / "ball1").string() +
                                              " -- " + FENWIX_PROGRAM);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (const char* name : {"bag", "ball1"}) {
            Sequence sequence;
            ASSERT_EQ(loadSequence((data / name).string(), sequence), "");
            // Needed before the overlap rule and the cut are formed, as both use the sequence and
            // the cut takes its image size.
            ASSERT_EQ(readImageSize(sequence), "");
            ExperimentSettings settings;
            settings.rasterOverlap = raster;
            for (const ExperimentKind kind : {ExperimentKind::NoReset, ExperimentKind::Reset}) {
                std::vector<FrameRecord> frames;
                const std::string file = (fs::path(out) / experimentName(kind) / name / (std::string(name) + "_001.txt")).string();
                // The stored file is scored under the same rule as the run, chosen by overlap
                // setting, sequence and experiment.
                ASSERT_EQ(readResultFile(file, sequence.truth, frames, overlapRuleOf(settings, sequence, kind)), "");
                // Pixel overlaps are always taken within the image, exact areas only in the reset
                // experiment; the empty size leaves the no-reset areas unclipped.
                const cv::Size cut = raster || kind == ExperimentKind::Reset ? sequence.imageSize : cv::Size();
                int compared = 0;
                for (size_t t = 0; t < frames.size(); ++t) {
                    if (frames[t].code != FrameCode::Tracked || !sequence.truth[t].present) continue;
                    const double expected = raster ? maskOverlap(sequence.truth[t], frames[t], cut)
                                                   : greenOverlap(sequence.truth[t], frames[t], cut);
                    EXPECT_NEAR(frames[t].overlap, expected, 1e-9)
                        << name << " " << experimentName(kind) << " frame " << t + 1;
                    // In this experiment an overlap of zero is a failure and has its own code, so
                    // a tracked frame must overlap the truth by the independent computation too.
                    if (kind == ExperimentKind::Reset) {
                        EXPECT_GT(expected, 0) << "a tracked frame is no failure";
                    }
                    ++compared;
                }
                // Guards against a loop that skipped nearly everything and so passed without
                // comparing.
                EXPECT_GT(compared, 50) << name << " " << experimentName(kind);
            }
        }
    }
#endif
}
