#pragma once
// Accumulates keypoint votes for the object's centre and rotation in a sparse
// (x, y, angle) grid and reports the best-supported bin of one frame.

#include <map>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "nalvex/LHTBucket.h"
#include "nalvex/MultiImage.h"

class LocalizerHT {
public:
    LocalizerHT(int binSize, unsigned int minVotes, unsigned int maxPreviousVotes);

    // Casts one vote; `bucket` receives a copy of the bucket that got it.
    // imageIndex is -1 for a carried-over vote.
    void addVote(cv::Point2f center, float angle, cv::Point2f trainCenter, int imageIndex,
                 LHTBucket& bucket, cv::Point2f trainPoint, cv::Point2f framePoint);
    // One vote per match of engine `engineIndex`, in order; stops once the
    // best bucket holds more than 3 x minVotes votes (also across calls).
    void addMatches(const std::vector<cv::DMatch>& matches, size_t engineIndex,
                    const std::vector<cv::KeyPoint>& frameKeyPoints,
                    const std::vector<MultiImage>& trainingPool);
    // Seeds the previous detection's bin with min(maxPreviousVotes, votes)
    // votes; they never make a bucket best on their own.
    void addPreviousVote(const LHTBucket& previous);
    // The best bucket with its means filled; 0 votes when nothing was found.
    void getBestEntry(LHTBucket& out);
    // Shows the vote centres over the bin grid in "Hough Space".
    void debug(cv::Mat& frame);

    std::map<int, std::map<int, std::map<int, LHTBucket>>> houghSpace;
    int binSize;
    int angleBinSize;
    unsigned int minVotes;
    unsigned int maxPreviousVotes;
    LHTBucket bestBucket;
    unsigned int maxVotes;
    std::vector<cv::Point2f> allCenters;

private:
    // Casts one vote and returns the bucket that received it (no copy).
    LHTBucket& castVote(cv::Point2f center, float angle, cv::Point2f trainCenter, int imageIndex,
                        cv::Point2f trainPoint, cv::Point2f framePoint);
};
