/*
 * Finds nearest train descriptors by laying all train images end to end as pool rows and
 * translating a winning pool row back to an image and a row within it. add() checks its input,
 * then extends the base collection, the start table, the row-to-image table and one of the two
 * pools together, because the translation holds only while they stay in step. searchPool() fills
 * per-query lists that matchNearest() and knnMatchImpl() read straight afterwards. Those lists are
 * members, so searches on one matcher must not overlap.
 */
#include "matching/PoolMatcher.h"

#include <algorithm>
#include <string>

PoolMatcher::PoolMatcher(int normType) : normType(normType) {
    CV_Assert(normType == cv::NORM_HAMMING || normType == cv::NORM_L2);
}

cv::Ptr<PoolMatcher> PoolMatcher::create(int normType) {
    return cv::makePtr<PoolMatcher>(normType);
}

void PoolMatcher::add(cv::InputArrayOfArrays descriptors) {
    const cv::_InputArray::KindFlag kind = descriptors.kind();
    if (kind != cv::_InputArray::MAT && kind != cv::_InputArray::STD_VECTOR_MAT)
        CV_Error(cv::Error::StsBadArg, "PoolMatcher::add takes a cv::Mat or a vector of cv::Mat");
    // A bare matrix is one image (getMatVector would split it into rows).
    std::vector<cv::Mat> images;
    if (kind == cv::_InputArray::MAT)
        images.push_back(descriptors.getMat());
    else
        descriptors.getMatVector(images);

    // Check everything first, so that a bad matrix leaves the collection untouched.
    const int wantedType = normType == cv::NORM_HAMMING ? CV_8UC1 : CV_32FC1;
    // Starts from the collection's width, or 0 so that the first non-empty image sets it. Images
    // of one call are thus checked against each other too: widths 32 and then 64 fail at the
    // second, even on an empty matcher.
    int cols = descriptorCols;
    for (const cv::Mat& image : images) {
        if (image.empty()) continue;
        if (image.dims != 2 || image.type() != wantedType)
            CV_Error(cv::Error::StsBadArg,
                     normType == cv::NORM_HAMMING
                         ? "PoolMatcher (Hamming): train descriptors must be CV_8UC1 rows"
                         : "PoolMatcher (L2): train descriptors must be CV_32FC1 rows");
        if (cols != 0 && image.cols != cols)
            CV_Error(cv::Error::StsBadArg,
                     "PoolMatcher: train descriptors of " + std::to_string(image.cols) +
                         " columns added to a collection of " + std::to_string(cols) +
                         " columns");
        cols = image.cols;
    }

    DescriptorMatcher::add(images);
    descriptorCols = cols;
    for (const cv::Mat& image : images) {
        // Read before the append, so it is this image's first row. Images of 3, 0 and 2 rows get
        // the starts 0, 3, 3 and the row images 0 0 0 2 2; an empty image still uses up an index.
        imageStarts.push_back(poolRows());
        if (image.empty()) continue;
        rowImages.insert(rowImages.end(), size_t(image.rows), int(imageStarts.size()) - 1);
        if (normType == cv::NORM_HAMMING)
            hamming.append(image);
        else
            l2.append(image);
    }
}

void PoolMatcher::clear() {
    DescriptorMatcher::clear();
    descriptorCols = 0;
    imageStarts.clear();
    rowImages.clear();
    hamming.clear();
    l2.clear();
}

cv::Ptr<cv::DescriptorMatcher> PoolMatcher::clone(bool emptyTrainData) const {
    cv::Ptr<PoolMatcher> copy = create(normType);
    if (!emptyTrainData) {
        std::vector<cv::Mat> images;
        // Deep copies, because cv::Mat headers share their pixels and the copy's base collection
        // would otherwise alias this one's.
        for (const cv::Mat& image : trainDescCollection) images.push_back(image.clone());
        copy->add(images);
    }
    return copy;
}

void PoolMatcher::searchPool(const cv::Mat& query) {
    const int wantedType = normType == cv::NORM_HAMMING ? CV_8UC1 : CV_32FC1;
    // With no train descriptors yet, a query of whatever width passes; the pool is then empty and
    // each row comes back as -1.
    if (query.dims != 2 || query.type() != wantedType ||
        (descriptorCols != 0 && query.cols != descriptorCols))
        CV_Error(cv::Error::StsBadArg,
                 "PoolMatcher: query descriptors differ in type or width from the train "
                 "descriptors");
    nearestRows.resize(size_t(query.rows));
    nearestDistances.resize(size_t(query.rows));
    if (normType == cv::NORM_HAMMING) {
        bitCounts.resize(size_t(query.rows));
        hamming.nearest(query, nearestRows.data(), bitCounts.data());
        std::copy(bitCounts.begin(), bitCounts.end(), nearestDistances.begin());
    } else {
        l2.nearest(query, nearestRows.data(), nearestDistances.data());
    }
}

void PoolMatcher::matchNearest(const cv::Mat& query, std::vector<cv::DMatch>& matches) {
    matches.clear();
    // As DescriptorMatcher::match: nothing to search, no matches.
    if (empty() || query.empty()) return;
    searchPool(query);
    matches.reserve(size_t(query.rows));
    for (int q = 0; q < query.rows; ++q) {
        const int row = nearestRows[size_t(q)];
        if (row < 0) continue;
        const int image = rowImages[size_t(row)];
        // The pool row less its image's start is the row within that image: with starts 0, 3, 3,
        // pool row 4 belongs to image 2 and gives train index 1.
        matches.emplace_back(q, row - imageStarts[size_t(image)], image,
                             nearestDistances[size_t(q)]);
    }
}

void PoolMatcher::knnMatchImpl(cv::InputArray queryDescriptors,
                               std::vector<std::vector<cv::DMatch>>& matches, int k,
                               cv::InputArrayOfArrays masks, bool compactResult) {
    if (k != 1 || !masks.empty())
        CV_Error(cv::Error::StsNotImplemented,
                 "PoolMatcher finds the single nearest neighbour without masks; use "
                 "cv::BFMatcher for k > 1 or masks");
    const cv::Mat query = queryDescriptors.getMat();
    matches.clear();
    if (query.empty()) return;
    searchPool(query);

    matches.reserve(query.rows);
    for (int q = 0; q < query.rows; ++q) {
        const int row = nearestRows[size_t(q)];
        if (row < 0) {
            // An empty list holds the query's place, so that matches[q] still belongs to query q;
            // compact results drop it.
            if (!compactResult) matches.emplace_back();
            continue;
        }
        const int image = rowImages[size_t(row)];
        matches.push_back({cv::DMatch(q, row - imageStarts[size_t(image)], image,
                                      nearestDistances[size_t(q)])});
    }
}

void PoolMatcher::radiusMatchImpl(cv::InputArray, std::vector<std::vector<cv::DMatch>>&, float,
                                  cv::InputArrayOfArrays, bool) {
    CV_Error(cv::Error::StsNotImplemented,
             "PoolMatcher does not match by radius; use cv::BFMatcher");
}
