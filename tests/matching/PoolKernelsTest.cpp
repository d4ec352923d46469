// Every search kernel of each pool (the vector ones and the plain C++
// one) against cv::BFMatcher on one train image holding the whole pool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <opencv2/features2d.hpp>

#include "matching/HammingPool.h"
#include "matching/L2Pool.h"

namespace {

// With the whole pool added as one image, trainIdx is directly the pool row number, the same
// numbering the pools report. Cross-checking is off because it would drop queries whose match is
// not mutual.
std::vector<cv::DMatch> reference(int norm, const cv::Mat& pool, const cv::Mat& query) {
    cv::BFMatcher matcher(norm, false);
    matcher.add(std::vector<cv::Mat>{pool});
    std::vector<cv::DMatch> matches;
    matcher.match(query, matches);
    return matches;
}

// cv::BFMatcher leaves out a query none of whose distances is finite; the
// pools answer it with row -1.
template <class Distance>
void expectLikeReference(const std::vector<cv::DMatch>& expected, const std::vector<int>& rows,
                         const std::vector<Distance>& distances, const char* kernel) {
    std::vector<const cv::DMatch*> byQuery(rows.size(), nullptr);
    for (const cv::DMatch& m : expected) {
        ASSERT_LT(size_t(m.queryIdx), rows.size()) << kernel;
        byQuery[size_t(m.queryIdx)] = &m;
    }
    for (size_t q = 0; q < rows.size(); ++q) {
        if (!byQuery[q]) {
            EXPECT_EQ(rows[q], -1) << kernel << " query " << q << ": no finite distance";
            continue;
        }
        const float distance = float(distances[q]);
        EXPECT_EQ(rows[q], byQuery[q]->trainIdx) << kernel << " query " << q;
        EXPECT_EQ(std::memcmp(&distance, &byQuery[q]->distance, sizeof distance), 0)
            << kernel << " query " << q << ": " << distance << " vs " << byQuery[q]->distance;
    }
}

// Every search kernel of the L2 pool answers the queries as expected.
void expectEveryL2KernelLike(const std::vector<cv::DMatch>& expected, const L2Pool& pool, const cv::Mat& queries) {
    for (const auto& [kernel, name] : {std::pair{L2Pool::Kernel::Fastest, "fastest"},
                                       std::pair{L2Pool::Kernel::Avx512, "avx512"},
                                       std::pair{L2Pool::Kernel::Avx2, "avx2"},
                                       std::pair{L2Pool::Kernel::Portable, "portable"}}) {
        std::vector<int> best(queries.rows);
        std::vector<float> distance(queries.rows);
        pool.nearest(queries, best.data(), distance.data(), kernel);
        expectLikeReference(expected, best, distance, name);
    }
}

// Rows appended in uneven chunks; queries partly copies and near copies of rows.
cv::Mat makeRows(cv::RNG& rng, int type, int rows, int cols) {
    cv::Mat m(rows, cols, type);
    // The upper bound of a uniform fill is exclusive, so 256 is needed to produce the byte 255.
    if (type == CV_8UC1)
        rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    else
        rng.fill(m, cv::RNG::NORMAL, 0, 0.1);
    return m;
}

// Queries 0, 3, 6 and so on are copies of random pool rows, so their nearest distance is 0. For
// float rows the odd ones among them (3, 9, 15...) are moved by 1e-6 in the first column, giving a
// tiny but nonzero distance.
cv::Mat makeQueries(cv::RNG& rng, const cv::Mat& pool, int count) {
    cv::Mat queries = makeRows(rng, pool.type(), count, pool.cols);
    for (int q = 0; q < count; q += 3) {
        pool.row(rng.uniform(0, pool.rows)).copyTo(queries.row(q));
        if (pool.type() == CV_32FC1 && q % 2) queries.at<float>(q, 0) += 1e-6f;
    }
    return queries;
}

template <class Pool>
void fill(Pool& target, cv::RNG& rng, const cv::Mat& rows) {
    for (int begin = 0; begin < rows.rows;) {
        // The upper bound is exclusive, so a chunk has 1 to 89 rows and the last is cut to what
        // remains. Appending in order keeps pool row numbers equal to those of the source matrix,
        // on which the comparison relies.
        const int end = std::min(rows.rows, begin + rng.uniform(1, 90));
        target.append(rows.rowRange(begin, end));
        begin = end;
    }
}

}  // namespace

TEST(HammingPool, EveryKernelLikeBFMatcher) {
    cv::RNG rng(31);
    for (int cols : {32, 64, 13, 300}) {  // 300: wider than the lane kernel takes
        cv::Mat rows = makeRows(rng, CV_8UC1, 1500, cols);
        cv::vconcat(rows, rows.rowRange(100, 400), rows);  // duplicates
        const cv::Mat queries = makeQueries(rng, rows, 157);
        HammingPool pool;
        fill(pool, rng, rows);
        ASSERT_EQ(pool.rows(), rows.rows);
        const std::vector<cv::DMatch> expected = reference(cv::NORM_HAMMING, rows, queries);
        for (const auto& [kernel, name] :
             {std::pair{HammingPool::Kernel::Fastest, "fastest"},
              std::pair{HammingPool::Kernel::Popcount, "popcount"},
              std::pair{HammingPool::Kernel::Portable, "portable"}}) {
            std::vector<int> best(queries.rows), distance(queries.rows);
            pool.nearest(queries, best.data(), distance.data(), kernel);
            expectLikeReference(expected, best, distance, name);
        }
    }
}

TEST(L2Pool, EveryKernelLikeBFMatcher) {
    cv::RNG rng(37);
    for (int cols : {64, 128, 21, 7}) {  // 7: a head of fewer than four words
        cv::Mat rows = makeRows(rng, CV_32FC1, 1201, cols);
        cv::vconcat(rows, rows.rowRange(10, 300), rows);
        const cv::Mat queries = makeQueries(rng, rows, 99);
        L2Pool pool;
        fill(pool, rng, rows);
        ASSERT_EQ(pool.rows(), rows.rows);
        const std::vector<cv::DMatch> expected = reference(cv::NORM_L2, rows, queries);
        expectEveryL2KernelLike(expected, pool, queries);
    }
}

// More queries than the fastest kernel holds lower bounds for at once: it
// searches them in several chunks, the last one partial and of an odd count.
TEST(L2Pool, QueriesInSeveralChunksLikeBFMatcher) {
    cv::RNG rng(47);
    cv::Mat rows = makeRows(rng, CV_32FC1, 2500, 128);
    cv::vconcat(rows, rows.rowRange(0, 40), rows);
    const cv::Mat queries = makeQueries(rng, rows, 301);
    L2Pool pool;
    fill(pool, rng, rows);
    expectEveryL2KernelLike(reference(cv::NORM_L2, rows, queries), pool, queries);
}

TEST(L2Pool, EveryKernelLikeBFMatcherAtMagnitudesWhereFloatSquaresOverflow) {
    // Values near 1e19: squared norms beyond float's range in some rows and
    // queries, not in others, mixed within one pool.
    cv::RNG rng(41);
    for (const double magnitude : {1e17, 1e18, 1e19, 3e19}) {
        cv::Mat rows = makeRows(rng, CV_32FC1, 700, 128);
        for (int r = 0; r < rows.rows; ++r) rows.row(r) *= magnitude * std::pow(10.0, rng.uniform(-1.0, 1.0));
        cv::Mat queries = makeQueries(rng, rows, 60);
        for (int q = 1; q < queries.rows; q += 3) queries.row(q) *= magnitude * 10;
        L2Pool pool;
        fill(pool, rng, rows);
        const std::vector<cv::DMatch> expected = reference(cv::NORM_L2, rows, queries);
        expectEveryL2KernelLike(expected, pool, queries);
        EXPECT_GT(expected.size(), 0u) << magnitude << ": some query has a finite nearest distance";
    }
}

TEST(Pools, EmptyAndCleared) {
    cv::RNG rng(41);
    HammingPool bits;
    L2Pool floats;
    int row = 7, count = 0;
    float distance = 0;
    // One query needs one output slot, so the address of a plain variable is enough. An empty pool
    // reports row -1 as its answer and does not throw.
    bits.nearest(makeRows(rng, CV_8UC1, 1, 32), &row, &count);
    EXPECT_EQ(row, -1);
    floats.nearest(makeRows(rng, CV_32FC1, 1, 64), &row, &distance);
    EXPECT_EQ(row, -1);

    // After clear a pool takes rows of another width.
    bits.append(makeRows(rng, CV_8UC1, 5, 32));
    bits.clear();
    // The first append after clear fixes the new width at 16, so the next one with 32 columns
    // throws.
    bits.append(makeRows(rng, CV_8UC1, 5, 16));
    EXPECT_EQ(bits.rows(), 5);
    EXPECT_THROW(bits.append(makeRows(rng, CV_8UC1, 5, 32)), cv::Exception);
    floats.append(makeRows(rng, CV_32FC1, 3, 64));
    floats.clear();
    EXPECT_EQ(floats.rows(), 0);
    floats.append(makeRows(rng, CV_32FC1, 3, 128));
    // The query width is checked as well: the pool now holds 128 columns and refuses a query of
    // 64.
    EXPECT_THROW(floats.nearest(makeRows(rng, CV_32FC1, 1, 64), &row, &distance), cv::Exception);
}

// Pools that end inside a group of interleaved rows: the missing rows of the
// last group (zero bits, zero values) are never reported, even to a query of
// zeros that they would match exactly.
TEST(Pools, PartialLastGroupLikeBFMatcher) {
    cv::RNG rng(43);
    for (int rows : {1, 7, 9, 15, 17, 63, 65}) {
        const cv::Mat bits = makeRows(rng, CV_8UC1, rows, 32);
        cv::Mat bitQueries = makeQueries(rng, bits, 5);
        bitQueries.row(1).setTo(0);
        HammingPool hamming;
        fill(hamming, rng, bits);
        const std::vector<cv::DMatch> expectedBits = reference(cv::NORM_HAMMING, bits, bitQueries);
        for (HammingPool::Kernel kernel : {HammingPool::Kernel::Fastest,
                                           HammingPool::Kernel::Popcount,
                                           HammingPool::Kernel::Portable}) {
            std::vector<int> best(bitQueries.rows), distance(bitQueries.rows);
            hamming.nearest(bitQueries, best.data(), distance.data(), kernel);
            expectLikeReference(expectedBits, best, distance, "hamming");
        }

        const cv::Mat floats = makeRows(rng, CV_32FC1, rows, 128);
        cv::Mat floatQueries = makeQueries(rng, floats, 5);
        floatQueries.row(1).setTo(0);
        L2Pool l2;
        fill(l2, rng, floats);
        const std::vector<cv::DMatch> expectedFloats = reference(cv::NORM_L2, floats, floatQueries);
        for (L2Pool::Kernel kernel :
             {L2Pool::Kernel::Fastest, L2Pool::Kernel::Avx512, L2Pool::Kernel::Avx2,
              L2Pool::Kernel::Portable}) {
            std::vector<int> best(floatQueries.rows);
            std::vector<float> distance(floatQueries.rows);
            l2.nearest(floatQueries, best.data(), distance.data(), kernel);
            expectLikeReference(expectedFloats, best, distance, "l2");
        }
    }
}
