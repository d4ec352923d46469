// Matching frame descriptors against the whole training pool of one engine.

#include "Helper/helper.h"
#include "host/Log.h"
#include "matching/PoolMatcher.h"
#include "nalvex/Nalvex.h"

// Finds the nearest pool descriptor for each frame descriptor and sorts the results by the kind of
// sample they hit. The matches pass through the member poolMatches, which is overwritten by each
// search. Hits on positive samples go to the caller's lists, while hits on negatives only raise
// that sample's usage count.
void Nalvex::nearestInPool(KeyPointEngine& engine, const cv::Mat& descriptors) {
    if (auto* pool = dynamic_cast<PoolMatcher*>(engine.matcher.get()))
        pool->matchNearest(descriptors, poolMatches);
    else
        engine.matcher->match(descriptors, poolMatches);
}

void Nalvex::match(KeyPointEngine& engine, cv::Mat& descriptors,
                   std::vector<cv::DMatch>& goodMatches,
                   std::vector<cv::KeyPoint>& matchedKeypoints,
                   std::vector<cv::KeyPoint>& frameKeypoints) {
    const long mark = profileStart(1);
    matchSimpleImplementation(engine, descriptors, goodMatches, matchedKeypoints, frameKeypoints);
    profileDebug(mark, "Matching (good match found: " + toString(goodMatches.size()) + ")", 1);
}

void Nalvex::matchSimpleImplementation(KeyPointEngine& engine, cv::Mat& descriptors,
                                       std::vector<cv::DMatch>& goodMatches,
                                       std::vector<cv::KeyPoint>& matchedKeypoints,
                                       std::vector<cv::KeyPoint>& frameKeypoints) {
    // Row i must describe frameKeypoints[i], because queryIdx is a row number used below as a
    // keypoint index.
    CV_Assert(descriptors.empty() || size_t(descriptors.rows) == frameKeypoints.size());
    // Without this, a skipped search would leave the previous call's matches to be parsed again.
    poolMatches.clear();
    if (!descriptors.empty() && !trainingPool.empty()) nearestInPool(engine, descriptors);
    const std::vector<cv::DMatch>& matches = poolMatches;
    Log(2) << "Parsing " << matches.size() << " matches" << std::endl;

    goodMatches.reserve(goodMatches.size() + matches.size());
    matchedKeypoints.reserve(matchedKeypoints.size() + matches.size());
    size_t discarded = 0;
    for (const cv::DMatch& m : matches) {
        // Valid only while the matcher holds the pool's samples in pool order, as reTrain leaves
        // them.
        MultiImage& sample = trainingPool[size_t(m.imgIdx)];
        const cv::KeyPoint& keypoint = frameKeypoints[size_t(m.queryIdx)];
        if (sample.negative) {
            sample.incrementUsage();
            if (drawKPNegativeDiscarded) drawMark(frame, keypoint, cv::Scalar(0, 0, 255));
            ++discarded;
        } else {
            // Both lists grow together, so lists that start at equal length stay parallel.
            goodMatches.push_back(m);
            matchedKeypoints.push_back(keypoint);
        }
    }
    Log(2) << "Good match discarded (on negative samples): " << discarded << std::endl;
}
