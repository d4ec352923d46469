#pragma once
// Exact brute-force nearest-neighbour matcher over a growing collection of
// train descriptor sets: a faster stand-in for cv::BFMatcher(norm, false)
// with the same results. It keeps one contiguous copy of the collection, so
// matching scans it with blocked popcount (Hamming) or dot-product (L2) kernels.
//
// Supports match()/knnMatch() with k = 1 and no masks; NORM_HAMMING on CV_8U
// rows and NORM_L2 on CV_32F rows. Descriptor data is copied when added: later
// changes to the caller's matrices are not seen (cv::BFMatcher would see them).

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "matching/HammingPool.h"
#include "matching/L2Pool.h"

class PoolMatcher : public cv::DescriptorMatcher {
public:
    // normType: cv::NORM_HAMMING or cv::NORM_L2 (the default, as cv::BFMatcher's).
    static cv::Ptr<PoolMatcher> create(int normType = cv::NORM_L2);
    explicit PoolMatcher(int normType);

    // Appends each matrix as the next train image. Empty matrices are images
    // without descriptors; the others must share one type and width.
    void add(cv::InputArrayOfArrays descriptors) override;
    void clear() override;
    bool isMaskSupported() const override { return false; }
    cv::Ptr<cv::DescriptorMatcher> clone(bool emptyTrainData = false) const override;

    // The nearest train descriptor of every query row, as match() gives it
    // (in query order, queries without one left out), into `matches`
    // (cleared first) without the per-query lists of the base's match().
    void matchNearest(const cv::Mat& queryDescriptors, std::vector<cv::DMatch>& matches);

    int getNormType() const { return normType; }
    // Descriptor rows over all train images.
    int poolRows() const { return normType == cv::NORM_HAMMING ? hamming.rows() : l2.rows(); }

protected:
    void knnMatchImpl(cv::InputArray queryDescriptors,
                      std::vector<std::vector<cv::DMatch>>& matches, int k,
                      cv::InputArrayOfArrays masks = cv::noArray(),
                      bool compactResult = false) override;
    void radiusMatchImpl(cv::InputArray queryDescriptors,
                         std::vector<std::vector<cv::DMatch>>& matches, float maxDistance,
                         cv::InputArrayOfArrays masks = cv::noArray(),
                         bool compactResult = false) override;

private:
    int normType;
    int descriptorCols = 0;        // of the first non-empty image; 0 while none
    std::vector<int> imageStarts;  // first pool row of every train image
    std::vector<int> rowImages;    // the train image of every pool row
    HammingPool hamming;           // the whole collection, for NORM_HAMMING
    L2Pool l2;                     // the whole collection, for NORM_L2
    // Per query of the last search: nearest pool row and its distance.
    std::vector<int> nearestRows;
    std::vector<float> nearestDistances;
    std::vector<int> bitCounts;  // the Hamming pool's distances
    // Searches the pool for every query row into the two lists above.
    void searchPool(const cv::Mat& query);
};
