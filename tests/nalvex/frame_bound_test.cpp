// The enlargement factor is fixed on the first frame: a later frame that,
// enlarged by it, would pass the working-frame bound is not tracked. Built
// into both test programs, as both loops share the rule.

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "NalvexTestSupport.h"

using namespace nalvextest;

namespace {

// Captures what a scope writes to standard error.
class ErrorCapture {
public:
    ErrorCapture() : old(std::cerr.rdbuf(out.rdbuf())) {}
    ~ErrorCapture() { std::cerr.rdbuf(old); }
    std::string text() const { return out.str(); }

private:
    std::ostringstream out;
    std::streambuf* old;
};

cv::Mat texturedFrame(cv::Size size, uint64_t seed) {
    cv::RNG rng(seed);
    return texturedObject(size, rng);
}

}  // namespace

TEST(NalvexFrameBound, FramesTooLargeForTheFactorAreNotTracked) {
    // A 4x4 box on a 60x40 first frame: factor 10, so a later frame may hold
    // 1920 * 1080 * 16 / 100 = 576 * 576 pixels. The frames shrink and grow
    // around that size; the refused ones change nothing but the frame count.
    const struct {
        cv::Size size;
        bool tracked;
    } frames[] = {
        {{576, 576}, true},   // at the bound
        {{577, 576}, false},  // one column past it
        {{1920, 1080}, false},
        {{60, 40}, true},
        {{800, 600}, false},
        {{300, 200}, true},
        {{576, 577}, false},
        {{60, 40}, true},
    };
    Nalvex t;
    t.debug = false;
    t.skipIdleFenwix = false;  // Fenwix's frame count then shows every tracked frame
    ConsoleCapture console;
    t.firstBB = cv::Rect(28, 18, 4, 4);
    t.frame = texturedFrame(cv::Size(60, 40), 1);
    t.track();
    ASSERT_EQ(t.frameScale, 10);

    int fenwixFrames = t.fenwix.frameCount;
    int frameNumber = 1;
    for (const auto& f : frames) {
        ++frameNumber;
        const cv::Rect before = t.currentBB;
        t.frame = texturedFrame(f.size, uint64_t(frameNumber));
        ErrorCapture errors;
        t.track();
        const std::string warning = "Nalvex: frame " + std::to_string(frameNumber) + " (" +
                                    std::to_string(f.size.width) + "x" +
                                    std::to_string(f.size.height) +
                                    ") enlarged by 10 would pass 33177600 pixels; not tracked, "
                                    "answering with the last box\n";
        EXPECT_EQ(errors.text(), f.tracked ? "" : warning) << f.size;
        EXPECT_EQ(t.frameCount, frameNumber);
        EXPECT_EQ(t.frameScale, 10);
        EXPECT_EQ(t.frame.size(), f.size) << "handed back at the host's size";
        if (f.tracked) ++fenwixFrames;
        EXPECT_EQ(t.fenwix.frameCount, fenwixFrames) << f.size;
        if (!f.tracked) {
            EXPECT_EQ(t.currentBB, before) << f.size;
        }
    }
}

TEST(NalvexFrameBound, FramesThatAreNotEnlargedAreNeverRefused) {
    // Frames past the bound, the first included, are tracked at factor 1.
    Nalvex t;
    t.firstBB = cv::Rect(20, 20, 60, 60);
    ErrorCapture errors;
    for (const cv::Size size : {cv::Size(6000, 6000), cv::Size(160, 120), cv::Size(8000, 5000)}) {
        t.frame = cv::Mat(size, CV_8UC1, cv::Scalar(9));
        EXPECT_TRUE(t.prepare()) << size;
        EXPECT_EQ(t.originalFrame.size(), size);
    }
    EXPECT_EQ(t.frameScale, 1);
    EXPECT_EQ(errors.text(), "");
}
