// Keypoint detection and description with one feature engine.

#include <opencv2/features2d.hpp>

#include "Helper/helper.h"
#include "features/GridAdaptedFeatureDetector.h"
#include "host/Log.h"
#include "nalvex/Nalvex.h"

namespace {

// Images above this many pixels are detected cell by cell, so that keypoints
// spread over the whole image instead of crowding in its busiest part.
const int kGridMinArea = 129600;

}  // namespace

void Nalvex::feature(const KeyPointEngine& engine, const cv::Mat& image,
                     std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors) {
    Log(2) << "Using: " << engine.name << " on size: " << toString(image.size()) << std::endl;
    long mark = profileStart(1);
    keypoints.clear();
    // ORB cannot build its pyramid on an image one pixel high or wide (it
    // throws), and no detector finds a keypoint in one.
    if (image.rows < 2 || image.cols < 2) {
        descriptors.release();
        Log::warning("No keypoints extracted with " + engine.name);
        return;
    }

    cv::Ptr<cv::FeatureDetector> detector = engine.detector;
    if (engine.useGrid && image.cols * image.rows > kGridMinArea) {
        const int gridRows = std::max(image.rows / gridCellSide, 1);
        const int gridCols = std::max(image.cols / gridCellSide, 1);
        const int limit = gridRows * gridCols * gridKeypointsPerCell;
        Log(2) << "Uing a GRID. Limit KeyPoint: " << limit << std::endl;
        detector = GridAdaptedFeatureDetector::create(engine.detector, limit, gridRows, gridCols);
    }

    // SIFT is given the whole image and filtered afterwards; every other
    // detector takes the mask itself.
    const bool maskAfter = engine.name == "SIFT";
    if (!detectionMask.empty() && !maskAfter) {
        Log(2) << "Using MASK for detection" << std::endl;
        detector->detect(image, keypoints, detectionMask);
    } else {
        detector->detect(image, keypoints);
    }
    if (!detectionMask.empty() && maskAfter) {
        Log(2) << "Detected SIFT, manual mask filtering" << std::endl;
        cv::KeyPointsFilter::runByPixelsMask(keypoints, detectionMask);
    }
    mark = profileDebug(
        mark, "Detected " + toString(keypoints.size()) + " kps with " + engine.name, 1);

    if (engine.name == "ORB") filterKeyPointsByKernel(keypoints, 2);

    if (keypoints.empty()) {
        Log::warning("No keypoints extracted with " + engine.name);
        return;
    }
    // compute may drop keypoints it cannot describe and reorders the rest:
    // row i of the descriptors always belongs to keypoints[i] as it returns.
    engine.extractor->compute(image, keypoints, descriptors);
    profileDebug(mark, "Computed", 1);
}
