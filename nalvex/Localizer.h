#pragma once
// Geometry of one Hough vote: where a keypoint match puts the object's
// centre in the frame, and by how much it turns the object.

#include <opencv2/core.hpp>

class Localizer {
public:
    // trainCenter = (cols / 2, rows / 2) of the training image.
    explicit Localizer(const cv::Mat& trainImage);

    // voteAngle = train.angle - query.angle, then the four-argument form.
    void useKeyPointMatch(const cv::KeyPoint& train, const cv::KeyPoint& query, float scale);
    // Carries the training keypoint's offset to the image centre over to the
    // frame keypoint (times scale) and rotates it about the frame keypoint by
    // `angle` degrees; stores and returns the vote centre.
    cv::Point2f useKeyPointMatch(const cv::KeyPoint& train, const cv::KeyPoint& query,
                                 const float& angle, const float& scale);

    cv::Point2f trainCenter;
    cv::Point2f voteCenter;
    float voteAngle;
};
