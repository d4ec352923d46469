// Grid initialisation: the layer plan chosen by the box's shape and the
// builder that lays the layers over the initial box.

#include <algorithm>
#include <iostream>

#include <opencv2/imgproc.hpp>

#include "Helper/helper.h"
#include "fenwix/Fenwix.h"
#include "host/Log.h"

namespace {

// At most this many cells over all layers; earlier layers take precedence.
constexpr int maxCells = 140;

bool inRegion(const std::vector<cv::Point2f>& region, const cv::Point& point) {
    return cv::pointPolygonTest(region, cv::Point2f(point), false) >= 0;
}

}  // namespace

void Fenwix::computeLayerPlan() {
    const int smaller = std::min(currentBB.width, currentBB.height);
    const int larger = std::max(currentBB.width, currentBB.height);
    if (smaller > 65) {
        std::cout << "Detected big object" << std::endl;
        cellSizes = {18, 16};
        cellSpacings = {-5, 1};
    } else if (larger > 80) {
        std::cout << "Detected elongated object" << std::endl;
        cellSizes = {10, 16, 20};
        cellSpacings = {-5, -3, -15};
    } else {
        std::cout << "Detected small/standard object" << std::endl;
        cellSizes = {7, 10};
        cellSpacings = {2, -5};
    }
}

void Fenwix::addTracker(const cv::Mat& image, const cv::Rect& box, const cv::Point& offset,
                        const int& size, bool context) {
    trackers.emplace_back(offset, size, context);
    trackers.back().reinit(image, box, LocalTracker::Inlier, -1);
}

void Fenwix::initMultiSizeTrackers() {
    CV_Assert(!firstCorners.empty());
    Log(1) << "Initialized with MultiSize Trackers" << std::endl;
    trackers.clear();
    if (cellSizes.empty()) computeLayerPlan();
    CV_Assert(cellSizes.size() == cellSpacings.size());

    int count = 0;
    for (size_t layer = 0; layer < cellSizes.size(); ++layer) {
        const int size = cellSizes[layer], spacing = cellSpacings[layer];
        if (size <= 2 || size + spacing <= 1) continue;
        const int step = size + spacing;
        const int rows = currentBB.height / step, cols = currentBB.width / step;
        Log(0) << " Size [" << size << "x" << size << "], Space [" << spacing
               << "] TrackersRow: " << rows << ", trackersCol: " << cols
               << ", total: " << static_cast<long long>(rows) * cols << std::endl;

        // Once the cap is reached every further row ends at once, so the
        // remaining rows of this layer are not walked at all.
        for (int r = 0; r < rows && count < maxCells; ++r) {
            for (int c = 0; c < cols && count < maxCells; ++c) {
                const cv::Point offset(step * c, step * r);
                const cv::Point topLeft = currentBB.tl() + offset;
                const cv::Point topRight = topLeft + cv::Point(size, 0);
                if (!inRegion(firstCorners, topLeft) && !inRegion(firstCorners, topRight)) continue;
                addTracker(frameGray, currentBB, offset, size, false);
                trackers.back().draw(frame);
                ++count;
            }
        }
    }
}
