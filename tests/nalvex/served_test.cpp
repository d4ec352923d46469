// Leaving out the idle embedded Fenwix changes nothing a TraX client sees:
// on the real benchmark sequences, run in process as our TraX loop runs a
// tracker, the answers and the console output are the same with and without
// it. Built into both test programs; NALVEX_FENWIX_FALLBACK says which loop
// is linked.

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "NalvexTestSupport.h"
#include "eval/sequences/Sequence.h"
#include "eval/session/TraxSession.h"
#include "host/Log.h"
#include "trax/opencv.h"

namespace fs = std::filesystem;
using namespace nalvextest;

namespace {

constexpr bool kHybrid = NALVEX_FENWIX_FALLBACK;
// The stand-alone loop leaves Fenwix out from its second frame and never
// reads it: its first frames tell as much as a whole sequence, for less time.
const size_t kStandaloneFrames = 100;

// The first box and corners as our TraX loop decodes them from the
// client's message to a tracker that takes rectangles.
void start(Nalvex& t, const Annotation& truth) {
    trax::Region region;
    std::string error;
    ASSERT_TRUE(trax::Region::decode(
        toRegion(truth).convert(trax::TRAX_REGION_RECTANGLE).encode(), region, error))
        << error;
    t.firstBB = trax::region_to_rect(region);
    t.firstCorners = trax::region_to_points(region);
    t.debug = false;
}

// One frame message: the tracker's answer as sent back, its console output
// appended to `console`.
std::string answer(Nalvex& t, const cv::Mat& image, std::string& console) {
    ConsoleCapture capture;
    t.frame = image.clone();  // the loop draws on the frame it is given
    t.track();
    console += capture.text();
    return trax::rect_to_region(t.currentBB).encode();
}

class NalvexServed : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { Log::setLevel(0); }
};

}  // namespace

TEST_P(NalvexServed, IdleFenwixLeftOutChangesNoAnswer) {
    const fs::path folder = fs::path(SHARED_DATA_DIR) / GetParam();
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no benchmark sequence " << folder;
    Sequence sequence;
    ASSERT_EQ(loadSequence(folder.string(), sequence), "");

    Nalvex skipping, running;
    running.skipIdleFenwix = false;
    start(skipping, sequence.truth[0]);
    start(running, sequence.truth[0]);
    std::string skippingConsole, runningConsole;
    const size_t frames =
        kHybrid ? sequence.frames.size() : std::min(sequence.frames.size(), kStandaloneFrames);
    // The loop keeps the initialisation's image unread and starts on the next frame.
    for (size_t i = 1; i < frames; ++i) {
        const cv::Mat image = trax::image_to_mat(trax::Image::createPath(sequence.frames[i]));
        ASSERT_FALSE(image.empty()) << sequence.frames[i];
        ASSERT_EQ(answer(skipping, image, skippingConsole), answer(running, image, runningConsole))
            << "frame " << i + 1;
        ASSERT_EQ(skipping.objectFound, running.objectFound) << "frame " << i + 1;
    }
    EXPECT_EQ(skippingConsole, runningConsole);
    // Fenwix was left out unless the hybrid loop reports its box.
    EXPECT_EQ(skipping.fenwixIdle, !(kHybrid && skipping.useFenwix));
    EXPECT_FALSE(running.fenwixIdle);
}

INSTANTIATE_TEST_SUITE_P(Benchmark, NalvexServed,
                         ::testing::Values("bag", "ball1", "coke", "crossing", "deer", "diving",
                                           "motorrolling", "tld_car", "tld_david"));
