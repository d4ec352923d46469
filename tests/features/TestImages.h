#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

// Generated fixtures: smooth random texture with blobs of several sizes, so
// that SURF finds keypoints at every scale.
inline cv::Mat texturedImage(cv::Size size, uint64_t seed = 1)
{
    cv::RNG rng(seed);
    cv::Mat noise(size, CV_32F), image;
    rng.fill(noise, cv::RNG::NORMAL, 0, 1);
    cv::GaussianBlur(noise, image, cv::Size(0, 0), 2.5);
    cv::normalize(image, image, 40, 215, cv::NORM_MINMAX);
    image.convertTo(image, CV_8U);
    for (int i = 0; i < size.area() / 900; ++i)
        cv::circle(image, cv::Point(rng.uniform(0, size.width), rng.uniform(0, size.height)),
                   rng.uniform(3, 14), cv::Scalar(rng.uniform(0, 2) * 255), cv::FILLED,
                   cv::LINE_AA);
    cv::GaussianBlur(image, image, cv::Size(0, 0), 1.0);
    return image;
}
