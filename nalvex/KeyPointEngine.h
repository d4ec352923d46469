#pragma once
// One feature engine of the keypoint tracker: a detector, a descriptor
// extractor and a matcher over the training pool, under a name and a colour.
// Engines are identified by their position in the tracker's engine list.

#include <string>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

class KeyPointEngine {
public:
    // Sets minAllowedDistance from the name ("ORB", "BRISK", "SURF", "SIFT",
    // "FREAK"); any other name gives 0 and a warning on standard output.
    KeyPointEngine(cv::Ptr<cv::FeatureDetector> detector,
                   cv::Ptr<cv::DescriptorExtractor> extractor,
                   cv::Ptr<cv::DescriptorMatcher> matcher, std::string name,
                   cv::Scalar color, bool useGrid);

    cv::Ptr<cv::FeatureDetector> detector;
    cv::Ptr<cv::DescriptorExtractor> extractor;
    // One train set per pool entry, in pool order: a match's image index is
    // the pool index.
    cv::Ptr<cv::DescriptorMatcher> matcher;
    std::string name;
    cv::Scalar color;
    // Distance in the engine's descriptor metric below which two keypoints
    // of a new positive sample count as the same.
    float minAllowedDistance;
    bool useGrid;
};

