#pragma once

#include <opencv2/core.hpp>

#include <iosfwd>
#include <vector>

// Pairs two keypoint sets one to one (same octave, nearest within 1 px) and
// summarises how far the pairs and their descriptors differ.
struct KeypointComparison {
    int reference = 0, ours = 0;
    int paired = 0;
    int found = 0;          // pairs within 0.5 px, size within 1 %, angle within 2 degrees
    int roundingLevel = 0;  // pairs equal up to float rounding
    int identical = 0;      // pairs equal bit for bit, descriptor included
    double maxPosition = 0, maxSizeRelative = 0, maxAngle = 0, maxResponseRelative = 0;
    double medianDescriptor = 0, maxDescriptor = 0;

    double foundShare() const { return reference ? double(found) / reference : 1; }
    double extraShare() const { return ours ? double(ours - paired) / ours : 0; }
};

KeypointComparison compareKeypoints(const std::vector<cv::KeyPoint>& reference,
                                    const cv::Mat& referenceDescriptors,
                                    const std::vector<cv::KeyPoint>& ours,
                                    const cv::Mat& ourDescriptors);

std::ostream& operator<<(std::ostream& os, const KeypointComparison& c);
