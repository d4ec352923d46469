// PoolMatcher against cv::BFMatcher: same nearest rows, images and distances
// (to the bit), ties included, on random and adversarial collections.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "matching/PoolMatcher.h"

namespace {

// Matches are compared position by position, so their order counts too. Comparing the distance's
// bytes is stricter than ==: it tells 0 from -0, and accepts a NaN only against the same NaN bits.
void expectSameMatches(const std::vector<cv::DMatch>& ours, const std::vector<cv::DMatch>& ref,
                       const std::string& what) {
    // A fatal assertion leaves only this function: the calling test goes on. It also keeps ours[i]
    // below within range.
    ASSERT_EQ(ours.size(), ref.size()) << what;
    int mismatches = 0;
    // Stops after five mismatches, so one broken kernel does not print hundreds of lines.
    for (size_t i = 0; i < ref.size() && mismatches < 5; ++i) {
        const cv::DMatch &a = ours[i], &b = ref[i];
        const bool same = a.queryIdx == b.queryIdx && a.trainIdx == b.trainIdx &&
                          a.imgIdx == b.imgIdx &&
                          std::memcmp(&a.distance, &b.distance, sizeof(float)) == 0;
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << what << ": query " << b.queryIdx << " got (" << a.imgIdx << ", "
                          << a.trainIdx << ", " << a.distance << "), BFMatcher ("
                          << b.imgIdx << ", " << b.trainIdx << ", " << b.distance << ")";
        }
    }
}

// Matches of the collection after adding the images; a PoolMatcher's
// direct matchNearest must give exactly what its match() gives.
std::vector<cv::DMatch> matchWith(cv::DescriptorMatcher& matcher,
                                  const std::vector<cv::Mat>& images, const cv::Mat& query) {
    // add() appends to what the matcher already holds, so a caller can pass an empty list to
    // search the same collection again.
    matcher.add(images);
    std::vector<cv::DMatch> matches(3);  // stale entries must go
    matcher.match(query, matches);
    // A cv::BFMatcher gives a null pointer here and skips the second search. For a PoolMatcher,
    // matchNearest runs right after match on the same query, so the two calls must agree in that
    // order.
    if (auto* pool = dynamic_cast<PoolMatcher*>(&matcher)) {
        std::vector<cv::DMatch> direct(3);
        pool->matchNearest(query, direct);
        expectSameMatches(direct, matches, "matchNearest beside match");
    }
    return matches;
}

void expectSameAsBFMatcher(int norm, const std::vector<cv::Mat>& images, const cv::Mat& query,
                           const std::string& what) {
    // Both matchers start empty, so nothing carries over from one call to the next. The false
    // turns off BFMatcher's cross-check, which would drop queries that are not also the nearest of
    // their row.
    PoolMatcher ours(norm);
    cv::BFMatcher reference(norm, false);
    expectSameMatches(matchWith(ours, images, query), matchWith(reference, images, query), what);
}

cv::Mat randomBits(cv::RNG& rng, int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC1);
    // The upper bound is exclusive, so bytes take all values from 0 to 255.
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// Unit-length rows, as SURF makes them.
cv::Mat randomUnitRows(cv::RNG& rng, int rows, int cols) {
    cv::Mat m(rows, cols, CV_32FC1);
    rng.fill(m, cv::RNG::NORMAL, 0, 1);
    // normalize defaults to length 1 in the L2 norm. row(r) is a header onto m's data, so the
    // result lands in m itself.
    for (int r = 0; r < rows; ++r) cv::normalize(m.row(r), m.row(r));
    return m;
}

// Cuts rows into consecutive images of 1 to 119 rows: 250 rows with draws of 100, 119 and 80
// become 0-99, 100-218 and 219-249. The images are views onto rows, not copies, and their order is
// that of the rows, so ties are still met in the same sequence.
std::vector<cv::Mat> splitIntoImages(cv::RNG& rng, const cv::Mat& rows) {
    std::vector<cv::Mat> images;
    for (int begin = 0; begin < rows.rows;) {
        const int end = std::min(rows.rows, begin + rng.uniform(1, 120));
        images.push_back(rows.rowRange(begin, end));
        begin = end;
    }
    return images;
}

}  // namespace

TEST(PoolMatcher, RandomDescriptorsLikeBFMatcher) {
    cv::RNG rng(7);
    // The 8-byte case has 64 bits and thus only 65 possible distances, so 2000 rows must share
    // many of them and the choice among equals is tested. The odd widths and counts leave
    // remainders for code that works on several values or rows at a time.
    const struct { int norm, cols, poolRows, queries; } cases[] = {
        {cv::NORM_HAMMING, 32, 3000, 500},  // ORB
        {cv::NORM_HAMMING, 61, 700, 33},    // odd byte count
        {cv::NORM_HAMMING, 8, 2000, 200},   // few bits: many ties
        {cv::NORM_L2, 64, 2000, 300},       // SURF
        {cv::NORM_L2, 128, 2500, 301},      // extended SURF
        {cv::NORM_L2, 37, 503, 17},         // unaligned width, odd counts
        {cv::NORM_L2, 3, 999, 64},
    };
    for (const auto& c : cases) {
        // The norm decides the element type: bytes for Hamming, floats for L2.
        const bool bitsRows = c.norm == cv::NORM_HAMMING;
        const cv::Mat pool = bitsRows ? randomBits(rng, c.poolRows, c.cols)
                                      : randomUnitRows(rng, c.poolRows, c.cols);
        const cv::Mat query = bitsRows ? randomBits(rng, c.queries, c.cols)
                                       : randomUnitRows(rng, c.queries, c.cols);
        expectSameAsBFMatcher(c.norm, splitIntoImages(rng, pool), query,
                              "norm " + std::to_string(c.norm) + " cols " + std::to_string(c.cols));
    }
}

TEST(PoolMatcher, NearQueriesLikeBFMatcher) {
    // Queries close to pool rows, so that the nearest rows are close rivals.
    cv::RNG rng(11);
    for (int cols : {64, 128}) {
        const cv::Mat pool = randomUnitRows(rng, 1500, cols);
        cv::Mat query(400, cols, CV_32FC1);
        for (int q = 0; q < query.rows; ++q) {
            cv::Mat noise(1, cols, CV_32FC1);
            // Odd queries lie about 1e-3 per value from their row, even ones about 1e-6, where
            // float rounding weighs much more in the distance.
            rng.fill(noise, cv::RNG::NORMAL, 0, q % 2 ? 1e-3 : 1e-6);
            // Assigning a matrix expression to row(q) writes into query's data. Assigning a plain
            // cv::Mat would only redirect the temporary header and leave query unfilled.
            query.row(q) = pool.row(rng.uniform(0, pool.rows)) + noise;
        }
        expectSameAsBFMatcher(cv::NORM_L2, splitIntoImages(rng, pool), query,
                              "near queries, cols " + std::to_string(cols));
    }
}

TEST(PoolMatcher, TiesAndDuplicatesLikeBFMatcher) {
    cv::RNG rng(3);
    for (int norm : {cv::NORM_HAMMING, cv::NORM_L2}) {
        const int cols = norm == cv::NORM_HAMMING ? 32 : 64;
        const cv::Mat base =
            norm == cv::NORM_HAMMING ? randomBits(rng, 40, cols) : randomUnitRows(rng, 40, cols);
        // Every row appears in several images and twice within some images.
        std::vector<cv::Mat> images;
        // Image i holds base rows i to 39 and then all 40 again. Row 20, for example, stands at 17
        // and 57 in image 3, while row 5 stands only once in image 7, at 38. Equal distances thus
        // occur both within an image and across images, and image and row must both be the ones
        // BFMatcher picks.
        for (int i = 0; i < 12; ++i) {
            cv::Mat image;
            cv::vconcat(base.rowRange(i, 40), base.rowRange(0, 40), image);
            images.push_back(image);
        }
        cv::Mat query;
        // Queries 40 to 59 repeat queries 5 to 24, so duplicates occur among the queries as well
        // and each must get its own match.
        cv::vconcat(base, base.rowRange(5, 25), query);
        expectSameAsBFMatcher(norm, images, query, "duplicates, norm " + std::to_string(norm));
    }
}

TEST(PoolMatcher, FloatNearTiesLikeBFMatcher) {
    // Rows whose true distances to the query are equal or one rounding apart:
    // permutations of one offset vector, and offsets nudged by one ulp.
    cv::RNG rng(5);
    for (int cols : {64, 128, 37}) {
        cv::Mat offset(1, cols, CV_32FC1);
        // Shuffling keeps the set of squares and so the true length of the offset; only the order
        // of summing, and with it the rounding, differs from row to row.
        rng.fill(offset, cv::RNG::UNIFORM, -0.2, 0.2);
        cv::Mat query(6, cols, CV_32FC1);
        rng.fill(query, cv::RNG::UNIFORM, -0.3, 0.3);
        std::vector<cv::Mat> images;
        for (int image = 0; image < 6; ++image) {
            cv::Mat rows(30, cols, CV_32FC1);
            for (int r = 0; r < rows.rows; ++r) {
                // The clone keeps offset itself unchanged; otherwise the nudges below would pile
                // up from row to row.
                cv::Mat shuffled = offset.clone();
                cv::randShuffle(shuffled, 1.0, &rng);
                // Rows 0, 6, 12... move one value a single step down and rows 3, 9, 15... a single
                // step up. These are the rows centred on queries 0 and 3; the other four queries
                // get pure permutations. Values stay within 0.2 of zero, so the targets 1 and -1
                // always lie in the intended direction.
                if (r % 3 == 0) {
                    float& v = shuffled.at<float>(0, rng.uniform(0, cols));
                    v = std::nextafter(v, r % 2 ? 1.f : -1.f);
                }
                // Centred on query (r % 6): every query gets a crowd of rivals.
                rows.row(r) = query.row(r % 6) + shuffled;
            }
            // rows is created anew for each image; a matrix reused across the loop would share its
            // data with the images already pushed. The six images give each query 30 rivals.
            images.push_back(rows);
        }
        expectSameAsBFMatcher(cv::NORM_L2, images, query, "near ties, cols " + std::to_string(cols));
    }
}

TEST(PoolMatcher, CoarseValuesAndMixedNormsLikeBFMatcher) {
    cv::RNG rng(9);
    // Small integers: many exactly equal distances.
    cv::Mat coarse(1200, 64, CV_32FC1), coarseQuery(100, 64, CV_32FC1);
    rng.fill(coarse, cv::RNG::UNIFORM, 0, 3);
    rng.fill(coarseQuery, cv::RNG::UNIFORM, 0, 3);
    // The conversion to int rounds to the nearest, leaving only 0, 1, 2 and 3. Squared distances
    // are then whole numbers of at most 64 * 9 = 576, which float holds exactly, so ties are true
    // ties and not the work of rounding.
    coarse.convertTo(coarse, CV_32S);
    coarse.convertTo(coarse, CV_32F);
    coarseQuery.convertTo(coarseQuery, CV_32S);
    coarseQuery.convertTo(coarseQuery, CV_32F);
    expectSameAsBFMatcher(cv::NORM_L2, splitIntoImages(rng, coarse), coarseQuery, "coarse");

    // Row norms from 1e-4 to 1e4, and a zero row.
    cv::Mat mixed = randomUnitRows(rng, 900, 128), mixedQuery = randomUnitRows(rng, 90, 128);
    // The exponent is drawn per row, so long and short rows stand side by side and a single bound
    // on the norm would not fit them all.
    for (int r = 0; r < mixed.rows; ++r) mixed.row(r) *= std::pow(10.0, rng.uniform(-4.0, 4.0));
    for (int r = 0; r < mixedQuery.rows; ++r)
        mixedQuery.row(r) *= std::pow(10.0, rng.uniform(-4.0, 4.0));
    // The zero query set below has this row as its exact nearest, at distance 0, as no other row
    // of the pool is zero.
    mixed.row(17).setTo(0);
    mixedQuery.row(3).setTo(0);
    expectSameAsBFMatcher(cv::NORM_L2, splitIntoImages(rng, mixed), mixedQuery, "mixed norms");
}

TEST(PoolMatcher, NonFiniteValuesLikeBFMatcher) {
    cv::RNG rng(13);
    cv::Mat pool = randomUnitRows(rng, 200, 64), query = randomUnitRows(rng, 20, 64);
    const float inf = std::numeric_limits<float>::infinity();
    // Rows 3, 4 and 5 have no finite distance to any query and must never win over the finite rows
    // around them.
    pool.at<float>(3, 5) = inf;
    pool.at<float>(4, 0) = std::numeric_limits<float>::quiet_NaN();
    pool.at<float>(5, 9) = -inf;
    query.at<float>(2, 5) = inf;  // inf - inf: a NaN distance to row 3
    // Every distance of this query is NaN. A query without a finite distance may have no match at
    // all, and since the lists are compared position by position, one dropped or kept differently
    // shifts all that follow.
    query.at<float>(7, 1) = std::numeric_limits<float>::quiet_NaN();
    query.at<float>(8, 0) = 3e38f;  // squares overflow
    expectSameAsBFMatcher(cv::NORM_L2, splitIntoImages(rng, pool), query, "non-finite");
}

TEST(PoolMatcher, NonContinuousMatrices) {
    cv::RNG rng(17);
    for (int norm : {cv::NORM_HAMMING, cv::NORM_L2}) {
        const cv::Mat wide = norm == cv::NORM_HAMMING ? randomBits(rng, 300, 70)
                                                      : randomUnitRows(rng, 300, 70);
        // Both views are 32 columns out of 70, so consecutive rows lie 70 elements apart. Code
        // that read them as one block would run into columns outside the view. The differing
        // offsets, 3 and 5, also keep the queries from being plain copies of pool rows.
        const cv::Mat pool = wide.colRange(3, 35), query = wide.rowRange(0, 40).colRange(5, 37);
        expectSameAsBFMatcher(norm, {pool.rowRange(0, 150), pool.rowRange(150, 300)}, query,
                              "non-continuous, norm " + std::to_string(norm));
    }
}

TEST(PoolMatcher, EmptyTrainImages) {
    cv::RNG rng(19);
    for (int norm : {cv::NORM_HAMMING, cv::NORM_L2}) {
        // The zero-row matrix needs the right type and width, unlike the untyped cv::Mat() also
        // added below.
        const int type = norm == cv::NORM_HAMMING ? CV_8UC1 : CV_32FC1;
        const int cols = norm == cv::NORM_HAMMING ? 32 : 64;
        const auto rows = [&](int n) {
            return norm == cv::NORM_HAMMING ? randomBits(rng, n, cols) : randomUnitRows(rng, n, cols);
        };
        const cv::Mat a = rows(50), b = rows(70), query = rows(60);
        const cv::Mat none(0, cols, type);
        PoolMatcher ours(norm);
        // The images get indices 0 to 5, with a at 1 and b at 4; empty ones contribute no rows but
        // still take up an index.
        const std::vector<cv::DMatch> got = matchWith(ours, {none, a, cv::Mat(), none, b, none}, query);

        // cv::BFMatcher fails on such collections (an untyped empty matrix
        // throws; a zero-row float image corrupts its results), so compare with
        // it on the non-empty images and shift the image indices.
        std::vector<cv::DMatch> expected = matchWith(*cv::BFMatcher::create(norm), {a, b}, query);
        // BFMatcher saw only a and b, as images 0 and 1, which stand at 1 and 4 in the full list.
        for (cv::DMatch& m : expected) m.imgIdx = m.imgIdx == 0 ? 1 : 4;
        expectSameMatches(got, expected, "empty images, norm " + std::to_string(norm));
        // All six images stay listed, while the pool counts only the 50 + 70 real rows.
        EXPECT_EQ(ours.getTrainDescriptors().size(), 6u);
        EXPECT_EQ(ours.poolRows(), 120);
    }
}

TEST(PoolMatcher, NothingToMatch) {
    cv::RNG rng(23);
    const cv::Mat query = randomBits(rng, 5, 32);
    PoolMatcher matcher(cv::NORM_HAMMING);
    EXPECT_TRUE(matcher.empty());
    EXPECT_TRUE(matchWith(matcher, {}, query).empty());  // empty collection
    EXPECT_TRUE(matchWith(matcher, {cv::Mat(0, 32, CV_8UC1), cv::Mat()}, query).empty());
    // empty() goes by the images added, not by their rows: two images without a single row already
    // make it false.
    EXPECT_FALSE(matcher.empty());
    // From here on the collection has rows, so an empty result can only come from the empty query.
    matcher.add(std::vector<cv::Mat>{randomBits(rng, 4, 32)});
    std::vector<cv::DMatch> matches(2);
    matcher.match(cv::Mat(), matches);  // empty query
    EXPECT_TRUE(matches.empty());
    matcher.match(cv::Mat(0, 32, CV_8UC1), matches);
    EXPECT_TRUE(matches.empty());
    for (const cv::Mat& none : {cv::Mat(), cv::Mat(0, 32, CV_8UC1)}) {
        // The vector is refilled each time so that matchNearest, called directly here, has stale
        // entries to remove.
        matches.resize(2);
        matcher.matchNearest(none, matches);
        EXPECT_TRUE(matches.empty());
    }
}

TEST(PoolMatcher, AddClearTrainAndCloneKeepTheCollectionInStep) {
    cv::RNG rng(29);
    for (int norm : {cv::NORM_HAMMING, cv::NORM_L2}) {
        const int cols = norm == cv::NORM_HAMMING ? 32 : 128;
        std::vector<cv::Mat> images;
        // The images have 1, 4, 7 ... 88 rows, 1335 in all, so adding them one by one leaves the
        // pool at many different fill levels.
        for (int i = 0; i < 30; ++i)
            images.push_back(norm == cv::NORM_HAMMING ? randomBits(rng, 1 + i * 3, cols)
                                                      : randomUnitRows(rng, 1 + i * 3, cols));
        const cv::Mat query = norm == cv::NORM_HAMMING ? randomBits(rng, 80, cols)
                                                       : randomUnitRows(rng, 80, cols);
        cv::Ptr<cv::DescriptorMatcher> ours = PoolMatcher::create(norm);
        cv::Ptr<cv::DescriptorMatcher> reference = cv::BFMatcher::create(norm, false);
        const std::string what = "norm " + std::to_string(norm);

        // One image at a time, as samples are learned; the collection shares the data.
        for (const cv::Mat& image : images) {
            ours->add(std::vector<cv::Mat>{image});
            reference->add(std::vector<cv::Mat>{image});
        }
        ASSERT_EQ(ours->getTrainDescriptors().size(), images.size());
        // Equal data pointers show that add() kept a header onto the caller's matrix and made no
        // copy of it.
        EXPECT_EQ(ours->getTrainDescriptors()[7].data, images[7].data);
        std::vector<cv::DMatch> got, expected;
        ours->match(query, got);
        reference->match(query, expected);
        expectSameMatches(got, expected, what + " incremental");

        // Rebuilt in another order after clear, then trained, as after pruning.
        const cv::Ptr<cv::DescriptorMatcher> snapshot = ours->clone();
        // Images 29 down to 10: image 29 becomes index 0, so an index or row offset left from the
        // first collection would give wrong matches.
        std::vector<cv::Mat> rebuilt(images.rbegin(), images.rbegin() + 20);
        for (cv::DescriptorMatcher* m : {ours.get(), reference.get()}) {
            m->clear();
            EXPECT_TRUE(m->empty());
            m->add(rebuilt);
            m->train();
        }
        ours->match(query, got);
        reference->match(query, expected);
        expectSameMatches(got, expected, what + " rebuilt");

        // The clone kept the first collection, deep-copied.
        ASSERT_EQ(snapshot->getTrainDescriptors().size(), images.size());
        // Differing pointers show that the clone owns its descriptors, unlike the original, which
        // shares them.
        EXPECT_NE(snapshot->getTrainDescriptors()[7].data, images[7].data);
        snapshot->match(query, got);
        // The reference still holds the rebuilt list and has to go back to the first collection
        // before it can judge the clone.
        reference->clear();
        reference->add(images);
        reference->match(query, expected);
        expectSameMatches(got, expected, what + " clone");
        // clone(true) copies the matcher without its training data, although ours holds 20 images
        // at this point.
        EXPECT_TRUE(ours->clone(true)->empty());
    }
}

// Rows repeated from the last search get brute force's answers while the
// collection is unchanged and, after an image holding copies of some queries
// is added, their new nearest rows.
TEST(PoolMatcher, RepeatedQueriesFollowTheCollection) {
    cv::RNG rng(41);
    for (int norm : {cv::NORM_HAMMING, cv::NORM_L2}) {
        const bool bitsRows = norm == cv::NORM_HAMMING;
        const auto rows = [&](int count) {
            return bitsRows ? randomBits(rng, count, 32) : randomUnitRows(rng, count, 64);
        };
        const cv::Mat first = rows(120);
        cv::Mat second;  // every other row from the first search, the rest new
        cv::vconcat(first.rowRange(0, 60), rows(60), second);
        // Rows 0 to 59 of second all come from first: an odd row keeps its place, an even row r
        // takes row 2r, so row 2 gets row 4 and row 58 gets row 116. A repeated row is thus met
        // both at its old index and at another one. Rows 60 to 119 are new.
        for (int r = 0; r < 60; r += 2) first.row(r * 2).copyTo(second.row(r));
        // The same two matchers serve all three searches, since what is tested is the state kept
        // from one search to the next.
        PoolMatcher ours(norm);
        cv::BFMatcher reference(norm, false);
        std::vector<cv::Mat> images = splitIntoImages(rng, rows(900));
        const std::string what = "norm " + std::to_string(norm);
        expectSameMatches(matchWith(ours, images, first), matchWith(reference, images, first),
                          what + " first");
        // The empty list adds nothing, so the collection is the one of the first search.
        expectSameMatches(matchWith(ours, {}, second), matchWith(reference, {}, second),
                          what + " repeated rows");
        cv::Mat copies;
        // Queries 10 to 39 now have exact copies in the new image, at rows 0 to 29 and distance 0,
        // so an answer kept from before the add would be wrong. The second half copies further
        // repeated rows, such as query 1 at row 31.
        cv::vconcat(second.rowRange(10, 40), first.rowRange(0, 30), copies);
        expectSameMatches(matchWith(ours, {copies}, second),
                          matchWith(reference, {copies}, second), what + " after an add");
    }
}

TEST(PoolMatcher, RejectsWhatItCannotMatch) {
    EXPECT_THROW(PoolMatcher(cv::NORM_L1), cv::Exception);
    EXPECT_THROW(PoolMatcher(cv::NORM_HAMMING2), cv::Exception);

    PoolMatcher hamming(cv::NORM_HAMMING);
    // The norm fixes the element type from the start: floats are refused even while the collection
    // is still empty.
    EXPECT_THROW(hamming.add(std::vector<cv::Mat>{cv::Mat(3, 32, CV_32FC1)}), cv::Exception);
    hamming.add(std::vector<cv::Mat>{cv::Mat(3, 32, CV_8UC1, cv::Scalar(1))});
    // A bad matrix anywhere in the list leaves the collection unchanged.
    EXPECT_THROW(hamming.add(std::vector<cv::Mat>{cv::Mat(2, 32, CV_8UC1), cv::Mat(2, 31, CV_8UC1)}),
                 cv::Exception);
    // The first matrix of the refused list was valid by itself, so a count of 2 images or 5 rows
    // would mean that it had been taken in before the second was checked.
    EXPECT_EQ(hamming.getTrainDescriptors().size(), 1u);
    EXPECT_EQ(hamming.poolRows(), 3);
    EXPECT_THROW(hamming.add(std::vector<cv::Mat>{cv::Mat(2, 32, CV_8UC3)}), cv::Exception);

    std::vector<cv::DMatch> matches;
    // A query must have the width and the type of the rows in the pool; each of these two calls
    // breaks one of the rules.
    EXPECT_THROW(hamming.match(cv::Mat(2, 31, CV_8UC1), matches), cv::Exception);
    EXPECT_THROW(hamming.match(cv::Mat(2, 32, CV_32FC1), matches), cv::Exception);
    std::vector<std::vector<cv::DMatch>> knn;
    // The query itself fits here and in the next two checks, so it is the kind of search that is
    // refused: several neighbours, masks and a radius.
    EXPECT_THROW(hamming.knnMatch(cv::Mat(2, 32, CV_8UC1), knn, 2), cv::Exception);
    // The mask has the right shape, 2 queries by 3 rows, and allows every pair, yet match still
    // throws.
    const std::vector<cv::Mat> masks{cv::Mat(2, 3, CV_8UC1, cv::Scalar(1))};
    EXPECT_THROW(hamming.match(cv::Mat(2, 32, CV_8UC1), matches, masks), cv::Exception);
    EXPECT_THROW(hamming.radiusMatch(cv::Mat(2, 32, CV_8UC1), knn, 5.f), cv::Exception);

    PoolMatcher l2(cv::NORM_L2);
    EXPECT_THROW(l2.add(cv::Mat(3, 64, CV_8UC1)), cv::Exception);
    l2.add(cv::Mat(3, 64, CV_32FC1, cv::Scalar(0.5)));  // a bare matrix is one image
    EXPECT_EQ(l2.getTrainDescriptors().size(), 1u);
}
