/*
 * Holds one training sample, with its per-engine lists sized in the constructor and indexed by
 * engine from then on; an engine index out of range throws.
 */
#include "nalvex/MultiImage.h"

#include <utility>

#include "Helper/helper.h"

MultiImage::MultiImage(cv::Mat image, size_t engineCount)
    : image(std::move(image)),
      keypoints(engineCount),
      descriptors(engineCount),
      goodMatches(engineCount),
      engineCount(engineCount),
      negative(false),
      usage(0),
      engineDescriptors(engineCount),
      addedAt(1),
      keySample(false) {
    // Read from the member: the parameter was moved from and no longer holds the image.
    const float cols = float(this->image.cols), rows = float(this->image.rows);
    corners = {{0, 0}, {cols, 0}, {cols, rows}, {0, rows}};
}

void MultiImage::addFeature(unsigned int engine, std::vector<cv::KeyPoint> keypoints,
                            cv::Mat descriptors) {
    CV_Assert(engine < engineCount);
    this->keypoints[engine] = std::move(keypoints);
    this->descriptors[engine] = descriptors;
    // Shares its data with the matrix stored just above. A second call for the same engine would
    // replace that one but append here.
    engineDescriptors[engine].push_back(descriptors);
}

std::vector<cv::Mat>& MultiImage::getEngineDescriptors(size_t engine) {
    CV_Assert(engine < engineCount);
    return engineDescriptors[engine];
}

void MultiImage::incrementUsage() { ++usage; }

void MultiImage::addGoodMatch(std::vector<cv::DMatch> matches) {
    goodMatches.push_back(std::move(matches));
}

void MultiImage::addGoodMatch(size_t engine, cv::DMatch match) {
    CV_Assert(engine < goodMatches.size());
    goodMatches[engine].push_back(match);
}

void MultiImage::clear() {
    goodMatches.clear();
    // Emptying first matters: resize alone would keep the old lists and their matches.
    goodMatches.resize(engineCount);
}

void MultiImage::show(size_t index) {
    const std::string title = "Training #" + std::to_string(index);
    showImage(image, negative ? "Negative " + title : title);
}
