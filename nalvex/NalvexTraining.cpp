// The training pool: learning positive and negative samples into the pool and
// every engine's matcher, which stay in step (sample i is train image i).

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "Helper/helper.h"
#include "host/Log.h"
#include "nalvex/Nalvex.h"

namespace {

// Keypoints and descriptor rows of one engine kept for a new sample.
struct EngineFeatures {
    // Keypoint i is described by row i of descriptors; whatever filters one must filter the other
    // in the same order.
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
};

}  // namespace

// Works in two passes: the first collects every engine's features in `kept`, the second stores
// them. Returns true only when the sample went into the pool; a false return means a short side, a
// full pool or an engine left without keypoints.
bool Nalvex::addTrainingSample(const cv::Mat& image, bool negative) {
    if (image.cols < minObjectSide || image.rows < minObjectSide) {
        Log::warning("[addTrainingSample] Width or Height are less than [minObjectSide:" +
                     toString(minObjectSide) + "], ignoring");
        return false;
    }
    if (trainingPool.size() >= maxPoolSamples) {
        Log(2) << "Training pool full (" << maxPoolSamples << " samples), ignoring" << std::endl;
        return false;
    }
    Log(2) << "\nLearning " << trainingPool.size() + 1 << "th sample "
           << (negative ? "(negative)" : "(positive)") << std::endl;

    // Every engine must yield keypoints before anything is stored: a sample
    // rejected by any engine leaves pool, counters and matchers untouched.
    std::vector<EngineFeatures> kept(engines.size());
    for (size_t e = 0; e < engines.size(); ++e) {
        KeyPointEngine& engine = engines[e];
        std::vector<cv::KeyPoint>& kps = kept[e].keypoints;
        cv::Mat& desc = kept[e].descriptors;
        feature(engine, image, kps, desc);
        const size_t n = kps.size();
        if (n == 0 || desc.empty()) return false;

        // Negative samples skip this filter and are stored with all their keypoints.
        if (!negative && filterPositiveKeypoints) {
            // Keep only keypoints the pool does not explain yet: their nearest
            // pool descriptor is positive and not too close.
            const long filterMark = profileStart(1);
            // The search below is skipped while the pool is empty, so matches left from an earlier
            // engine or sample must go first. The first positive sample then has no matches and
            // keeps all its keypoints.
            poolMatches.clear();
            if (!trainingPool.empty()) nearestInPool(engine, desc);
            const std::vector<cv::DMatch>& matches = poolMatches;
            profileDebug(filterMark, "Filtered", 1);
            std::vector<cv::KeyPoint> filteredKps;
            std::vector<int> filteredRows;
            filteredKps.reserve(matches.size());
            filteredRows.reserve(matches.size());
            size_t discarded = 0;
            for (const cv::DMatch& m : matches) {
                // imgIdx can index the pool directly because train image i of each matcher is
                // sample i. A distance equal to minAllowedDistance is kept.
                if (trainingPool[size_t(m.imgIdx)].negative ||
                    m.distance < engine.minAllowedDistance) {
                    ++discarded;
                    continue;
                }
                filteredKps.push_back(kps[size_t(m.queryIdx)]);
                filteredRows.push_back(m.queryIdx);
            }
            Log(2) << "Number of negative keypoints discarded: " << discarded << " out of " << n
                   << " total matches parsed: " << matches.size() << std::endl;
            // With nothing discarded, keypoints and descriptors stay whole. Otherwise only the
            // accepted matches survive: of 10 keypoints with 8 matches and 3 discarded, 5 remain,
            // and the 2 without a match go too.
            if (!matches.empty() && discarded > 0) {
                if (discarded < n) {
                    if (learningDebug) {
                        cv::Mat canvas;
                        cv::drawKeypoints(image, kps, canvas, cv::Scalar(0, 0, 0));
                        showImage(canvas, engine.name + ") Learning, all keypoints");
                        cv::drawKeypoints(canvas, filteredKps, canvas, engine.color,
                                          cv::DrawMatchesFlags::DRAW_OVER_OUTIMG);
                        showImage(canvas, engine.name + ") Learning, filtered");
                    }
                    // Rows are copied in the order of filteredKps, so that row i still describes
                    // keypoint i after the swap.
                    cv::Mat filteredDesc(int(filteredRows.size()), desc.cols, desc.type());
                    for (size_t i = 0; i < filteredRows.size(); ++i)
                        desc.row(filteredRows[i]).copyTo(filteredDesc.row(int(i)));
                    kps.swap(filteredKps);
                    desc = filteredDesc;
                } else {
                    // Nothing new was seen by this engine; emptying both makes the check below
                    // reject the whole sample.
                    kps.clear();
                    desc = cv::Mat(0, desc.cols, desc.type());
                }
            }
        }
        Log(2) << "Adding " << kps.size() << " keypoints" << std::endl;
        if (kps.empty() || desc.empty()) return false;
    }

    // A crop would keep the whole frame it was cut from alive for as long as
    // the sample lives: store a compact copy of its pixels instead.
    trainingPool.emplace_back(image.isSubmatrix() ? image.clone() : image, engines.size());
    MultiImage& sample = trainingPool.back();
    sample.negative = negative;
    // Age is counted in detections, not frames: samples learned on the first frame get 0.
    sample.addedAt = detectionCount;
    for (size_t e = 0; e < engines.size(); ++e) {
        const int rows = kept[e].descriptors.rows;
        // The total runs over all engines, so 300 ORB and 40 SURF rows add 340. The frame loop
        // compares it with maxTrainingKeypoints to decide on pruning.
        totalKeypoints += rows;
        if (negative) negativeKeypoints += rows;
        sample.addFeature(unsigned(e), kept[e].keypoints, kept[e].descriptors);
        // Drawing waits until features are extracted, so the marks cannot influence this sample's
        // descriptors.
        if (drawKeyPoint)
            cv::drawKeypoints(sample.image, sample.keypoints[e], sample.image, engines[e].color);
        // Each matcher gets exactly one add per stored sample, in pool order; skipping one would
        // shift every later imgIdx.
        engines[e].matcher->add(sample.getEngineDescriptors(e));
    }
    if (negative) {
        negativeSampleCount += 1;
        debugShowImage(sample.image, "Learning: Negative");
    } else {
        debugShowImage(sample.image, "Learning: Positive");
    }
    return true;
}

bool Nalvex::addNegativeROI(const cv::Mat& image) { return addTrainingSample(image, true); }

// Learns `image` as a negative with the object masked out: the mask is 0 over the box, widened by
// negativeMaskMargin and clipped, and 255 elsewhere. `box` is in the coordinates of `image`.
bool Nalvex::addNegativeSample(cv::Rect box, const cv::Mat& image) {
    box = rectSum(box, negativeMaskMargin);
    rectInsideImage(image, box);
    detectionMask = cv::Mat(image.size(), CV_8UC1, cv::Scalar(255));
    detectionMask(box).setTo(0);
    const bool learned = addNegativeROI(image);
    // Cleared whether or not the sample was learned, since the mask fits only this image's size.
    detectionMask = cv::Mat();
    return learned;
}

// The region still contains the object. The frame loop also uses it to make the grey pixels ready
// before learning, so both must get the same rectangle.
cv::Rect Nalvex::adjacentRegion(const cv::Mat& image) const {
    cv::Rect surroundings = rectSum(objectBB, cv::Size(200, 150));
    rectInsideImage(image, surroundings);
    return surroundings;
}

bool Nalvex::addNegativeAdiacent(const cv::Mat& image) {
    const cv::Rect surroundings = adjacentRegion(image);
    const cv::Mat crop = image(surroundings);
    // Moves the object's box from frame to crop coordinates: an object at x 300 in a crop starting
    // at 200 lies at 100.
    const cv::Rect inner(objectBB.x - surroundings.x, objectBB.y - surroundings.y,
                         objectBB.width, objectBB.height);
    return addNegativeSample(inner, crop);
}

// Runs during the first frame's preparation, once frameScale is fixed and before the object's own
// sample is learned.
void Nalvex::loadTrainingImages() {
    const auto learnFiles = [this](const std::vector<std::string>& names, bool negative) {
        for (const std::string& name : names) {
            cv::Mat image;
            loadImage(name, image, 0);
            // Files are enlarged like the frames, before the size check: a 20-pixel side at factor
            // 2 becomes 40 and passes the default minimum. An empty image skips the resize, which
            // would throw, and is caught by that check.
            if (frameScale > 1 && !image.empty())
                cv::resize(image, image, cv::Size(), frameScale, frameScale, cv::INTER_LINEAR);
            if (image.rows < minObjectSide || image.cols < minObjectSide)
                Log::fatal("Training image [" + name + "] is too small (minObjectSide: " +
                           toString(minObjectSide) + ")");
            const bool learned = negative ? addNegativeROI(image) : addTrainingSample(image, false);
            if (!learned)
                Log::fatal("Training image [" + name +
                           "] could not be trained. Maybe no keypoints were detected");
            // Each learned file raises the count by one: from the default 15, three files make 18.
            protectedSamples += 1;
        }
    };
    // Positives go first, so no keypoint of theirs can be discarded for resembling a negative
    // file.
    learnFiles(positiveImageFiles, false);
    learnFiles(negativeImageFiles, true);
}

void Nalvex::debugTrainingPool() {
    Log(1) << "\nTraining images: " << trainingPool.size() << " with " << negativeSampleCount
           << " negative. Positive Key: " << keySampleCount << std::endl;
    Log(1) << "Total keypoints learned (limit: " << maxTrainingKeypoints << "): " << totalKeypoints
           << " with " << totalKeypoints - negativeKeypoints << " positive and "
           << negativeKeypoints << " negatives" << std::endl;
    // Dividing as floats matters when the pool is empty: 0 / 0 then yields NaN, where an integer
    // division would be undefined.
    Log(1) << "Ratio Negative/Total: " << toString(float(negativeKeypoints) / float(totalKeypoints))
           << ", configRatio: " << toString(configRatio) << "\n"
           << std::endl;
}
