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
// The widest rows the lane kernel takes (256 bytes); wider ones go to the
// scalar popcount kernel.
constexpr int kMaxLaneWords = 32;

int groupsPerBlock(int words) { return std::max(1, blockBytes / (words * 8 * kLanes)); }
// Groups per span, the unit in which the lane kernel notes where a lane's
// smallest distance was first reached (the final pass reads one span again).
constexpr int kSpanGroups = 8;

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

// The distances of one query word set to a group's eight rows: one vector
// holds word k of the eight rows, so a broadcast query word against it gives
// eight partial distances.
template <int fixedWords>
__attribute__((target("avx512f,avx512vpopcntdq"), always_inline)) inline __m512i groupDistances(
    const __m512i* query, const uint64_t* train, int words) {
    const int w = fixedWords ? fixedWords : words;
    __m512i distance =
        _mm512_popcnt_epi64(_mm512_xor_si512(query[0], _mm512_loadu_si512(train)));
    for (int k = 1; k < w; ++k)
        distance = _mm512_add_epi64(
            distance, _mm512_popcnt_epi64(_mm512_xor_si512(
                          query[k], _mm512_loadu_si512(train + size_t(k) * kLanes))));
    return distance;
}

// Eight rows at a time, a tile of queries per group read. The scan keeps only
// each lane's smallest distance and the first span of kSpanGroups groups
// where the lane reached it: the winner, the first row at the smallest
// distance, lies in the earliest span holding that distance in any lane,
// which is read once more at the end to find it.
template <int fixedWords>
__attribute__((target("avx512f,avx512vpopcntdq"))) void searchLanes(
    const uint64_t* queries, int queryCount, const uint64_t* pool, int poolRows, int words,
    int* bestRow, int* bestDistance) {
    constexpr int maxWords = fixedWords ? fixedWords : kMaxLaneWords;
    // Queries sharing every group read; with a fixed width their words stay in registers.
    constexpr int tile = fixedWords ? 4 : 1;
    const int w = fixedWords ? fixedWords : words;
    const int groups = (poolRows + kLanes - 1) / kLanes;
    const int blockGroups = groupsPerBlock(w);
    const size_t groupWords = size_t(w) * kLanes;
    // Per query and lane: the smallest distance so far and the first group of
    // the span where it was first reached.
    const int paddedQueries = (queryCount + tile - 1) / tile * tile;
    std::vector<uint64_t> laneBest(size_t(paddedQueries) * kLanes, UINT64_MAX);
    std::vector<uint64_t> laneSpan(size_t(paddedQueries) * kLanes, 0);
    // The last group's missing rows never count.
    const int lastRows = poolRows - (groups - 1) * kLanes;
    const __mmask8 lastValid = __mmask8((1u << lastRows) - 1);
    for (int begin = 0; begin < groups; begin += blockGroups) {
        const int end = std::min(groups, begin + blockGroups);
        // Full groups of the block; the pool's last group apart.
        const int fullEnd = end == groups ? groups - 1 : end;
        for (int q0 = 0; q0 < paddedQueries; q0 += tile) {
            __m512i query[tile][maxWords];
            __m512i best[tile];
            for (int t = 0; t < tile; ++t) {
                // Tile rows past the last query repeat it.
                const uint64_t* own = queries + size_t(std::min(q0 + t, queryCount - 1)) * w;
                for (int k = 0; k < w; ++k) query[t][k] = _mm512_set1_epi64(int64_t(own[k]));
                best[t] = _mm512_loadu_si512(&laneBest[size_t(q0 + t) * kLanes]);
            }
            const uint64_t* train = pool + size_t(begin) * groupWords;
            for (int span = begin; span < end; span += kSpanGroups) {
                const int spanEnd = std::min(end, span + kSpanGroups);
                const int spanFull = std::min(spanEnd, fullEnd);
                // The all-lanes mask form: the plain one trips GCC 12's
                // uninitialised-value warning in its header.
                for (int g = span; g < spanFull; ++g, train += groupWords)
                    for (int t = 0; t < tile; ++t)
                        best[t] = _mm512_mask_min_epu64(
                            best[t], __mmask8(0xFF), best[t],
                            groupDistances<fixedWords>(query[t], train, w));
                if (spanFull < spanEnd)
                    for (int t = 0; t < tile; ++t)
                        best[t] = _mm512_mask_min_epu64(
                            best[t], lastValid, best[t],
                            groupDistances<fixedWords>(query[t], train, w));
                const __m512i first = _mm512_set1_epi64(span);
                for (int t = 0; t < tile; ++t) {
                    uint64_t* lanes = &laneBest[size_t(q0 + t) * kLanes];
                    uint64_t* spans = &laneSpan[size_t(q0 + t) * kLanes];
                    const __mmask8 smaller =
                        _mm512_cmplt_epu64_mask(best[t], _mm512_loadu_si512(lanes));
                    const __m512i updated =
                        _mm512_mask_mov_epi64(_mm512_loadu_si512(spans), smaller, first);
                    _mm512_storeu_si512(spans, updated);
                    _mm512_storeu_si512(lanes, best[t]);
                }
            }
        }
    }
    for (int q = 0; q < queryCount; ++q) {
        const uint64_t* lanes = &laneBest[size_t(q) * kLanes];
        const uint64_t smallest = *std::min_element(lanes, lanes + kLanes);
        if (smallest == UINT64_MAX) continue;
        int first = groups;
        for (int lane = 0; lane < kLanes; ++lane)
            if (lanes[lane] == smallest)
                first = std::min(first, int(laneSpan[size_t(q) * kLanes + lane]));
        // The first row at that distance, in the span where it was first reached.
        __m512i query[maxWords];
        for (int k = 0; k < w; ++k)
            query[k] = _mm512_set1_epi64(int64_t(queries[size_t(q) * w + k]));
        const __m512i target = _mm512_set1_epi64(int64_t(smallest));
        const uint64_t* train = pool + size_t(first) * groupWords;
        for (int g = first;; ++g, train += groupWords) {
            __mmask8 hit = _mm512_cmpeq_epu64_mask(groupDistances<fixedWords>(query, train, w),
                                                   target);
            if (g + 1 == groups) hit &= lastValid;
            if (hit) {
                bestDistance[q] = int(smallest);
                bestRow[q] = g * kLanes + __builtin_ctz(hit);
                break;
            }
        }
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
    std::fill(bestRow, bestRow + queryCount, -1);
    std::fill(bestDistance, bestDistance + queryCount, INT_MAX);
    if (rowCount == 0 || queryCount == 0) return;
    CV_Assert(queries.type() == CV_8UC1 && queries.cols == cols);
    std::vector<uint64_t> packed(size_t(queryCount) * words, 0);
    for (int r = 0; r < queryCount; ++r)
        std::memcpy(&packed[size_t(r) * words], queries.ptr(r), size_t(cols));

    const bool orbSized = words == 4;  // 32-byte descriptors (ORB, BRIEF-32)
    const uint64_t* p = packed.data();
    const uint64_t* pool = bits.data();
#if POOL_MATCHER_X86
    static const bool hasLanes = __builtin_cpu_supports("avx512f") &&
                                 __builtin_cpu_supports("avx512vpopcntdq");
    static const bool hasPopcnt = __builtin_cpu_supports("popcnt");
    if (kernel == Kernel::Fastest && hasLanes && words <= kMaxLaneWords) {
        (orbSized ? searchLanes<4> : searchLanes<0>)(p, queryCount, pool, rowCount, words, bestRow,
                                                     bestDistance);
        return;
    }
    if (kernel != Kernel::Portable && hasPopcnt) {
        (orbSized ? searchPopcnt<4> : searchPopcnt<0>)(p, queryCount, pool, rowCount, words,
                                                       bestRow, bestDistance);
        return;
    }
#endif
    (orbSized ? searchPortable<4> : searchPortable<0>)(p, queryCount, pool, rowCount, words,
                                                       bestRow, bestDistance);
}
