#pragma once
// One learned training sample (positive: the object, negative: its
// surroundings) with its keypoints and descriptors for every engine.
// Copies share pixel and descriptor data with their source.

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

class MultiImage {
public:
    // `image` is shared, not copied; per-engine lists get engineCount empty entries.
    MultiImage(cv::Mat image, size_t engineCount);

    void addFeature(unsigned int engine, std::vector<cv::KeyPoint> keypoints,
                    cv::Mat descriptors);
    // The descriptor matrices handed to the engine's matcher (one entry).
    std::vector<cv::Mat>& getEngineDescriptors(size_t engine);
    void incrementUsage();
    void addGoodMatch(std::vector<cv::DMatch> matches);
    void addGoodMatch(size_t engine, cv::DMatch match);
    // Empties goodMatches back to engineCount empty lists.
    void clear();
    // Shows the image in "Training #<index>" ("Negative Training #<index>").
    void show(size_t index);

    cv::Mat image;
    // (0,0), (cols,0), (cols,rows), (0,rows).
    std::vector<cv::Point2f> corners;
    std::vector<std::vector<cv::KeyPoint>> keypoints;
    std::vector<cv::Mat> descriptors;
    std::vector<std::vector<cv::DMatch>> goodMatches;
    size_t engineCount;
    bool negative;
    // Frame keypoints this (negative) sample has rejected.
    int usage;
    std::string label;
    std::vector<std::vector<cv::Mat>> engineDescriptors;
    int addedAt;
    bool keySample;
};
