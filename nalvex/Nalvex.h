#pragma once
// Keypoint detection tracker: ORB and SURF engines learn positive samples of
// the object and negative samples of its surroundings; every frame the
// keypoints of a search window are matched against that pool and a Hough
// vote locates the object. An embedded Fenwix tracker takes over (in the
// hybrid program) for objects with too few keypoints or lost early.

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "fenwix/Fenwix.h"
#include "host/Tracker.h"
#include "nalvex/EnlargedFrame.h"
#include "nalvex/KeyPointEngine.h"
#include "nalvex/LHTBucket.h"
#include "nalvex/MultiImage.h"
#include "nalvex/TemplateSearch.h"

// A box has an area only when both its sides are positive (a box with two
// negative sides has a positive product but no pixels).
bool hasPositiveArea(const cv::Rect& box);

class Nalvex : public Tracker {
public:
    Nalvex();

    // The frame loop of the library linked: nalvex runs frameLoop<true>,
    // nalvex_standalone frameLoop<false> (NalvexLoopChoice.cpp).
    void track() override;
    // Both frame loops (NalvexTrack.cpp): with the embedded Fenwix's box as
    // fallback (nalvex-hybrid) or Nalvex's own box always (nalvex).
    template <bool fenwixFallback>
    void frameLoop();

    // ---- Configuration and state (NalvexState.cpp).

    // Resets the tracking state, installs the default engines and loads the
    // default configuration. Called by the constructor only.
    void init();
    // Gives every configuration member its default; touches nothing else.
    void loadDefaultConfig();
    // One switch for debugLevel (1/0), drawKeyPoint and the base's debug.
    void setDebug(bool on);
    void clearTechniquePool();
    void addEngine(cv::Ptr<cv::FeatureDetector> detector,
                   cv::Ptr<cv::DescriptorExtractor> extractor,
                   cv::Ptr<cv::DescriptorMatcher> matcher, std::string name, cv::Scalar color,
                   bool useGrid);
    void addMethodORB();
    void addMethodSURF();
    // ORB (engine 0), then SURF (engine 1).
    void loadMethodsMedium();
    // clock() when debugLevel >= level, else 0 without reading the clock.
    long profileStart(int level);
    // When debugLevel >= level prints "<label>) Time elapsed: <seconds>" and
    // returns the new clock reading; otherwise prints nothing and returns 0.
    long profileDebug(long start, std::string label, int level);
    // Shows the image only while the base's debug is set.
    void debugShowImage(const cv::Mat& image, const std::string& title);

    // ---- Detection (NalvexFeature.cpp).

    // Detects (grid-adapted on large images, masked by detectionMask) and
    // describes keypoints of a grey image with one engine. Coordinates are
    // relative to the image; descriptors stay untouched when none remain.
    void feature(const KeyPointEngine& engine, const cv::Mat& image,
                 std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors);

    // ---- Training pool (NalvexTraining.cpp). A false result means nothing
    // changed anywhere: pool, counters and matchers stay in step.

    bool addTrainingSample(const cv::Mat& image, bool negative);
    bool addNegativeROI(const cv::Mat& image);
    // The whole image except the box grown by negativeMaskMargin.
    bool addNegativeSample(cv::Rect box, const cv::Mat& image);
    // The ring around objectBB in the image.
    bool addNegativeAdiacent(const cv::Mat& image);
    // That ring's box: objectBB grown by 200 x 150, clipped to the image.
    cv::Rect adjacentRegion(const cv::Mat& image) const;
    // Learns positiveImageFiles then negativeImageFiles (first frame only);
    // a file too small or without keypoints is fatal.
    void loadTrainingImages();
    void debugTrainingPool();

    // ---- Matching (NalvexMatch.cpp).

    // Nearest pool descriptor of every frame descriptor; matches on negative
    // samples are dropped and counted in the sample's usage. Appends the
    // surviving matches and their frame keypoints, in frame-keypoint order.
    void match(KeyPointEngine& engine, cv::Mat& descriptors, std::vector<cv::DMatch>& goodMatches,
               std::vector<cv::KeyPoint>& matchedKeypoints,
               std::vector<cv::KeyPoint>& frameKeypoints);
    void matchSimpleImplementation(KeyPointEngine& engine, cv::Mat& descriptors,
                                   std::vector<cv::DMatch>& goodMatches,
                                   std::vector<cv::KeyPoint>& matchedKeypoints,
                                   std::vector<cv::KeyPoint>& frameKeypoints);
    // The nearest descriptor of every row in the engine's matcher, as its
    // match() gives it, into poolMatches (a pool matcher is asked directly,
    // without match()'s list per row).
    void nearestInPool(KeyPointEngine& engine, const cv::Mat& descriptors);

    // ---- Scale estimation (NalvexScale.cpp).

    // Refines bucket.meanTrainSize from the distance ratios of consecutive
    // vote pairs of each voting training image; returns the width ratio
    // new / previous in both components.
    cv::Size2f calcScale(LHTBucket& bucket);

    // ---- Online learning and pruning (NalvexLearning.cpp).

    // After a detection: a positive from the object crop (only when the box
    // lies wholly inside the frame) and negatives at their periods.
    void onlineLearning(const cv::Mat& frameGray, const cv::Mat& crop, int unclippedArea);
    // Whether this frame's online learning takes the ring around the object,
    // or the whole frame but the object, as a negative.
    bool learnsAdjacentNegative() const;
    bool learnsBackgroundNegative() const;
    // Drops the oldest 30 % of the keypoints of each kind, past the protected head.
    void prune();
    // Drops the oldest 30 % of the negative samples, at most every 25 frames.
    bool pruneNegative();
    // True while the negative share of the pool's keypoints is below configRatio.
    bool areNegativesWithinLimit();
    // Recounts the pool and refills every matcher from it, in pool order.
    void reTrain();

    // ---- Frame preparation and output box (NalvexPrepare.cpp).

    // Counts the frame, keeps an unscaled copy, enlarges small objects' frames
    // by frameScale; on the first frame sets up objectBB and the extra samples.
    // False, with a line on standard error, for a later frame that enlarged
    // would pass the working-frame bound: such a frame is not tracked.
    // The working frame is made lazily (enlargedFrame): whole on the first
    // frame and whenever the frame takes drawings, else region by region.
    bool prepare();
    // Some switch draws on the working frame (or may turn one on mid-frame).
    bool drawsOnFrame() const;
    // objectBB without the top-left margin and the enlargement.
    cv::Rect getObjectROI();

    // ---- Keyboard control and training listing (NalvexKeyboard.cpp).

    // Reads one key and acts on it; false only for Escape.
    bool keyboardCallback(int waitMs);
    // Announces a setting change and waits briefly.
    void cset(std::string text);
    // Lists every sample (the first 101 unless all), then waits for a key.
    void debugTrains(bool all, std::string text);

    // A brute-force matcher indexes at most 8191 train images: a pool of this
    // many samples refuses new ones and is pruned at the end of the frame.
    static constexpr size_t maxPoolSamples = 8000;

    // ---- Configuration: every default is given by loadDefaultConfig.
    bool learnPositive{};
    bool learnNegative{};
    bool filterPositiveKeypoints{};
    cv::Size negativeMaskMargin;
    bool intelligentFallback{};
    bool useSearchWindow{};
    cv::Size searchWindowMargin;
    bool estimateScale{};
    bool pruningEnabled{};
    int maxTrainingKeypoints{};
    size_t protectedSamples{};
    int positiveLearningPeriod{};
    int backgroundNegativePeriod{};
    int adjacentNegativePeriod{};
    float configRatio{};
    bool usePreviousVote{};
    unsigned int minRequiredVotes{};
    unsigned int maxPreviousVotes{};
    int houghBinSize{};
    int minObjectSide{};
    int gridCellSide{};
    int gridKeypointsPerCell{};
    // Stop running the embedded Fenwix once nothing can use or show its work.
    bool skipIdleFenwix{};

    // ---- Debug switches.
    int debugLevel{};
    bool debugScale{};
    bool drawKeyPoint{};
    bool drawKPNegativeDiscarded{};
    bool houghDebug{};
    bool learningDebug{};

    // ---- State.
    std::vector<KeyPointEngine> engines;
    int detectionCount{};
    int consecutiveDetections{};
    int lastNegativePruneFrame{};
    long houghTimer{};
    int keySampleCount{};
    int negativeSampleCount{};
    int totalKeypoints{};
    int negativeKeypoints{};
    // Sample i's descriptors are train image i of every engine's matcher.
    std::vector<MultiImage> trainingPool;
    cv::Mat objectTemplate;
    // Finds the lost object by its template; keeps the template's spectrum.
    TemplateSearch templateSearch;
    // The matches of the last nearestInPool, kept for the next.
    std::vector<cv::DMatch> poolMatches;
    cv::Rect objectBB;
    LHTBucket lastBestBucket;
    cv::Size lastObjectSize;
    cv::Point2f searchOffset;
    cv::Mat firstFrame;
    int frameScale = 1;
    cv::Mat detectionMask;
    std::vector<std::string> positiveImageFiles;
    std::vector<std::string> negativeImageFiles;
    cv::Rect originalFirstBB;
    cv::Mat originalFrame;
    // The working frame of this call, enlarged and grey, made where read.
    EnlargedFrame enlargedFrame;
    // Set by prepare: frame is the whole working frame this call and takes
    // the drawings; otherwise it stays the host's frame, undrawn.
    bool drawingOnFrame{};
    int initialKeypoints{};
    bool useFenwix{};
    // Set by the frame loop when skipIdleFenwix stops the embedded Fenwix; never cleared.
    bool fenwixIdle{};
    Fenwix fenwix;
};
