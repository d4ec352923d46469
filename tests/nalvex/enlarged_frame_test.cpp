// The lazily enlarged frame against cv::resize and cv::cvtColor of the whole
// frame: every region made, at every position, scale and channel count, holds
// exactly the whole frame's pixels, and so does a sequence of frames that
// shrink and grow.

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "nalvex/EnlargedFrame.h"

namespace {

cv::Mat noise(cv::Size size, int type, int seed) {
    cv::Mat m(size, type);
    cv::RNG rng{uint64_t(seed)};
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

struct Whole {
    cv::Mat colour, grey;
};

Whole wholeFrame(const cv::Mat& frame, int factor) {
    Whole w;
    w.colour = frame.clone();
    if (factor > 1) cv::resize(frame, w.colour, cv::Size(), factor, factor, cv::INTER_LINEAR);
    if (frame.channels() > 1)
        cv::cvtColor(w.colour, w.grey, cv::COLOR_RGB2GRAY);
    else
        w.grey = w.colour;
    return w;
}

// Pixels of the region (clipped) that differ between a and b.
int differing(const cv::Mat& a, const cv::Mat& b, cv::Rect region) {
    region &= cv::Rect(cv::Point(), a.size());
    if (region.empty()) return 0;
    cv::Mat diff;
    cv::absdiff(a(region), b(region), diff);
    return cv::countNonZero(diff.reshape(1));
}

// Regions in enlarged coordinates, given as corners relative to a frame of
// width W and height H (negative values count from the far side).
struct Placed {
    const char* name;
    int x0, y0, x1, y1;  // x1, y1 <= 0: W + x1, H + y1
};

const Placed kRegions[] = {
    {"top-left corner", 0, 0, 37, 29},
    {"top-right corner", -41, 0, 0, 33},
    {"bottom-left corner", 0, -27, 45, 0},
    {"bottom-right corner", -35, -31, 0, 0},
    {"top edge", 50, 0, 93, 17},
    {"left edge", 0, 40, 13, 91},
    {"right edge", -19, 21, 0, 62},
    {"bottom edge", 31, -7, 88, 0},
    {"interior, odd", 17, 23, 68, 57},
    {"one pixel", 33, 41, 34, 42},
    {"one column", 5, 3, 6, -3},
    {"one row", 3, 7, -3, 8},
    {"reaching out", -20, -20, 40, 30},
    {"whole", 0, 0, 0, 0},
};

cv::Rect place(const Placed& p, cv::Size size) {
    const auto far = [](int v, int length) { return v <= 0 ? length + v : v; };
    const int x0 = p.x0 < 0 ? size.width + p.x0 : p.x0;
    const int y0 = p.y0 < 0 ? size.height + p.y0 : p.y0;
    if (std::string(p.name) == "reaching out") return cv::Rect(-20, -20, 60, 50);
    return cv::Rect(cv::Point(x0, y0), cv::Point(far(p.x1, size.width), far(p.y1, size.height)));
}

TEST(EnlargedFrame, RegionsHoldTheWholeFramesPixels) {
    const struct {
        cv::Size frame;
        int factor;
    } frames[] = {
        {{97, 61}, 2}, {{97, 61}, 3}, {{97, 61}, 4}, {{64, 48}, 2},
        {{33, 35}, 3}, {{41, 27}, 4}, {{50, 40}, 1}, {{29, 31}, 5},
    };
    for (int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
        for (const auto& f : frames) {
            const cv::Mat frame = noise(f.frame, type, f.frame.width * 7 + f.factor);
            const Whole whole = wholeFrame(frame, f.factor);
            for (const Placed& p : kRegions) {
                EnlargedFrame lazy;
                lazy.reset(frame, f.factor);
                ASSERT_EQ(lazy.size(), whole.colour.size());
                const cv::Rect region = place(p, lazy.size());
                const cv::Mat& colour = lazy.colourRegion(region);
                const cv::Mat& grey = lazy.greyRegion(region);
                const std::string what = std::string(p.name) + ", frame " +
                                         std::to_string(f.frame.width) + "x" +
                                         std::to_string(f.frame.height) + " x" +
                                         std::to_string(f.factor) + ", " +
                                         std::to_string(frame.channels()) + " channels";
                EXPECT_EQ(differing(colour, whole.colour, region), 0) << what;
                EXPECT_EQ(differing(grey, whole.grey, region), 0) << what;
            }
        }
    }
}

TEST(EnlargedFrame, LargeFramesKeepTheWholeFramesWeights) {
    // Far from the origin the weights of a factor that is not a power of two
    // are rounded from float positions: each column and row must take the
    // weights of its place in the whole frame.
    const cv::Mat frame = noise({2600, 90}, CV_8UC3, 5);
    for (int factor : {3, 5, 6, 7}) {
        const Whole whole = wholeFrame(frame, factor);
        EnlargedFrame lazy;
        lazy.reset(frame, factor);
        const cv::Rect region(lazy.size().width - 900, 40, 900, 100);
        EXPECT_EQ(differing(lazy.greyRegion(region), whole.grey, region), 0) << "x" << factor;
        const cv::Mat tall = noise({40, 2300}, CV_8UC1, 6);
        const Whole wholeTall = wholeFrame(tall, factor);
        lazy.reset(tall, factor);
        const cv::Rect low(10, lazy.size().height - 700, 60, 700);
        EXPECT_EQ(differing(lazy.greyRegion(low), wholeTall.grey, low), 0) << "x" << factor;
    }
}

TEST(EnlargedFrame, OverlappingRegionsAndTheWholeFrameAgree) {
    const cv::Mat frame = noise({80, 60}, CV_8UC3, 11);
    const Whole whole = wholeFrame(frame, 3);
    EnlargedFrame lazy;
    lazy.reset(frame, 3);
    const cv::Rect a(10, 10, 70, 50), b(50, 30, 100, 90), inside(20, 20, 10, 10);
    lazy.greyRegion(a);
    lazy.greyRegion(b);
    lazy.greyRegion(inside);
    EXPECT_EQ(differing(lazy.grey(), whole.grey, a), 0);
    EXPECT_EQ(differing(lazy.grey(), whole.grey, b), 0);
    EXPECT_EQ(differing(lazy.wholeGrey(), whole.grey, cv::Rect(cv::Point(), whole.grey.size())), 0);
    EXPECT_EQ(differing(lazy.wholeColour(), whole.colour, cv::Rect(cv::Point(), whole.colour.size())), 0);
}

TEST(EnlargedFrame, FramesThatShrinkAndGrow) {
    // One object over a sequence, as the tracker keeps it: the size and
    // channels change from frame to frame; a frame held elsewhere (a learned
    // sample keeps the whole grey frame) keeps its pixels.
    const struct {
        cv::Size size;
        int type;
    } sequence[] = {
        {{120, 90}, CV_8UC3}, {{60, 40}, CV_8UC3}, {{61, 41}, CV_8UC1},
        {{200, 150}, CV_8UC3}, {{200, 150}, CV_8UC3}, {{30, 20}, CV_8UC1},
        {{150, 100}, CV_8UC4},
    };
    EnlargedFrame lazy;
    cv::Mat kept, keptCopy;
    int n = 0;
    for (const auto& s : sequence) {
        const cv::Mat frame = noise(s.size, s.type, ++n);
        const Whole whole = wholeFrame(frame, 2);
        lazy.reset(frame, 2);
        ASSERT_EQ(lazy.size(), s.size * 2);
        const cv::Rect region(s.size.width / 3, s.size.height / 4, s.size.width, s.size.height);
        EXPECT_EQ(differing(lazy.greyRegion(region), whole.grey, region), 0) << "frame " << n;
        if (n == 4) {
            kept = lazy.wholeGrey();
            keptCopy = kept.clone();
        }
    }
    EXPECT_EQ(cv::norm(kept, keptCopy, cv::NORM_INF), 0) << "a held frame was overwritten";
}

}  // namespace
