// Construction, default configuration, default engines and the diagnostic
// helpers of the keypoint tracker.

#include <ctime>
#include <iostream>

#include "Helper/helper.h"
#include "features/Surf.h"
#include "host/Log.h"
#include "matching/PoolMatcher.h"
#include "nalvex/Nalvex.h"

Nalvex::Nalvex() { init(); }

void Nalvex::init() {
    debug = true;
    debugScale = false;
    drawKeyPoint = false;
    drawKPNegativeDiscarded = false;
    houghDebug = false;
    learningDebug = false;
    debugLevel = 0;

    keySampleCount = 0;
    negativeSampleCount = 0;
    totalKeypoints = 0;
    negativeKeypoints = 0;
    lastNegativePruneFrame = 0;

    frameScale = 1;
    objectFound = false;
    frameCount = 0;
    detectionCount = 0;
    consecutiveDetections = 0;

    loadMethodsMedium();
    loadDefaultConfig();
}

void Nalvex::loadDefaultConfig() {
    learnPositive = true;
    learnNegative = true;
    filterPositiveKeypoints = true;
    negativeMaskMargin = cv::Size(10, 10);
    positiveLearningPeriod = 1;
    backgroundNegativePeriod = 75;
    adjacentNegativePeriod = 10;
    configRatio = 0.8f;
    pruningEnabled = true;
    maxTrainingKeypoints = 25000;
    protectedSamples = 15;
    useSearchWindow = true;
    searchWindowMargin = cv::Size(100, 60);
    usePreviousVote = true;
    minRequiredVotes = 3;
    maxPreviousVotes = 2;
    houghBinSize = 35;
    minObjectSide = 40;
    intelligentFallback = false;
    estimateScale = false;
    gridCellSide = 250;
    gridKeypointsPerCell = 400;
    skipIdleFenwix = true;
}

void Nalvex::setDebug(bool on) {
    debugLevel = on ? 1 : 0;
    drawKeyPoint = on;
    debug = on;
}

void Nalvex::clearTechniquePool() { engines.clear(); }

void Nalvex::addEngine(cv::Ptr<cv::FeatureDetector> detector,
                       cv::Ptr<cv::DescriptorExtractor> extractor,
                       cv::Ptr<cv::DescriptorMatcher> matcher, std::string name,
                       cv::Scalar color, bool useGrid) {
    engines.emplace_back(detector, extractor, matcher, name, color, useGrid);
}

namespace {

// ORB with a 14-pixel border and patch (the library default is 31), so that
// keypoints reach closer to the edges of small samples.
cv::Ptr<cv::ORB> makeOrb() {
    return cv::ORB::create(500, 1.2f, 8, 14, 0, 2, cv::ORB::HARRIS_SCORE, 14);
}

cv::Ptr<Surf> makeSurf() { return Surf::create(200.0, 2, 2, true, false); }

}  // namespace

// Detector and extractor are separate objects built alike: one only detects,
// the other only describes. The matchers are exact brute force (crossCheck
// off), Hamming for ORB and L2 for SURF.
void Nalvex::addMethodORB() {
    addEngine(makeOrb(), makeOrb(), PoolMatcher::create(cv::NORM_HAMMING), "ORB",
              cv::Scalar(255, 0, 0, 0), true);
}

void Nalvex::addMethodSURF() {
    addEngine(makeSurf(), makeSurf(), PoolMatcher::create(cv::NORM_L2), "SURF",
              cv::Scalar(0, 0, 255, 0), true);
}

void Nalvex::loadMethodsMedium() {
    clearTechniquePool();
    addMethodORB();
    addMethodSURF();
}

long Nalvex::profileStart(int level) { return debugLevel >= level ? long(std::clock()) : 0; }

long Nalvex::profileDebug(long start, std::string label, int level) {
    if (debugLevel < level) return 0;
    const long now = long(std::clock());
    Log::console() << label << ") Time elapsed: " << double(now - start) / 1000000.0 << std::endl;
    return now;
}

void Nalvex::debugShowImage(const cv::Mat& image, const std::string& title) {
    if (debug) showImage(image, title);
}
