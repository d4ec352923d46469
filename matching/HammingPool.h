#pragma once
// Bit-string descriptors packed into zero-padded 64-bit words, eight rows
// interleaved word by word, and the nearest-row search over them by Hamming
// distance.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

class HammingPool {
public:
    // Which search kernel: the fastest the processor runs (eight rows at a
    // time with vector popcounts where it has them), the scalar popcount
    // instruction, or plain C++. All give the same results.
    enum class Kernel { Fastest, Popcount, Portable };

    // Appends CV_8UC1 rows; every append has the width of the first.
    void append(const cv::Mat& descriptors);
    void clear();
    int rows() const { return rowCount; }

    // For every query row (CV_8UC1, the pool's width), the first pool row at
    // the smallest distance and that distance; row -1 when the pool is empty.
    void nearest(const cv::Mat& queries, int* bestRow, int* bestDistance,
                 Kernel kernel = Kernel::Fastest) const;

    // Rows per group: word k of rows 8g..8g+7 lie side by side.
    static constexpr int kLanes = 8;

private:
    int cols = 0;
    int words = 0;
    int rowCount = 0;
    // Groups of kLanes rows, each `words` x kLanes words; the last group's
    // missing rows are zero (and never reported).
    std::vector<uint64_t> bits;
};
