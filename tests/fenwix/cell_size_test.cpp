// Cells of every side track: those too large for the exact matcher's 32-bit
// sums are matched by OpenCV, whether the layer plan or addTracker asks for
// them.

#include <gtest/gtest.h>

#include "fenwix/Fenwix.h"
#include "frames.h"

TEST(FenwixCellSize, CellsPastTheExactMatchersLimitAreMatchedToo) {
    // 181 * 181 is the largest square the exact matcher takes.
    const cv::Rect box(100, 100, 400, 300);
    const cv::Point shift(3, -2);
    const cv::Mat first = noiseFrame();
    for (const int side : {181, 182, 200}) {
        SCOPED_TRACE(testing::Message() << "side " << side);
        Fenwix planned;
        planned.cellSizes = {side};
        planned.cellSpacings = {0};
        startFenwix(planned, first, box, false);
        Fenwix added;
        startFenwix(added, first, box, true);
        addCellAt(added, cv::Point(150, 150), side);
        for (Fenwix* fenwix : {&planned, &added}) {
            ASSERT_FALSE(fenwix->trackers.empty());
            fenwix->frame = moved(first, shift);
            ASSERT_NO_THROW(fenwix->track());
            for (const LocalTracker& cell : fenwix->trackers) EXPECT_EQ(cell.displacement, shift);
            EXPECT_EQ(fenwix->currentBB, box + shift);
        }
    }
}
