/*
 * Gathers match votes in a sparse grid of centre and rotation bins and averages the fullest one.
 * castVote files each vote, while addMatches alone keeps maxVotes and bestBucket up to date. Seeds
 * from addPreviousVote therefore go in before the matches, so that they count in the best bucket
 * as soon as a match joins them. getBestEntry comes last and reads only bestBucket. Nothing here
 * empties the grid, so a new search takes a new object.
 */
#include "nalvex/LocalizerHT.h"

#include <algorithm>

#include "Helper/helper.h"
#include "nalvex/Localizer.h"

LocalizerHT::LocalizerHT(int binSize, unsigned int minVotes, unsigned int maxPreviousVotes)
    : binSize(binSize),
      angleBinSize(25),
      minVotes(minVotes),
      maxPreviousVotes(maxPreviousVotes),
      maxVotes(0) {
    CV_Assert(binSize > 0);
}

LHTBucket& LocalizerHT::castVote(cv::Point2f center, float angle, cv::Point2f trainCenter,
                                 int imageIndex, cv::Point2f trainPoint, cv::Point2f framePoint) {
    // Bin k covers the values within half a bin of k * size; halves go away from zero.
    const int kx = roundToNearest(center.x / float(binSize));
    const int ky = roundToNearest(center.y / float(binSize));
    const int ka = roundToNearest(angle / float(angleBinSize));
    // With binSize 20, center (47, 30) and angle -13 give 2.35, 1.5 and -0.52, so bin (2, 2, -1).
    // The maps create an empty bucket at its first vote.
    LHTBucket& bucket = houghSpace[kx][ky][ka];
    bucket.addVote(center, angle, trainCenter);
    bucket.addImagePoints(imageIndex, trainPoint, framePoint);
    allCenters.push_back(center);
    return bucket;
}

void LocalizerHT::addVote(cv::Point2f center, float angle, cv::Point2f trainCenter, int imageIndex,
                          LHTBucket& bucket, cv::Point2f trainPoint, cv::Point2f framePoint) {
    // Copies the whole bucket and leaves bestBucket and maxVotes as they are.
    bucket = castVote(center, angle, trainCenter, imageIndex, trainPoint, framePoint);
}

void LocalizerHT::addMatches(const std::vector<cv::DMatch>& matches, size_t engineIndex,
                             const std::vector<cv::KeyPoint>& frameKeyPoints,
                             const std::vector<MultiImage>& trainingPool) {
    // Widened by 3ull so that a large minVotes cannot wrap. With minVotes 4 the limit is 12, and
    // the 13th vote in one bucket ends the loop.
    const unsigned long long stopAbove = 3ull * minVotes;
    for (const cv::DMatch& match : matches) {
        CV_Assert(match.imgIdx >= 0 && size_t(match.imgIdx) < trainingPool.size());
        const MultiImage& sample = trainingPool[size_t(match.imgIdx)];
        CV_Assert(engineIndex < sample.keypoints.size());
        const std::vector<cv::KeyPoint>& trainKeyPoints = sample.keypoints[engineIndex];
        CV_Assert(match.trainIdx >= 0 && size_t(match.trainIdx) < trainKeyPoints.size());
        CV_Assert(match.queryIdx >= 0 && size_t(match.queryIdx) < frameKeyPoints.size());
        const cv::KeyPoint& train = trainKeyPoints[size_t(match.trainIdx)];
        const cv::KeyPoint& query = frameKeyPoints[size_t(match.queryIdx)];

        Localizer localizer(sample.image);
        localizer.useKeyPointMatch(train, query, 1.0f);
        const LHTBucket& bucket = castVote(localizer.voteCenter, localizer.voteAngle,
                                           localizer.trainCenter, match.imgIdx, train.pt,
                                           query.pt);
        // Strictly more: among equal counts the bucket that got there first stays best.
        if (bucket.votes > maxVotes) {
            maxVotes = bucket.votes;
            // A snapshot: each further match in this bucket raises its count past maxVotes and
            // renews the copy.
            bestBucket = bucket;
        }
        if (maxVotes > stopAbove) return;
    }
}

void LocalizerHT::addPreviousVote(const LHTBucket& previous) {
    const unsigned int count = std::min(maxPreviousVotes, previous.votes);
    // All seeds share one centre and angle and so one bin; index -1 keeps them out of the point
    // pairs.
    for (unsigned int i = 0; i < count; ++i)
        castVote(previous.meanQueryCenter, previous.meanAngle, previous.meanTrainCenter, -1,
                 cv::Point2f(0, 0), cv::Point2f(0, 0));
}

void LocalizerHT::getBestEntry(LHTBucket& out) {
    out = bestBucket;
    if (bestBucket.votes == 0) return;
    out.meanQueryCenter = meanPoint(bestBucket.centers);
    out.meanTrainCenter = meanPoint(bestBucket.trainCenters);
    float angleSum = 0;
    for (float angle : bestBucket.angles) angleSum += angle;
    out.meanAngle = angleSum / float(bestBucket.votes);
    // trainCenter is half the image size, so a mean of (50, 40) gives 100x80.
    out.meanTrainSize = cv::Size2f(2 * out.meanTrainCenter.x, 2 * out.meanTrainCenter.y);
}

void LocalizerHT::debug(cv::Mat& frame) {
    cv::Mat canvas(frame.size(), CV_8UC1, cv::Scalar(255));
    drawGrid(canvas, binSize);
    for (const cv::Point2f& center : allCenters)
        drawCircle(canvas, cv::Point(center), cv::Scalar(0, 255, 0));
    showImage(canvas, "Hough Space");
}
