// Grid initialisation: the layer plan chosen by the box's shape and the
// builder that lays the layers over the initial box.

#include <algorithm>
#include <cmath>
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

// The stretches of the line y outside which no point is in the region or on
// its border, as the polygon test decides it (even-odd crossings of the edges
// that span [min y, max y), plus the edges and corners lying on the line),
// each widened by two pixels against rounding; sorted by their start. They
// let the grid builder test only the columns that can hold a cell, so a thin
// region in a huge box costs its cells, not its box.
void rowSpans(const std::vector<cv::Point2f>& region, double y, std::vector<double>& crossings,
              std::vector<cv::Vec2d>& spans) {
    crossings.clear();
    spans.clear();
    for (size_t i = 0; i < region.size(); ++i) {
        const cv::Point2d p = region[i], q = region[(i + 1) % region.size()];
        if (std::min(p.y, q.y) <= y && y < std::max(p.y, q.y))
            crossings.push_back(p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y));
        if (p.y == y) spans.emplace_back(p.x - 2, p.x + 2);
        if (p.y == y && q.y == y) spans.emplace_back(std::min(p.x, q.x) - 2, std::max(p.x, q.x) + 2);
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2)
        spans.emplace_back(crossings[i] - 2, crossings[i + 1] + 2);
    std::sort(spans.begin(), spans.end(),
              [](const cv::Vec2d& a, const cv::Vec2d& b) { return a[0] < b[0]; });
}

}  // namespace

void Fenwix::computeLayerPlan() {
    const int smaller = std::min(currentBB.width, currentBB.height);
    const int larger = std::max(currentBB.width, currentBB.height);
    if (smaller > 65) {
        Log::console() << "Detected big object" << std::endl;
        cellSizes = {18, 16};
        cellSpacings = {-5, 1};
    } else if (larger > 80) {
        Log::console() << "Detected elongated object" << std::endl;
        cellSizes = {10, 16, 20};
        cellSpacings = {-5, -3, -15};
    } else {
        Log::console() << "Detected small/standard object" << std::endl;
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
    std::vector<double> crossings;
    std::vector<cv::Vec2d> spans;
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
            rowSpans(firstCorners, float(currentBB.y + step * r), crossings, spans);
            int next = 0;  // first column of this row not tested yet
            for (const cv::Vec2d& span : spans) {
                // A top-left x in [span start - size, span end] puts a corner in the span.
                const double first = std::ceil((span[0] - size - currentBB.x) / step);
                const double last = std::floor((span[1] - currentBB.x) / step);
                const int lastColumn = int(std::max(std::min(last, double(cols - 1)), -1.0));
                int c = std::max(next, int(std::min(std::max(first, 0.0), double(cols))));
                for (; c <= lastColumn && count < maxCells; ++c) {
                    next = c + 1;
                    const cv::Point offset(step * c, step * r);
                    const cv::Point topLeft = currentBB.tl() + offset;
                    const cv::Point topRight = topLeft + cv::Point(size, 0);
                    if (!inRegion(firstCorners, topLeft) && !inRegion(firstCorners, topRight))
                        continue;
                    addTracker(frameGray, currentBB, offset, size, false);
                    trackers.back().draw(frame);
                    ++count;
                }
            }
        }
    }
}
