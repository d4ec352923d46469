/*
 * Collects the votes of one accumulator cell; averaging them is left to LocalizerHT, which fills
 * the mean fields.
 */
#include "nalvex/LHTBucket.h"

#include "Helper/helper.h"

unsigned int LHTBucket::addVote(cv::Point2f center, float angle, cv::Point2f trainCenter) {
    // The counter and the three lists grow together, so dividing a list's sum by votes gives its
    // mean.
    ++votes;
    centers.push_back(center);
    angles.push_back(angle);
    trainCenters.push_back(trainCenter);
    return votes;
}

void LHTBucket::addImagePoints(int imageIndex, cv::Point2f trainPoint, cv::Point2f framePoint) {
    if (imageIndex < 0) return;
    const size_t index = size_t(imageIndex);
    // The map creates a missing entry with count 0, so an image's first pair makes it 1.
    ++imageVotes[index];
    auto& lists = imagePoints[index];
    lists.first.push_back(trainPoint);
    lists.second.push_back(framePoint);
}

cv::Rect LHTBucket::getRect() const {
    return rectFromRotatedRect(cv::RotatedRect(meanQueryCenter, meanTrainSize, -meanAngle));
}

std::ostream& operator<<(std::ostream& out, const LHTBucket& bucket) {
    out << "LHTBucket, votes: " << bucket.votes << std::endl
        << "meanQueryCenter: " << bucket.meanQueryCenter << std::endl
        << "meanTrainSize: " << bucket.meanTrainSize
        << ", meanTrainCenter: " << bucket.meanTrainCenter << std::endl
        << "meanAngle: " << bucket.meanAngle << std::endl;
    return out;
}
