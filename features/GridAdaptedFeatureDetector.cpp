/*
 * Spreads keypoints over an image by running a wrapped detector separately on each cell of a grid
 * and keeping the strongest responses of each cell. Detection returns the survivors in whole-image
 * coordinates, cell by cell in row order. Descriptors are then computed by the same wrapped
 * detector on the full image, so cell borders do not cut off their surroundings.
 */
#include "features/GridAdaptedFeatureDetector.h"

#include <algorithm>
#include <cmath>

cv::Ptr<GridAdaptedFeatureDetector> GridAdaptedFeatureDetector::create(
    cv::Ptr<cv::Feature2D> detector, int maxTotalKeypoints, int gridRows, int gridCols)
{
    return cv::makePtr<GridAdaptedFeatureDetector>(detector, maxTotalKeypoints, gridRows,
                                                   gridCols);
}

GridAdaptedFeatureDetector::GridAdaptedFeatureDetector(cv::Ptr<cv::Feature2D> detector_,
                                                       int maxTotalKeypoints_, int gridRows_,
                                                       int gridCols_)
    : detector(detector_), maxTotalKeypoints(maxTotalKeypoints_), gridRows(gridRows_),
      gridCols(gridCols_)
{
}

void GridAdaptedFeatureDetector::detect(cv::InputArray image,
                                        std::vector<cv::KeyPoint>& keypoints,
                                        cv::InputArray mask)
{
    keypoints.clear();
    CV_Assert(detector && gridRows > 0 && gridCols > 0);
    const cv::Mat img = image.getMat(), m = mask.getMat();
    CV_Assert(m.empty() || (m.type() == CV_8UC1 && m.size() == img.size()));
    const long long cells = (long long)gridRows * gridCols;
    // With less than one keypoint per cell the result is empty: a limit of 10 on a 4 x 4 grid
    // finds nothing.
    if (img.empty() || maxTotalKeypoints < cells)
        return;
    // Rounds down, so 500 over 16 cells gives 31 each and at most 496 in all. What a poor cell
    // leaves unused is not passed on to others.
    const size_t maxPerCell = size_t(maxTotalKeypoints / cells);

    std::vector<cv::KeyPoint> found; // reused by every cell
    for (int r = 0; r < gridRows; ++r) {
        // Neighbouring cells share a computed bound, so they leave no gap or overlap: 100 rows in
        // 3 parts split at 0, 33, 66 and 100.
        const cv::Range rows(int((long long)r * img.rows / gridRows),
                             int((long long)(r + 1) * img.rows / gridRows));
        for (int q = 0; q < gridCols; ++q) {
            const cv::Range cols(int((long long)q * img.cols / gridCols),
                                 int((long long)(q + 1) * img.cols / gridCols));
            // Happens when the grid is finer than the image, as with 2 rows in 4 parts.
            if (rows.size() == 0 || cols.size() == 0)
                continue;
            const cv::Mat cell = img(rows, cols);
            detector->detect(cell, found, m.empty() ? cv::Mat() : m(rows, cols));
            if (found.size() > maxPerCell) {
                // Partitions without sorting, so the kept keypoints come in no particular order.
                // Strength is the magnitude, whatever the sign.
                std::nth_element(found.begin(), found.begin() + maxPerCell, found.end(),
                                 [](const cv::KeyPoint& a, const cv::KeyPoint& b) {
                                     return std::abs(a.response) > std::abs(b.response);
                                 });
                found.resize(maxPerCell);
            }
            // The detector saw only the cell, so x = 12 in a cell starting at column 640 becomes
            // 652.
            for (cv::KeyPoint& kp : found) {
                kp.pt.x += float(cols.start);
                kp.pt.y += float(rows.start);
            }
            keypoints.insert(keypoints.end(), found.begin(), found.end());
        }
    }
}

void GridAdaptedFeatureDetector::detectAndCompute(cv::InputArray image, cv::InputArray mask,
                                                  std::vector<cv::KeyPoint>& keypoints,
                                                  cv::OutputArray descriptors,
                                                  bool useProvidedKeypoints)
{
    if (!useProvidedKeypoints)
        detect(image, keypoints, mask);
    // The wrapped detector may drop keypoints it cannot describe, so the list can shrink here.
    if (descriptors.needed())
        detector->compute(image, keypoints, descriptors);
}
