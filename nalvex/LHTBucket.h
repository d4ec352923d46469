#pragma once
// One cell of the Hough accumulator: its votes, what is needed to average
// them into a detection, and the per-image point pairs for scale estimation.

#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

class LHTBucket {
public:
    // Appends one vote; returns the new vote count.
    unsigned int addVote(cv::Point2f center, float angle, cv::Point2f trainCenter);
    // Records the point pair of a match vote; ignored for a negative index
    // (carried-over votes).
    void addImagePoints(int imageIndex, cv::Point2f trainPoint, cv::Point2f framePoint);
    // The axis-aligned box of size meanTrainSize centred on meanQueryCenter;
    // the angle is not applied.
    cv::Rect getRect() const;

    unsigned int votes = 0;
    std::vector<cv::Point2f> centers;
    std::vector<float> angles;
    std::vector<cv::Point2f> trainCenters;
    cv::Point2f meanQueryCenter;
    cv::Point2f meanTrainCenter;
    float meanAngle = 0.f;
    cv::Size2f meanTrainSize;
    // Per pool index: [0] training-image keypoint positions, [1] frame
    // keypoint positions, in vote order.
    std::map<size_t, std::pair<std::vector<cv::Point2f>, std::vector<cv::Point2f>>> imagePoints;
    std::map<size_t, unsigned int> imageVotes;
};

std::ostream& operator<<(std::ostream& out, const LHTBucket& bucket);
