// The frame loop. This one source builds both programs' loops, as the two
// instances of Nalvex::frameLoop: with the Fenwix fallback (nalvex-hybrid)
// it reports the embedded Fenwix's box once the fallback is chosen and treats
// an empty pool as fatal; without (nalvex) it always reports its own box and
// only logs an empty pool.

#include <iostream>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "Helper/helper.h"
#include "host/Log.h"
#include "nalvex/LocalizerHT.h"
#include "nalvex/Nalvex.h"

namespace {

const char* const kEmptyPool = "Empty train. Are you trying to track a texture-less object?";

// Fewer keypoints than this in the first sample: too little texture to track by keypoints.
const int kMinInitialKeypoints = 37;
// More SURF keypoints than this in the first sample: Fenwix is chosen as well.
const int kMaxInitialSurfKeypoints = 50;
// Objects lost within the first 19 frames are handed to Fenwix for good.
const int kLastEarlyLossFrame = 19;
// The lost object is searched by its template after this frame.
const int kTemplateRecoveryFrame = 100;
// Fenwix writes its per-frame lines at this log level.
const int kFenwixFrameLogLevel = 2;
// How far beyond a view of the scene a detector reads the scene around it
// (ORB's first pyramid level takes its 14-pixel border from there), with room
// to spare: the pixels a view's detection reads are made with the view's.
const int kDetectorReach = 32;

// An enlarged frame that took the drawings goes back to the host's size.
void shrinkBack(cv::Mat& frame, cv::Size hostSize, int frameScale) {
    if (frame.size() != hostSize)
        cv::resize(frame, frame, cv::Size(), 1.0 / frameScale, 1.0 / frameScale,
                   cv::INTER_NEAREST);
}

// Makes the scene's pixels a detection on the view `region` reads.
void makeForDetection(EnlargedFrame& scene, const cv::Rect& region) {
    scene.greyRegion(cv::Rect(region.x - kDetectorReach, region.y - kDetectorReach,
                              region.width + 2 * kDetectorReach,
                              region.height + 2 * kDetectorReach));
}

}  // namespace

template <bool kFenwixFallback>
void Nalvex::frameLoop() {
    // A frame too large to enlarge is left out by every part of the tracker,
    // the embedded Fenwix included: the answer stays the last box, and the
    // next frame is matched against the last one tracked.
    if (!prepare()) return;
    const long frameMark = profileStart(1);
    Log(1) << "\n\nFrame #" << frameCount << std::endl;

    // The grey working frame, whole on frames that draw (prepare), else
    // made below where it is read.
    cv::Mat scene = enlargedFrame.grey();
    if (frame.channels() == 1) cv::cvtColor(frame, frame, cv::COLOR_GRAY2BGR);

    if (hasPositiveArea(firstBB) && frameCount == 1) {
        rectInsideImage(frame, objectBB);
        Log(1) << "First BB: " << objectBB << (frameScale > 1 ? " [ENLARGED!] " : "") << std::endl;
        if (addTrainingSample(scene(objectBB), false)) {
            for (size_t i = 0; i < engines.size(); ++i)
                Log::console() << "Engine: " << engines[i].name
                          << " keypoints: " << trainingPool[0].descriptors[i].rows << std::endl;
            initialKeypoints = totalKeypoints;
            Log::console() << "Total positive keypoints: " << initialKeypoints << std::endl;
            addNegativeAdiacent(scene);
        }
        useFenwix = initialKeypoints < kMinInitialKeypoints ||
                    (!trainingPool.empty() && trainingPool[0].descriptors.size() > 1 &&
                     trainingPool[0].descriptors[1].rows > kMaxInitialSurfKeypoints);
        objectFound = true;
    }

    if (frameCount == 1) {
        fenwix.firstBB = originalFirstBB;
        fenwix.firstCorners = firstCorners;
        fenwix.debug = debug;
    }
    // Fenwix always builds its grid on the first frame. Later it runs only
    // while its box may still be reported (the hybrid loop, with the fallback
    // chosen or still possible), its drawings shown or its frame lines logged.
    // Once none of these holds it stops for good: its cells would be stale if
    // debug or the log level came back later.
    const bool boxMayBeReported =
        kFenwixFallback && (useFenwix || frameCount <= kLastEarlyLossFrame);
    if (skipIdleFenwix && frameCount > 1 && !boxMayBeReported && !debug && !fenwix.debug &&
        Log::level < kFenwixFrameLogLevel)
        fenwixIdle = true;
    if (!fenwixIdle) {
        fenwix.frame = originalFrame;
        fenwix.track();
    }

    if constexpr (kFenwixFallback) {
        if (useFenwix) {
            currentBB = fenwix.currentBB;
            objectFound = true;
            shrinkBack(frame, originalFrame.size(), frameScale);
            enlargedFrame.releaseFrame();
            return;
        }
        if (trainingPool.empty()) Log::fatal(kEmptyPool);
    } else {
        if (trainingPool.empty()) Log(2) << kEmptyPool << std::endl;
    }

    LocalizerHT hough(houghBinSize, minRequiredVotes, maxPreviousVotes);
    searchOffset = cv::Point2f(0, 0);
    cv::Mat searchWindow = scene;
    bool windowChosen = false;
    if (objectFound) {
        if (usePreviousVote) hough.addPreviousVote(lastBestBucket);
        if (useSearchWindow) {
            cv::Rect window = rectSum(objectBB, searchWindowMargin);
            rectInsideImage(scene, window);
            if (rectSizeCheck(window, minObjectSide)) {
                windowChosen = true;
                searchOffset = window.tl();
                searchWindow = scene(window);
                if (drawingOnFrame) drawRect(frame, window, cv::Scalar(0, 0, 0, 0), 1);
            }
        }
    }
    if (!windowChosen && firstFrame.cols > 200) {
        const int w = firstFrame.cols, h = firstFrame.rows;
        cv::Rect window(int(0.1 * w), int(0.1 * h), int(0.8 * w), int(0.75 * h));
        rectInsideImage(scene, window);  // a later frame may be smaller than the first
        searchWindow = scene(window);
        searchOffset = window.tl();
        if (drawingOnFrame) drawRect(frame, window, cv::Scalar(0, 0, 0, 0), 1);
    }
    makeForDetection(enlargedFrame, cv::Rect(cv::Point(searchOffset), searchWindow.size()));

    LHTBucket best;
    for (size_t i = 0; i < engines.size(); ++i) {
        KeyPointEngine& engine = engines[i];
        const bool lastEngine = i + 1 == engines.size();
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        feature(engine, searchWindow, keypoints, descriptors);
        shiftKeyPoints(keypoints, searchOffset);
        if (drawKeyPoint) cv::drawKeypoints(frame, keypoints, frame, cv::Scalar(30, 30, 30, 0));

        std::vector<cv::DMatch> goodMatches;
        std::vector<cv::KeyPoint> matchedKeypoints;
        match(engine, descriptors, goodMatches, matchedKeypoints, keypoints);
        if (drawKeyPoint) cv::drawKeypoints(frame, matchedKeypoints, frame, engine.color);

        houghTimer = profileStart(1);
        hough.addMatches(goodMatches, i, keypoints, trainingPool);
        profileDebug(houghTimer, "Hough", 1);

        if (!intelligentFallback && !lastEngine) continue;
        hough.getBestEntry(best);
        Log(2) << "BestLHT entry votes: " << best.votes << ", min required: " << minRequiredVotes
               << std::endl;
        if (best.votes < minRequiredVotes) {
            if (!lastEngine) continue;
            objectFound = false;
            consecutiveDetections = 0;
            break;
        }

        if (estimateScale && frameCount > 20) calcScale(best);
        if (best.meanTrainSize.width < 1 || best.meanTrainSize.height < 1)
            best.meanTrainSize = cv::Size2f(lastObjectSize);
        objectBB = best.getRect();
        const int unclippedArea = objectBB.area();
        rectInsideImage(scene, objectBB);
        if (!rectSizeCheck(objectBB, minObjectSide)) {
            Log::warning("Object ROI too small: " + toString(objectBB));
            break;
        }
        if (objectBB.area() < unclippedArea)
            Log(2) << "Some of the object parts are out of scene" << std::endl;
        makeForDetection(enlargedFrame, objectBB);  // the template, and learning's positive
        const cv::Mat objectPatch = scene(objectBB);
        objectTemplate = objectPatch.clone();
        Log(2) << "Target Object FOUND!" << std::endl;
        consecutiveDetections += 1;
        detectionCount += 1;
        objectFound = true;
        lastBestBucket = best;
        lastObjectSize = cv::Size(best.meanTrainSize);
        // Learning's negatives: the whole frame but the object, or the ring around it.
        if (learnsBackgroundNegative())
            enlargedFrame.wholeGrey();
        else if (learnsAdjacentNegative())
            makeForDetection(enlargedFrame, adjacentRegion(scene));
        onlineLearning(scene, objectPatch, unclippedArea);
        break;
    }

    profileDebug(frameMark, "Frame total", 1);
    if (houghDebug) hough.debug(frame);
    debugTrainingPool();

    // Besides the keypoint budget, the sample count is bounded by what a
    // matcher can index: a full pool learns nothing until it is pruned.
    const long pruneMark = profileStart(1);
    if (pruningEnabled &&
        (totalKeypoints > maxTrainingKeypoints || trainingPool.size() >= maxPoolSamples))
        prune();
    if (pruningEnabled && frameCount > 30 && !areNegativesWithinLimit()) pruneNegative();
    profileDebug(pruneMark, "Pruning", 1);

    // A template larger than the scene (frames shrank) cannot be searched.
    if (!objectFound && frameCount > kTemplateRecoveryFrame && !objectTemplate.empty() &&
        objectTemplate.cols <= scene.cols && objectTemplate.rows <= scene.rows) {
        scene = enlargedFrame.wholeGrey();
        objectBB = cv::Rect(templateSearch.find(scene, objectTemplate), objectTemplate.size());
        objectFound = true;
        profileDebug(pruneMark, "Template search", 1);
    }

    if (objectFound) currentBB = getObjectROI();
    shrinkBack(frame, originalFrame.size(), frameScale);
    enlargedFrame.releaseFrame();  // the host's frame is not held past the call
    if (!objectFound && frameCount <= kLastEarlyLossFrame) useFenwix = true;
}

template void Nalvex::frameLoop<true>();
template void Nalvex::frameLoop<false>();
