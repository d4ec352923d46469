/*
 * Thins, shifts and rotates what a keypoint tracker works on. The thinning sorts keypoint indices
 * by cell and then scans each run of equal cells once, so its cost is that of a sort.
 */
#include <numeric>

#include "Helper/helper.h"

void filterKeyPointsByKernel(std::vector<cv::KeyPoint>& keypoints, int k) {
    CV_Assert(k > 0);
    if (keypoints.empty()) return;
    // Sort the indices by cell, stable so that insertion order survives inside
    // a cell; then keep the first strictly-best response of each run.
    struct Cell {
        int cx, cy, index;
    };
    // Kept per thread so that repeated calls reuse the memory; it still holds the previous call's
    // cells until cleared.
    thread_local std::vector<Cell> cells;
    cells.clear();
    cells.reserve(keypoints.size());
    // Coordinates lose their fraction before the division: with k = 5, x 12.7 becomes 12 and falls
    // in column 2.
    for (int i = 0; i < int(keypoints.size()); ++i)
        cells.push_back({int(keypoints[i].pt.x) / k, int(keypoints[i].pt.y) / k, i});
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        return a.cx != b.cx ? a.cx < b.cx : a.cy < b.cy;
    });
    std::vector<cv::KeyPoint> kept;
    kept.reserve(cells.size());
    for (size_t begin = 0; begin < cells.size();) {
        size_t end = begin;
        int chosen = cells[begin].index;
        // Only a response above 0 replaces the first keypoint, so a cell without one keeps its
        // earliest.
        float best = 0;
        for (; end < cells.size() && cells[end].cx == cells[begin].cx &&
               cells[end].cy == cells[begin].cy;
             ++end) {
            const float response = keypoints[cells[end].index].response;
            if (response > best) {
                best = response;
                chosen = cells[end].index;
            }
        }
        kept.push_back(keypoints[chosen]);
        begin = end;
    }
    // The survivors come out by cell column, then row, not in their original order.
    keypoints.swap(kept);
}

void shiftKeyPoints(std::vector<cv::KeyPoint>& keypoints, const cv::Point2f& shift) {
    if (shift.x == 0 && shift.y == 0) return;
    for (cv::KeyPoint& kp : keypoints) kp.pt += shift;
}

void rotateImage(const cv::Mat& source, const cv::Point2f& centre, double angle,
                 cv::Mat& destination) {
    cv::warpAffine(source, destination, cv::getRotationMatrix2D(centre, angle, 1), source.size(),
                   cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
}
