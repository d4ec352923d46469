/*
 * Integer box arithmetic, rounding, means and point rotation. Box functions that move or resize
 * mostly compute two corners and let cv::Rect rebuild the box, which also puts swapped corners
 * back in order. The point functions work in float, and rotatePoint is transformPoint applied to
 * OpenCV's rotation matrix.
 */
#include <cmath>

#include "Helper/helper.h"

// A box wholly outside collapses onto the border: with 100 columns, x 120 and width 30 clamp to
// 100 and 100, so callers can get a width of 0.
void rectInsideImage(const cv::Mat& image, cv::Rect& box) {
    const auto clamp = [](int v, int hi) { return std::min(std::max(v, 0), hi); };
    const cv::Point tl(clamp(box.x, image.cols), clamp(box.y, image.rows));
    const cv::Point br(clamp(box.x + box.width, image.cols), clamp(box.y + box.height, image.rows));
    box = cv::Rect(tl, br);
}

bool rectInsideImageCheck(const cv::Mat& image, const cv::Rect& box) {
    const auto inside = [&](int x, int y) {
        return x >= 0 && x <= image.cols && y >= 0 && y <= image.rows;
    };
    return inside(box.x, box.y) && inside(box.x + box.width, box.y + box.height);
}

bool rectSizeCheck(const cv::Rect& box, int minSide) {
    return box.width >= minSide && box.height >= minSide;
}

cv::Rect rectSum(const cv::Rect& box, const cv::Size& size) {
    // Odd sizes lose a pixel: width 5 gives a half of 2, so the box grows by 4 in all.
    const cv::Point half(size.width / 2, size.height / 2);
    return cv::Rect(box.tl() - half, box.br() + half);
}

// A negative n shrinks the box. Beyond its middle the corners swap: x 0 to 4 with n = -3 gives 3
// and 1, rebuilt as x 1, width 2.
cv::Rect rectSum2(const cv::Rect& box, int n) {
    const cv::Point grow(n, n);
    return cv::Rect(box.tl() - grow, box.br() + grow);
}

void rectUpdate(cv::Rect& box, const cv::Point& displacement) {
    box = cv::Rect(box.tl() + displacement, box.br() + displacement);
}

// For x 10, width 5 and factor 1.5, the centre is 12, the width 7.5 rounds to 8, and the new x is
// 12 - 4 = 8.
cv::Rect rectScale(const cv::Rect& box, float factor) {
    const cv::Point centre(box.x + box.width / 2, box.y + box.height / 2);
    const int w = roundToNearest(float(box.width) * factor);
    const int h = roundToNearest(float(box.height) * factor);
    return cv::Rect(centre.x - w / 2, centre.y - h / 2, w, h);
}

cv::Rect rectFromRotatedRect(const cv::RotatedRect& rotated) {
    const cv::Point2f half(rotated.size.width / 2, rotated.size.height / 2);
    // Converting to cv::Point rounds each corner, not the size: centre 10.5 with width 4.2 spans
    // 8.4 to 12.6 and becomes 8 to 13, a width of 5.
    return cv::Rect(cv::Point(rotated.center - half), cv::Point(rotated.center + half));
}

cv::Point2f rectCenter(const cv::Rect& box) {
    return cv::Point2f(float(box.x + box.width / 2), float(box.y + box.height / 2));
}

std::vector<cv::Point2f> rectToCorners(const cv::Rect& box) {
    const float x0 = float(box.x), y0 = float(box.y);
    const float x1 = float(box.x + box.width), y1 = float(box.y + box.height);
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

int roundToNearest(double value) {
    return int(value > 0 ? std::floor(value + 0.5) : std::ceil(value - 0.5));
}

float meanVector(std::vector<float> values) {
    float sum = 0;
    for (float v : values) sum += v;
    return sum / float(values.size());
}

cv::Point2f meanPoint(std::vector<cv::Point2f> points) {
    if (points.empty()) return cv::Point2f(0, 0);
    cv::Point2f sum(0, 0);
    for (const cv::Point2f& p : points) sum += p;
    return cv::Point2f(sum.x / float(points.size()), sum.y / float(points.size()));
}

float euclideanDist(const cv::Point2f& a, const cv::Point2f& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

cv::Point2f transformPoint(const cv::Mat& matrix, const cv::Point2f& point) {
    CV_Assert(matrix.rows == 2 && matrix.cols == 3 && matrix.type() == CV_64F);
    const auto m = [&](int r, int c) { return float(matrix.at<double>(r, c)); };
    return cv::Point2f(m(0, 0) * point.x + m(0, 1) * point.y + m(0, 2),
                       m(1, 0) * point.x + m(1, 1) * point.y + m(1, 2));
}

// The angle is in degrees; positive turns counter-clockwise as seen on the image, whose y axis
// points down.
cv::Point2f rotatePoint(const cv::Point2f& point, const cv::Point2f& centre, double angle) {
    return transformPoint(cv::getRotationMatrix2D(centre, angle, 1), point);
}
