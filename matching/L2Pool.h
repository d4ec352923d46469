#pragma once
// Float descriptors laid out for a blocked search (rows zero padded to a
// multiple of 8 floats, the row count to a multiple of 16, norms kept beside,
// and a few head dimensions of every row transposed sixteen rows at a time for
// a first, partial distance), and the nearest-row search over them by
// Euclidean distance, bit-identical to cv::BFMatcher(NORM_L2) for any finite
// values (where the fast stage's float sums could overflow, it measures every
// row in full instead).

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

class L2Pool {
public:
    // Rows per group of the head table.
    static constexpr int kHeadLanes = 16;
    // Which search kernel: sixteen rows per vector where the processor has
    // 512-bit vectors (the head stage on 8-bit integers where it has their
    // dot product: Fastest; in single precision: Avx512), eight with 256-bit
    // ones, or plain C++. All give the same results.
    enum class Kernel { Fastest, Avx512, Avx2, Portable };

    // Appends CV_32FC1 rows; every append has the width of the first.
    void append(const cv::Mat& descriptors);
    void clear();
    int rows() const { return rowCount; }

    // For every query row (CV_32FC1, the pool's width), the pool row and the
    // distance cv::BFMatcher reports: the distance is the float square root
    // of cv::hal::normL2Sqr_, and the lowest row whose distance has the
    // smallest bit pattern (as a signed integer, below that of FLT_MAX) wins.
    // Row -1 when no row qualifies (empty pool, or only non-finite distances).
    void nearest(const cv::Mat& queries, int* bestRow, float* bestDistance,
                 Kernel kernel = Kernel::Fastest) const;

private:
    // Every row measured with OpenCV's kernel: the search for large norms.
    void nearestInFull(const float* queries, size_t queryStep, int queryCount, int* bestRow,
                       float* bestDistance) const;

    int dims = 0;
    int stride = 0;  // floats per stored row
    int rowCount = 0;
    std::vector<float> values;
    // Padding rows: squared norm +infinity (never near), norm 0.
    std::vector<float> squaredNorms, norms;
    std::vector<int> headIndex;  // the dimensions of the first stage
    // Per group of kHeadLanes rows: head dimension k of the rows side by side.
    std::vector<float> heads;
    std::vector<float> headSquared, headNorms;  // of the head dimensions, per row
    // The head table quantized to 8 bits, four dimensions per word, grouped
    // alike; per row its scale, -128 times the sum of its values, and the
    // norms of the quantized head and of its residual.
    std::vector<uint32_t> headQuads;
    std::vector<float> quantScale;
    std::vector<int32_t> quantBias;
    std::vector<float> quantNorm, quantResidual;
    // Some row's squared norm is beyond what the fast stage's float sums hold
    // (or not a number): the pool is then searched row by row in full.
    bool largeNorms = false;
};
