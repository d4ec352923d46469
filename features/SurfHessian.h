#pragma once

#include <opencv2/core.hpp>

#include <vector>

// The detection half of SURF: scale-space maxima of the box-filter Hessian
// determinant, refined to sub-pixel position and scale.
namespace surf_detail {

// `sum` is the int32 integral of the grey image, `maskSum` the int32 integral
// of the 0/1 detection mask, or empty for none. Replaces `keypoints` with the
// maxima above `threshold`, angle -1, in the order response, size, octave,
// y (all descending), x (ascending).
void findHessianKeypoints(const cv::Mat& sum, const cv::Mat& maskSum, float threshold,
                          int nOctaves, int nOctaveLayers,
                          std::vector<cv::KeyPoint>& keypoints);

} // namespace surf_detail
