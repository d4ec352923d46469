// Fenwix's grid on a thin polygon region whose bounding box is huge, as a
// polygon ground-truth line can give it (the reader lets coordinates up to
// 2^24 through): the grid must be built from the positions the region can
// hold, not by testing every position of the box (billions of them).
// A hang here ends in the test's time-out.

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "fenwix/Fenwix.h"
#include "ui/RecordingDisplay.h"

namespace {

bool inRegion(const std::vector<cv::Point2f>& region, cv::Point p) {
    return cv::pointPolygonTest(region, cv::Point2f(p), false) >= 0;
}

}  // namespace

TEST(ThinRegion, GridOfAThinRegionInAHugeBox) {
    const float far = 1e6f;
    const struct {
        const char* name;
        std::vector<cv::Point2f> region;
        size_t cells;
    } cases[] = {
        // Between the grid's rows everywhere: no cell.
        {"off the grid", {{0, 0.3f}, {0, 0.6f}, {far, far + 0.6f}, {far, far + 0.3f}}, 0},
        // Through the grid's diagonal: cells there, up to the cap of 140.
        {"on the diagonal", {{0, 0}, {1, 0}, {far, far - 1}, {far, far}}, 140},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingDisplay display;
        Fenwix fenwix;
        fenwix.debug = false;
        fenwix.firstCorners = c.region;
        fenwix.firstBB = cv::boundingRect(c.region);
        fenwix.frame = cv::Mat(240, 320, CV_8UC3, cv::Scalar(90, 120, 150));
        fenwix.track();
        EXPECT_EQ(fenwix.trackers.size(), c.cells);
        for (const LocalTracker& cell : fenwix.trackers) {
            const cv::Point topLeft = fenwix.firstBB.tl() + cell.offset;
            EXPECT_TRUE(inRegion(c.region, topLeft) || inRegion(c.region, topLeft + cv::Point(cell.size, 0)))
                << "cell at " << topLeft;
        }
    }
}
