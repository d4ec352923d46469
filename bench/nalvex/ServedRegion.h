#pragma once
// The first region exactly as a served tracker receives it (the client turns
// the ground truth into a rectangle, the protocol carries it as text, the
// server rounds it to an integer box), so that trackers run in process start
// from the same box as the programs over TraX; and a digest of answer boxes
// to check that two runs answered alike.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "eval/sequences/Sequence.h"

struct ServedRegion {
    cv::Rect box;                      // the tracker's firstBB
    std::vector<cv::Point2f> corners;  // its firstCorners
};

ServedRegion servedRegion(const Annotation& annotation);

// FNV-1a over the rounded coordinates of each box in order; start from kBoxDigestSeed.
constexpr std::uint64_t kBoxDigestSeed = 1469598103934665603ull;
std::uint64_t addToDigest(std::uint64_t digest, const cv::Rect2d& box);
