#include "matching/HammingPool.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Pool rows per block: the block stays in the first-level cache while every
// query is compared with it.
constexpr int blockBytes = 16 * 1024;

// Fixed word counts unroll completely; 0 means "use `words`".
template <int fixedWords>
__attribute__((always_inline)) inline void searchBlocks(const uint64_t* queries, int queryCount,
                                                        const uint64_t* pool, int poolRows,
                                                        int words, int* bestRow,
                                                        int* bestDistance) {
    const int w = fixedWords ? fixedWords : words;
    const int blockRows = std::max(1, blockBytes / (w * 8));
    for (int begin = 0; begin < poolRows; begin += blockRows) {
        const int end = std::min(poolRows, begin + blockRows);
        for (int q = 0; q < queryCount; ++q) {
            const uint64_t* query = queries + size_t(q) * w;
            int best = bestDistance[q], row = bestRow[q];
            const uint64_t* train = pool + size_t(begin) * w;
            for (int j = begin; j < end; ++j, train += w) {
                int distance = 0;
                for (int k = 0; k < w; ++k) distance += __builtin_popcountll(query[k] ^ train[k]);
                // Strictly smaller only: the first row at the minimum wins.
                if (distance < best) {
                    best = distance;
                    row = j;
                }
            }
            bestDistance[q] = best;
            bestRow[q] = row;
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define POOL_MATCHER_X86 1
// The build targets generic x86-64; the popcount instruction is used when the
// processor has it.
template <int fixedWords>
__attribute__((target("popcnt"))) void searchPopcnt(const uint64_t* queries, int queryCount,
                                                     const uint64_t* pool, int poolRows,
                                                     int words, int* bestRow, int* bestDistance) {
    searchBlocks<fixedWords>(queries, queryCount, pool, poolRows, words, bestRow, bestDistance);
}
#endif

template <int fixedWords>
void searchPortable(const uint64_t* queries, int queryCount, const uint64_t* pool, int poolRows,
                    int words, int* bestRow, int* bestDistance) {
    searchBlocks<fixedWords>(queries, queryCount, pool, poolRows, words, bestRow, bestDistance);
}

}  // namespace

void HammingPool::append(const cv::Mat& descriptors) {
    CV_Assert(descriptors.type() == CV_8UC1 && descriptors.dims == 2);
    if (rowCount == 0 && cols == 0) {
        cols = descriptors.cols;
        words = (cols + 7) / 8;
    }
    CV_Assert(descriptors.cols == cols);
    const int first = rowCount;
    rowCount += descriptors.rows;
    bits.resize(size_t(rowCount) * words, 0);
    for (int r = 0; r < descriptors.rows; ++r)
        std::memcpy(&bits[size_t(first + r) * words], descriptors.ptr(r), size_t(cols));
}

void HammingPool::clear() {
    cols = words = rowCount = 0;
    bits.clear();  // keeps the capacity for the refill
}

void HammingPool::nearest(const cv::Mat& queries, int* bestRow, int* bestDistance,
                          bool portable) const {
    const int queryCount = queries.rows;
    std::fill(bestRow, bestRow + queryCount, -1);
    std::fill(bestDistance, bestDistance + queryCount, INT_MAX);
    if (rowCount == 0 || queryCount == 0) return;
    CV_Assert(queries.type() == CV_8UC1 && queries.cols == cols);
    std::vector<uint64_t> packed(size_t(queryCount) * words, 0);
    for (int r = 0; r < queryCount; ++r)
        std::memcpy(&packed[size_t(r) * words], queries.ptr(r), size_t(cols));

    const bool orbSized = words == 4;  // 32-byte descriptors (ORB, BRIEF-32)
#if POOL_MATCHER_X86
    static const bool hasPopcnt = __builtin_cpu_supports("popcnt");
    if (hasPopcnt && !portable)
        (orbSized ? searchPopcnt<4> : searchPopcnt<0>)(packed.data(), queryCount, bits.data(),
                                                       rowCount, words, bestRow, bestDistance);
    else
#endif
        (orbSized ? searchPortable<4> : searchPortable<0>)(packed.data(), queryCount, bits.data(),
                                                           rowCount, words, bestRow, bestDistance);
}
