/*
 * Paints the 8-bit BGR images for objects, backgrounds and an occluder, taking its random choices
 * from the caller's cv::RNG. Most textures start from a flat or shaded float base and add
 * cloudNoise through toBgr; texturedObject instead piles up solid shapes from drawShape and adds
 * grain, and texturedBackground draws patches and strokes over its clouds. Each draw advances the
 * shared generator, so adding, removing or reordering one changes whatever is drawn later from the
 * same generator.
 */
#include "Textures.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

// The upper bound of cv::RNG::uniform is exclusive for integers, so the default range gives 0 to
// 255.
cv::Scalar randomColour(cv::RNG& rng, int lo = 0, int hi = 256)
{
    return cv::Scalar(rng.uniform(lo, hi), rng.uniform(lo, hi), rng.uniform(lo, hi));
}

// Sum of smooth random fields, from cells of cellSize pixels down by halves,
// each octave at half the amplitude of the one before; CV_32FC3 in about [-1, 1].
cv::Mat cloudNoise(cv::Size size, int cellSize, int octaves, cv::RNG& rng)
{
    cv::Mat sum(size, CV_32FC3, cv::Scalar::all(0));
    cv::Mat coarse, fine;
    float amplitude = 1.0f, total = 0.0f;
    // At least one octave must run, because total divides the sum at the end. Cells of 16 pixels
    // with 3 octaves give 16, 8 and 4; the loop ends early once a cell would be under 2 pixels.
    for (int o = 0; o < octaves && cellSize >= 2; ++o, cellSize /= 2, amplitude *= 0.5f) {
        // The extra cells leave a margin round the crop below, away from the border of the cubic
        // interpolation. A width of 100 with cells of 64 gives 100 / 64 + 3 = 4 columns, enlarged
        // to 256 pixels, of which 64 to 163 are used.
        coarse.create(size.height / cellSize + 3, size.width / cellSize + 3, CV_32FC3);
        rng.fill(coarse, cv::RNG::UNIFORM, cv::Scalar::all(-1), cv::Scalar::all(1));
        cv::resize(coarse, fine, cv::Size(coarse.cols * cellSize, coarse.rows * cellSize), 0, 0,
                   cv::INTER_CUBIC);
        sum += amplitude * fine(cv::Rect(cellSize, cellSize, size.width, size.height));
        total += amplitude;
    }
    return sum / total * 1.6f;  // the average of uniform fields is narrower than [-1, 1]
}

// Adds noise, scaled per channel, to the base in float, so that negative noise survives until the
// sum. The final conversion rounds and saturates: 80 - 90 becomes 0. The base may be 8-bit or
// float, since cv::add is told its output type.
cv::Mat toBgr(const cv::Mat& base, const cv::Mat& noise, cv::Scalar amplitude)
{
    cv::Mat scaled;
    cv::multiply(noise, amplitude, scaled);
    cv::Mat out;
    cv::add(base, scaled, out, cv::noArray(), CV_32FC3);
    out.convertTo(out, CV_8UC3);
    return out;
}

void drawShape(cv::Mat& image, cv::Point2f centre, float radius, cv::RNG& rng)
{
    const cv::Scalar colour = randomColour(rng);
    // Two of the four cases share the polygon branch, so polygons come up about half the time,
    // rectangles and discs a quarter each.
    switch (rng.uniform(0, 4)) {
    case 0: {  // rectangle with a random aspect
        const float rx = radius * rng.uniform(0.4f, 1.0f), ry = radius * rng.uniform(0.4f, 1.0f);
        cv::rectangle(image, cv::Point(cvRound(centre.x - rx), cvRound(centre.y - ry)),
                      cv::Point(cvRound(centre.x + rx), cvRound(centre.y + ry)), colour, cv::FILLED);
        break;
    }
    case 1:
    case 2: {  // triangle or quadrilateral of random angles
        const int n = rng.uniform(3, 5);
        cv::Point points[4];
        double angle = rng.uniform(0.0, 2 * CV_PI);
        // The jitter keeps the corners in order round the centre: with four corners a step is 1.57
        // +- 0.5 radians, so three steps stay below a full turn.
        for (int i = 0; i < n; ++i, angle += 2 * CV_PI / n + rng.uniform(-0.5, 0.5)) {
            const float r = radius * rng.uniform(0.5f, 1.0f);
            points[i] = cv::Point(cvRound(centre.x + r * std::cos(angle)),
                                  cvRound(centre.y + r * std::sin(angle)));
        }
        cv::fillConvexPoly(image, points, n, colour);
        break;
    }
    default:  // disc, its edge crossed by later shapes
        cv::circle(image, cv::Point(cvRound(centre.x), cvRound(centre.y)),
                   std::max(1, cvRound(radius * 0.8f)), colour, cv::FILLED);
        break;
    }
}

}  // namespace

cv::Mat texturedObject(cv::Size size, cv::RNG& rng)
{
    cv::Mat image(size, CV_8UC3, randomColour(rng));
    const float side = float(std::min(size.width, size.height));
    // Coarse to fine: a few large shapes, then ever more, ever smaller ones.
    for (float fraction : {0.35f, 0.18f, 0.09f, 0.05f}) {
        const float radius = std::max(2.0f, side * fraction);
        // Shapes of one scale get about half the object's area, counting each as its bounding
        // square, plus one. For a 100x100 object, radius 35 gives ceil(5000 / 4900 + 1) = 3 shapes
        // and radius 5 gives 51. The radius floor of 2 keeps the count bounded on small objects.
        const int count = int(std::ceil(0.5f * size.area() / (4 * radius * radius) + 1));
        for (int i = 0; i < count; ++i) {
            const cv::Point2f centre(rng.uniform(0.0f, float(size.width)),
                                     rng.uniform(0.0f, float(size.height)));
            drawShape(image, centre, radius, rng);
        }
    }
    cv::Mat grain(size, CV_32FC3);
    rng.fill(grain, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(5));
    return toBgr(image, grain, cv::Scalar::all(1));
}

cv::Mat lowTextureObject(cv::Size size, cv::RNG& rng)
{
    const cv::Scalar colour = randomColour(rng, 60, 200);
    const double angle = rng.uniform(0.0, 2 * CV_PI);
    const double dx = std::cos(angle), dy = std::sin(angle);
    // Half the object's extent along the ramp direction, which keeps t within [-1, 1] at any
    // angle. With a width of 100 and angle 0 it is 50, so t runs from -1 at x = 0 to 0.98 at x =
    // 99.
    const double halfSpan = 0.5 * (std::fabs(dx) * size.width + std::fabs(dy) * size.height);
    cv::Mat base(size, CV_32FC3);
    for (int y = 0; y < size.height; ++y) {
        cv::Vec3f* row = base.ptr<cv::Vec3f>(y);
        for (int x = 0; x < size.width; ++x) {
            const double t = ((x - 0.5 * size.width) * dx + (y - 0.5 * size.height) * dy) / halfSpan;
            const float shade = float(1.0 + 0.15 * t);  // +-15 % across the object
            row[x] = cv::Vec3f(float(colour[0]) * shade, float(colour[1]) * shade,
                               float(colour[2]) * shade);
        }
    }
    // Cells of half the longer side with a single octave leave only about two cells across the
    // object, so the wobble adds no fine detail.
    const int cell = std::max(8, std::max(size.width, size.height) / 2);
    return toBgr(base, cloudNoise(size, cell, 1, rng), cv::Scalar::all(3));
}

cv::Mat texturedBackground(cv::Size size, cv::RNG& rng)
{
    const cv::Scalar base = randomColour(rng, 80, 176);
    cv::Mat image = toBgr(cv::Mat(size, CV_32FC3, base), cloudNoise(size, 64, 4, rng),
                          cv::Scalar::all(55));
    // Scattered small patches in muted colours: some corners of its own, so that
    // the surroundings also offer keypoints, but sparser and softer than the object's.
    const int patches = std::max(4, size.area() / 4000);
    for (int i = 0; i < patches; ++i) {
        const cv::Point centre(rng.uniform(0, size.width), rng.uniform(0, size.height));
        // One offset for all channels changes brightness and leaves the channel differences alone.
        // With base values of 80 to 175 the result stays within 20 to 234, so nothing saturates.
        const cv::Scalar colour = base + cv::Scalar::all(rng.uniform(-60, 60));
        const int rx = rng.uniform(3, 12), ry = rng.uniform(3, 12);
        cv::rectangle(image, centre - cv::Point(rx, ry), centre + cv::Point(rx, ry), colour, cv::FILLED);
    }
    const int strokes = std::max(4, size.area() / 6000);
    for (int i = 0; i < strokes; ++i) {
        const cv::Point a(rng.uniform(0, size.width), rng.uniform(0, size.height));
        const cv::Scalar colour = base + cv::Scalar::all(rng.uniform(-70, 70));
        if (rng.uniform(0, 2) == 0) {
            // The end point may lie outside the image; cv::line clips the stroke.
            const cv::Point b(a.x + rng.uniform(-80, 81), a.y + rng.uniform(-80, 81));
            cv::line(image, a, b, colour, rng.uniform(1, 3), cv::LINE_AA);
        } else {
            const cv::Size axes(rng.uniform(5, 40), rng.uniform(5, 40));
            cv::ellipse(image, a, axes, rng.uniform(0.0, 180.0), 0, 360, colour, 1, cv::LINE_AA);
        }
    }
    return image;
}

cv::Mat lowTextureBackground(cv::Size size, cv::RNG& rng)
{
    const cv::Scalar base = randomColour(rng, 80, 176);
    return toBgr(cv::Mat(size, CV_32FC3, base), cloudNoise(size, 64, 3, rng), cv::Scalar::all(25));
}

cv::Mat occluderTexture(cv::Size size, cv::RNG& rng)
{
    const cv::Mat noise = cloudNoise(size, 16, 3, rng);
    // Both scalars are in BGR order, so green has the highest base and the strongest variation.
    return toBgr(cv::Mat(size, CV_32FC3, cv::Scalar(40, 90, 70)), noise, cv::Scalar(25, 50, 45));
}
