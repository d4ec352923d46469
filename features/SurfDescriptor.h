#pragma once

#include <opencv2/core.hpp>

#include <vector>

// The description half of SURF: dominant Haar-wavelet orientation and the
// 4x4-block gradient descriptor of a keypoint's rotated, resampled window.
namespace surf_detail {

// `gray` is the 8-bit image and `sum` its int32 integral. Sets every
// keypoint's angle (270 when upright) and marks keypoints that cannot be
// described with size -1. When `descriptors` is given (a keypoints.size() x
// 64 or 128 CV_32F matrix) row i receives the descriptor of keypoint i.
void describeKeypoints(const cv::Mat& gray, const cv::Mat& sum,
                       std::vector<cv::KeyPoint>& keypoints, cv::Mat* descriptors,
                       bool upright);

} // namespace surf_detail
