/*
 * Finds, for each query descriptor, the pool row with the fewest differing bits. append() packs
 * rows into 64-bit words and interleaves them in groups of kLanes, word k of a group's rows lying
 * side by side. nearest() packs the queries, picks a kernel by request and processor, and fills
 * one row and one distance per query. The kernels share one tie rule, the lowest row wins, so the
 * choice affects speed and not the answer. clear() lets the next append() set a new width.
 */
#include "matching/HammingPool.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define POOL_MATCHER_X86 1
#include <immintrin.h>
#endif

namespace {

constexpr int kLanes = HammingPool::kLanes;
// Pool bytes per block: the block stays in the first-level cache while every
// query is compared with it.
constexpr int blockBytes = 16 * 1024;

// With 4 words and 8 lanes a group takes 4 * 8 * 8 = 256 bytes, so a block holds 64 groups, or 512
// rows; very wide rows still get one group per block.
int groupsPerBlock(int words) { return std::max(1, blockBytes / (words * 8 * kLanes)); }

// Fixed word counts unroll completely; 0 means "use `words`". Rows are read
// in place from the interleaved groups.
template <int fixedWords>
__attribute__((always_inline)) inline void searchBlocks(const uint64_t* queries, int queryCount,
                                                        const uint64_t* pool, int poolRows,
                                                        int words, int* bestRow,
                                                        int* bestDistance) {
    const int w = fixedWords ? fixedWords : words;
    const int blockRows = groupsPerBlock(w) * kLanes;
    for (int begin = 0; begin < poolRows; begin += blockRows) {
        const int end = std::min(poolRows, begin + blockRows);
        for (int q = 0; q < queryCount; ++q) {
            const uint64_t* query = queries + size_t(q) * w;
            // Resumes from the best of the earlier blocks, so the result spans the whole pool
            // although each block is scanned for all queries in turn.
            int best = bestDistance[q], row = bestRow[q];
            for (int j = begin; j < end; ++j) {
                // With 4 words and 8 lanes, row 10 starts at word 1 * 4 * 8 + 2 = 34 and its next
                // words follow 8 apart, at 42, 50 and 58.
                const uint64_t* train = pool + size_t(j / kLanes) * w * kLanes + j % kLanes;
                int distance = 0;
                for (int k = 0; k < w; ++k)
                    distance += __builtin_popcountll(query[k] ^ train[size_t(k) * kLanes]);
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

#if POOL_MATCHER_X86
// The build targets generic x86-64; the popcount instruction is used when the
// processor has it.
template <int fixedWords>
__attribute__((target("popcnt"))) void searchPopcnt(const uint64_t* queries, int queryCount,
                                                     const uint64_t* pool, int poolRows,
                                                     int words, int* bestRow, int* bestDistance) {
    // searchBlocks has to be inlined here: only then is its bit count compiled under this
    // function's popcnt target.
    searchBlocks<fixedWords>(queries, queryCount, pool, poolRows, words, bestRow, bestDistance);
}

// Eight rows at a time: one vector holds word k of a group's eight rows, so a
// query word broadcast against it gives eight partial distances. Each lane
// keeps the first group at its own minimum (strictly smaller wins, groups in
// increasing order); the lanes are merged at the end by distance, then row.
template <int fixedWords>
__attribute__((target("avx512f,avx512vpopcntdq"))) void searchLanes(
    const uint64_t* queries, int queryCount, const uint64_t* pool, int poolRows, int words,
    int* bestRow, int* bestDistance) {
    const int w = fixedWords ? fixedWords : words;
    const int groups = (poolRows + kLanes - 1) / kLanes;
    const int blockGroups = groupsPerBlock(w);
    // Per query and lane: the smallest distance so far and its group.
    std::vector<uint64_t> laneBest(size_t(queryCount) * kLanes, UINT64_MAX);
    std::vector<uint64_t> laneGroup(size_t(queryCount) * kLanes, 0);
    const __m512i one = _mm512_set1_epi64(1);
    // The last group's missing rows never count.
    const int lastRows = poolRows - (groups - 1) * kLanes;
    // With 13 rows there are 2 groups and lastRows is 5, giving the mask 0b00011111; a full last
    // group gives 0xFF. The padding lanes hold zeros and would otherwise compete as real rows.
    const __mmask8 lastValid = __mmask8((1u << lastRows) - 1);
    for (int begin = 0; begin < groups; begin += blockGroups) {
        const int end = std::min(groups, begin + blockGroups);
        for (int q = 0; q < queryCount; ++q) {
            const uint64_t* query = queries + size_t(q) * w;
            __m512i best = _mm512_loadu_si512(&laneBest[size_t(q) * kLanes]);
            __m512i bestGroup = _mm512_loadu_si512(&laneGroup[size_t(q) * kLanes]);
            __m512i group = _mm512_set1_epi64(begin);
            const uint64_t* train = pool + size_t(begin) * w * kLanes;
            for (int g = begin; g < end; ++g, train += size_t(w) * kLanes) {
                __m512i distance = _mm512_popcnt_epi64(
                    _mm512_xor_si512(_mm512_set1_epi64(int64_t(query[0])),
                                     _mm512_loadu_si512(train)));
                for (int k = 1; k < w; ++k)
                    distance = _mm512_add_epi64(
                        distance, _mm512_popcnt_epi64(_mm512_xor_si512(
                                      _mm512_set1_epi64(int64_t(query[k])),
                                      _mm512_loadu_si512(train + size_t(k) * kLanes))));
                // Lanes start at UINT64_MAX, so the first valid row in a lane wins. The comparison
                // must be unsigned: a signed one would read that start value as -1 and accept
                // nothing.
                const __mmask8 smaller = _mm512_mask_cmplt_epu64_mask(
                    g + 1 == groups ? lastValid : __mmask8(0xFF), distance, best);
                best = _mm512_mask_mov_epi64(best, smaller, distance);
                bestGroup = _mm512_mask_mov_epi64(bestGroup, smaller, group);
                group = _mm512_add_epi64(group, one);
            }
            _mm512_storeu_si512(&laneBest[size_t(q) * kLanes], best);
            _mm512_storeu_si512(&laneGroup[size_t(q) * kLanes], bestGroup);
        }
    }
    for (int q = 0; q < queryCount; ++q) {
        int best = bestDistance[q], row = bestRow[q];
        for (int lane = 0; lane < kLanes; ++lane) {
            const uint64_t distance = laneBest[size_t(q) * kLanes + lane];
            if (distance == UINT64_MAX) continue;
            const int j = int(laneGroup[size_t(q) * kLanes + lane]) * kLanes + lane;
            // Lanes are merged in lane order, not row order: lane 0 may hold row 16 and lane 1 row
            // 9 at the same distance, and the row test then picks 9.
            if (int(distance) < best || (int(distance) == best && j < row)) {
                best = int(distance);
                row = j;
            }
        }
        bestDistance[q] = best;
        bestRow[q] = row;
    }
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
    // The first append after construction or clear() fixes the row width, and later ones must
    // match it. A 61-byte row takes 8 words, the last holding 5 bytes.
    if (rowCount == 0 && cols == 0) {
        cols = descriptors.cols;
        words = (cols + 7) / 8;
    }
    CV_Assert(descriptors.cols == cols);
    const int first = rowCount;
    rowCount += descriptors.rows;
    // Storage is rounded up to whole groups, and a later append() first fills the free lanes of
    // the last one.
    bits.resize(size_t((rowCount + kLanes - 1) / kLanes) * words * kLanes, 0);
    for (int r = 0; r < descriptors.rows; ++r) {
        const int j = first + r;
        uint64_t* group = &bits[size_t(j / kLanes) * words * kLanes + j % kLanes];
        const uchar* row = descriptors.ptr(r);
        for (int k = 0; k < words; ++k) {
            uint64_t word = 0;  // the last word's missing bytes stay zero
            std::memcpy(&word, row + size_t(k) * 8, size_t(std::min(8, cols - k * 8)));
            group[size_t(k) * kLanes] = word;
        }
    }
}

void HammingPool::clear() {
    cols = words = rowCount = 0;
    bits.clear();  // keeps the capacity for the refill
}

void HammingPool::nearest(const cv::Mat& queries, int* bestRow, int* bestDistance,
                          Kernel kernel) const {
    const int queryCount = queries.rows;
    // Filled before the early return, so an empty pool answers row -1 and distance INT_MAX; the
    // kernels also take these as their starting best.
    std::fill(bestRow, bestRow + queryCount, -1);
    std::fill(bestDistance, bestDistance + queryCount, INT_MAX);
    if (rowCount == 0 || queryCount == 0) return;
    CV_Assert(queries.type() == CV_8UC1 && queries.cols == cols);
    // Queries are padded with zero bytes just as append() pads the rows, so the bytes past cols
    // cancel in the XOR and add nothing to a distance.
    std::vector<uint64_t> packed(size_t(queryCount) * words, 0);
    for (int r = 0; r < queryCount; ++r)
        std::memcpy(&packed[size_t(r) * words], queries.ptr(r), size_t(cols));

    const bool orbSized = words == 4;  // 32-byte descriptors (ORB, BRIEF-32)
    const uint64_t* p = packed.data();
    const uint64_t* pool = bits.data();
#if POOL_MATCHER_X86
    // Both features are required because searchLanes is compiled for both; a processor lacking
    // either would stop on an illegal instruction.
    static const bool hasLanes = __builtin_cpu_supports("avx512f") &&
                                 __builtin_cpu_supports("avx512vpopcntdq");
    static const bool hasPopcnt = __builtin_cpu_supports("popcnt");
    if (kernel == Kernel::Fastest && hasLanes) {
        (orbSized ? searchLanes<4> : searchLanes<0>)(p, queryCount, pool, rowCount, words, bestRow,
                                                     bestDistance);
        return;
    }
    // Kernel::Fastest also arrives here when the vector instructions are absent, and falls through
    // to the portable kernel when popcnt is absent too.
    if (kernel != Kernel::Portable && hasPopcnt) {
        (orbSized ? searchPopcnt<4> : searchPopcnt<0>)(p, queryCount, pool, rowCount, words,
                                                       bestRow, bestDistance);
        return;
    }
#endif
    (orbSized ? searchPortable<4> : searchPortable<0>)(p, queryCount, pool, rowCount, words,
                                                       bestRow, bestDistance);
}
