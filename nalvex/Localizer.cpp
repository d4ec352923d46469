/*
 * Turns one keypoint match into a vote for the object's centre, keeping the latest result in
 * voteCenter and voteAngle.
 */
#include "nalvex/Localizer.h"

#include "Helper/helper.h"

Localizer::Localizer(const cv::Mat& trainImage)
    : trainCenter(float(trainImage.cols) / 2, float(trainImage.rows) / 2),
      voteCenter(0, 0),
      voteAngle(0) {}

void Localizer::useKeyPointMatch(const cv::KeyPoint& train, const cv::KeyPoint& query,
                                 float scale) {
    voteAngle = train.angle - query.angle;
    useKeyPointMatch(train, query, voteAngle, scale);
}

cv::Point2f Localizer::useKeyPointMatch(const cv::KeyPoint& train, const cv::KeyPoint& query,
                                        const float& angle, const float& scale) {
    // Copy first: `angle` may be this object's own voteAngle.
    const float turn = angle;
    voteAngle = turn;
    // For a 100x80 training image the centre is (50, 40): train.pt (30, 30), query.pt (200, 100)
    // and scale 1 give (220, 110) before the turn.
    const cv::Point2f unrotated = query.pt + (trainCenter - train.pt) * scale;
    voteCenter = rotatePoint(unrotated, query.pt, turn);
    return voteCenter;
}
