#pragma once
// Stateless helpers shared by every tracker and host: box and point
// arithmetic with its clipping and rounding rules, drawing and display, image
// loading, keypoint thinning, text conversion and a ring of points.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "Helper/CircularBuffer.h"

// ---- Boxes: every change goes through the two corners and rebuilds the box.

// Clamps both corners into [0, cols] x [0, rows].
void rectInsideImage(const cv::Mat& image, cv::Rect& box);
// True when both corners lie within [0, cols] x [0, rows] (borders included).
bool rectInsideImageCheck(const cv::Mat& image, const cv::Rect& box);
bool rectSizeCheck(const cv::Rect& box, int minSide);
// Grows the box by half of `size` on each side (integer halves).
cv::Rect rectSum(const cv::Rect& box, const cv::Size& size);
// Grows the box by n on every side.
cv::Rect rectSum2(const cv::Rect& box, int n);
void rectUpdate(cv::Rect& box, const cv::Point& displacement);
// Scales about the integer centre; sides rounded half away from zero.
cv::Rect rectScale(const cv::Rect& box, float factor);
// Axis-aligned box of a rotated rectangle's centre and size; the angle is ignored.
cv::Rect rectFromRotatedRect(const cv::RotatedRect& rotated);
cv::Point2f rectCenter(const cv::Rect& box);
// Top-left, top-right, bottom-right, bottom-left.
std::vector<cv::Point2f> rectToCorners(const cv::Rect& box);

// ---- Numbers, points and rotation.

// Halves away from zero: 2.5 -> 3, -2.5 -> -3.
int roundToNearest(double value);

// The element at index size/2 after sorting (the upper middle); 0 when empty.
template <class T>
T medianVector(std::vector<T> values) {
    if (values.empty()) return T(0);
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    return values[middle];
}

// Single-precision mean; NaN for an empty list.
float meanVector(std::vector<float> values);
// Component-wise mean; (0, 0) for an empty list.
cv::Point2f meanPoint(std::vector<cv::Point2f> points);
float euclideanDist(const cv::Point2f& a, const cv::Point2f& b);
// The rotation matrix is OpenCV's own (same formula, 2x3 CV_64F).
using cv::getRotationMatrix2D;
// Applies a 2x3 double matrix, each element narrowed to float first.
cv::Point2f transformPoint(const cv::Mat& matrix, const cv::Point2f& point);
cv::Point2f rotatePoint(const cv::Point2f& point, const cv::Point2f& centre, double angle);

// ---- Drawing and display. Images are taken by value: they share their
// pixels with the caller's matrix, so the drawing is seen by the caller.

// Shows the image in a resizable window, creating it when needed; no key wait.
void showImage(const cv::Mat& image, std::string windowName);
// Reads an image with console feedback; on failure prints "Image not loaded"
// and pauses, leaving the image empty.
void loadImage(std::string path, cv::Mat& image, int flags);
// Reads an image file as OpenCV's reader would, but silently: empty when the
// file is missing or does not decode. EXIF orientation is not applied.
cv::Mat readImageQuiet(const std::string& path, int flags);
void drawRect(cv::Mat image, const cv::Rect& box, const cv::Scalar& colour, int thickness);
void drawCircle(cv::Mat image, const cv::Point& centre, const cv::Scalar& colour);
void drawMark(cv::Mat image, const cv::Point& centre, const cv::Scalar& colour);
void drawMark(cv::Mat image, const cv::KeyPoint& keypoint, const cv::Scalar& colour);
// Black grid lines; spacing `step`, or height/rows and width/cols when step is 0.
void drawGrid(cv::Mat image, int rowDivisions, int colDivisions, int step);
void drawGrid(cv::Mat image, int step);

// ---- Keypoints and text.

// Keeps the strongest keypoint (earliest on ties) of every k x k pixel cell.
void filterKeyPointsByKernel(std::vector<cv::KeyPoint>& keypoints, int k);
void shiftKeyPoints(std::vector<cv::KeyPoint>& keypoints, const cv::Point2f& shift);
// Rotates about `centre` into an image of the source's size, black border.
void rotateImage(const cv::Mat& source, const cv::Point2f& centre, double angle,
                 cv::Mat& destination);

// The text a default-formatted string stream gives for the value.
template <class T>
std::string toString(const T& value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
}
