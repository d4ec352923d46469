// The bridge between TraX values and OpenCV: images to matrices and back,
// regions to boxes and corner points and back. Kept apart from the protocol
// core so that the core builds and fuzzes without OpenCV.
#pragma once

#include "trax/Image.h"
#include "trax/Region.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace trax {

// The image as an 8-bit three-channel BGR matrix: files and buffers decoded
// in colour (EXIF orientation ignored, as pixel coordinates refer to the
// stored pixels), memory RGB swapped to BGR, grey replicated to three
// channels (16-bit grey scaled to 8 bits). Empty when the image cannot be
// read or decoded, and for URL images.
cv::Mat image_to_mat(const Image& image);

// A memory image of the matrix: 8-bit BGR as rgb, 8-bit grey as gray8,
// 16-bit grey as gray16 (std::invalid_argument for other types or empty).
Image mat_to_image(const cv::Mat& mat);

// An image file in the given kind (TRAX_IMAGE_PATH, _BUFFER or _MEMORY), for
// clients; false with a reason when the file cannot be read or decoded.
bool load_image(const std::string& path, int format, Image& image, std::string& error);

// The bounding box with x, y, width and height each rounded to the nearest
// integer, halves away from zero; zeros for special and empty regions.
cv::Rect region_to_rect(const Region& region);

// The region's corner points (see Region::corners); empty for special and empty.
std::vector<cv::Point2f> region_to_points(const Region& region);

Region rect_to_region(const cv::Rect& rect);

// The box and corners a tracker server starts on when a client sends `box`
// (x, y, w, h, fractions allowed) as its initial rectangle: encoded, decoded
// and read with region_to_rect and region_to_points. False when the box does
// not survive the message (a coordinate beyond TRAX_MAX_COORDINATE, NaN).
bool served_rect(const cv::Rect2d& box, cv::Rect& rect, std::vector<cv::Point2f>& corners);

// A polygon through the points in order (at least three).
Region points_to_region(const std::vector<cv::Point2f>& points);

}  // namespace trax
