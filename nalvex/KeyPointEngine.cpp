/*
 * Bundles a detector, extractor and matcher under a name and picks the starting duplicate distance
 * by looking that name up in a small table.
 */
#include "nalvex/KeyPointEngine.h"

#include <iostream>
#include <utility>

#include "host/Log.h"

namespace {

struct NamedDistance {
    const char* name;
    float distance;
};

// Default duplicate distances, in each engine's own descriptor metric.
const NamedDistance defaultDistances[] = {
    {"ORB", 15.0f}, {"BRISK", 15.0f}, {"SURF", 0.15f}, {"SIFT", 30.0f}, {"FREAK", 3.0f},
};

}  // namespace

KeyPointEngine::KeyPointEngine(cv::Ptr<cv::FeatureDetector> detector,
                               cv::Ptr<cv::DescriptorExtractor> extractor,
                               cv::Ptr<cv::DescriptorMatcher> matcher, std::string name,
                               cv::Scalar color, bool useGrid)
    : detector(std::move(detector)),
      extractor(std::move(extractor)),
      matcher(std::move(matcher)),
      name(std::move(name)),
      color(color),
      minAllowedDistance(0.0f),
      useGrid(useGrid) {
    for (const NamedDistance& entry : defaultDistances) {
        // Compares the text, not pointers, and case counts: "orb" would end at the warning.
        // `this->` matters, since the parameter `name` was moved from and can no longer be relied
        // on.
        if (this->name == entry.name) {
            minAllowedDistance = entry.distance;
            return;
        }
    }
    Log::console() << "Warning, minAllowedDistance default value not found for " << this->name
              << std::endl;
}
