#pragma once
// Bit-string descriptors packed into zero-padded 64-bit words, one row after
// another, and the nearest-row search over them by Hamming distance.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

class HammingPool {
public:
    // Appends CV_8UC1 rows; every append has the width of the first.
    void append(const cv::Mat& descriptors);
    void clear();
    int rows() const { return rowCount; }

    // For every query row (CV_8UC1, the pool's width), the first pool row at
    // the smallest distance and that distance; row -1 when the pool is empty.
    // `portable` uses the plain C++ kernel instead of the vector one (same results).
    void nearest(const cv::Mat& queries, int* bestRow, int* bestDistance,
                 bool portable = false) const;

private:
    int cols = 0;
    int words = 0;
    int rowCount = 0;
    std::vector<uint64_t> bits;
};
