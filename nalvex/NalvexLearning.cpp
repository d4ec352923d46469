// Online learning from detections and pruning of the training pool, which
// keeps it within its keypoint budget and its negative share.

#include <cmath>

#include "Helper/helper.h"
#include "host/Log.h"
#include "nalvex/Nalvex.h"

namespace {

// Share of what each pruning removes, oldest first.
const double kPruneFraction = 0.3;

}  // namespace

// Turns a detection into new pool samples and cuts the pool back when asked. The object crop may
// become a positive, and the surroundings become negatives when the two predicates on
// consecutiveDetections say so. Both pruning methods build a shorter pool in the old order, swap
// it in and call reTrain, which recounts everything from the pool. That last step is essential,
// because removing a sample shifts the index of those behind it and the matchers report samples by
// index.
void Nalvex::onlineLearning(const cv::Mat& frameGray, const cv::Mat& crop, int unclippedArea) {
    CV_Assert(positiveLearningPeriod >= 1 && adjacentNegativePeriod >= 1 &&
              backgroundNegativePeriod >= 1);
    // The configured period applies only to confident detections after the
    // first 24 frames; otherwise every frame may learn.
    int period = positiveLearningPeriod;
    if (!objectFound || lastBestBucket.votes < 2 * minRequiredVotes || frameCount <= 24)
        period = 1;
    // Equal areas mean the frame border cut nothing off the crop, so a partly visible object is
    // not learned.
    if (learnPositive && crop.cols * crop.rows == unclippedArea && frameCount % period == 0) {
        if (addTrainingSample(crop, false))
            debugShowImage(trainingPool.back().image, "Learning: Positive");
        else
            Log(2) << "Could not learn this positive sample" << std::endl;
    }
    if (!learnNegative) return;

    if (learnsAdjacentNegative()) {
        addNegativeAdiacent(frameGray);
        Log(2) << "Adiacent Negative learning..." << std::endl;
    }
    if (learnsBackgroundNegative()) addNegativeSample(objectBB, frameGray);
}

bool Nalvex::learnsAdjacentNegative() const {
    CV_Assert(adjacentNegativePeriod >= 1);
    // A count of 0 also passes the modulo test, so a frame without a running streak takes the
    // negative too.
    return learnNegative && (consecutiveDetections % adjacentNegativePeriod == 0 || frameCount == 1);
}

bool Nalvex::learnsBackgroundNegative() const {
    CV_Assert(backgroundNegativePeriod >= 1);
    return learnNegative && consecutiveDetections % backgroundNegativePeriod == 0;
}

bool Nalvex::areNegativesWithinLimit() {
    // With no keypoints at all, 0/0 is NaN and the comparison gives false.
    return configRatio > float(negativeKeypoints) / float(totalKeypoints);
}

void Nalvex::prune() {
    const int positiveQuota = roundToNearest(double(totalKeypoints - negativeKeypoints) * kPruneFraction);
    const int negativeQuota = roundToNearest(double(negativeKeypoints) * kPruneFraction);
    int removedPositive = 0, removedNegative = 0;
    std::vector<MultiImage> kept;
    kept.reserve(trainingPool.size());
    for (size_t i = 0; i < trainingPool.size(); ++i) {
        MultiImage& sample = trainingPool[i];
        int& removed = sample.negative ? removedNegative : removedPositive;
        const int quota = sample.negative ? negativeQuota : positiveQuota;
        // Quotas count keypoints over all engines, but samples go whole, so the last one may
        // overshoot: with a quota of 30 and samples of 20, two go (40) and the third stays.
        if (i < protectedSamples || removed >= quota) {
            kept.push_back(std::move(sample));
            continue;
        }
        for (const cv::Mat& d : sample.descriptors) removed += d.rows;
    }
    trainingPool.swap(kept);
    reTrain();
}

bool Nalvex::pruneNegative() {
    if (negativeSampleCount <= 1) return false;
    if (frameCount - lastNegativePruneFrame <= 24) return false;
    // Set before the outcome is known, so an attempt that removes nothing also starts the wait.
    lastNegativePruneFrame = frameCount;
    const int limit = int(std::ceil(double(negativeSampleCount) * kPruneFraction));

    // The entry at index 1, normally the first frame's adjacent negative, stays.
    int removed = 0;
    std::vector<MultiImage> kept;
    kept.reserve(trainingPool.size());
    for (size_t i = 0; i < trainingPool.size(); ++i) {
        // Copied rather than moved, since the return below for nothing removed must leave the pool
        // intact.
        if (!trainingPool[i].negative || removed >= limit || i == 1)
            kept.push_back(trainingPool[i]);
        else
            removed += 1;
    }
    Log(2) << "Pruned " << removed << std::endl;
    if (removed == 0) return false;
    trainingPool.swap(kept);
    reTrain();
    return true;
}

void Nalvex::reTrain() {
    keySampleCount = 0;
    negativeSampleCount = 0;
    totalKeypoints = 0;
    negativeKeypoints = 0;
    std::vector<std::vector<cv::Mat>> collections(engines.size());
    for (MultiImage& sample : trainingPool) {
        if (sample.negative)
            negativeSampleCount += 1;
        else if (sample.keySample)
            keySampleCount += 1;
        for (size_t e = 0; e < engines.size(); ++e) {
            // Pushed even when it has no rows, so that list positions equal pool positions.
            collections[e].push_back(sample.descriptors[e]);
            totalKeypoints += sample.descriptors[e].rows;
            if (sample.negative) negativeKeypoints += sample.descriptors[e].rows;
        }
    }
    for (size_t e = 0; e < engines.size(); ++e) {
        // add appends to the train images already held, so the old ones must go first.
        engines[e].matcher->clear();
        if (!collections[e].empty()) engines[e].matcher->add(collections[e]);
        engines[e].matcher->train();
    }
}
