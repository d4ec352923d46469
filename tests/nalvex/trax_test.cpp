// The two programs end to end over TraX, driven as an evaluation client
// drives them: generated sequences, and the real benchmark sequences when
// they are present.

#include <algorithm>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "SequenceGenerator.h"
#include "eval/experiments/Experiment.h"
#include "eval/regions/Overlap.h"
#include "eval/sequences/Sequence.h"
#include "eval/session/TraxSession.h"

namespace fs = std::filesystem;

namespace {

// Runs tracker programs through a TraX session and checks the answers they give frame by frame. A
// sequence is either generated into a temporary folder or loaded from the shared data, then passed
// to a session started with the program's path, and the resulting ExperimentResult is judged.
// Tests first require a tracked answer for each frame after the first; those on generated
// sequences then compare mean overlap with a threshold, or boxes between two programs.
ExperimentResult serve(const std::string& program, const Sequence& sequence) {
    TraxSessionOptions options;
    options.command = {program};
    TraxSession session(options);
    return runExperiment(ExperimentKind::NoReset, sequence, session, ExperimentSettings());
}

// Writes the sequence into a fresh folder and loads it.
Sequence generated(const std::string& name, const SequenceOptions& options) {
    // The process id keeps test processes running at the same time out of each other's folders.
    // TearDownTestSuite builds the same parent path, so the two expressions must stay alike.
    const fs::path dir =
        fs::temp_directory_path() / ("nalvex-trax-" + std::to_string(::getpid())) / name;
    generateSequence(options, dir.string());
    Sequence sequence;
    // loadSequence returns an error text, empty on success. ASSERT_EQ would not compile here,
    // because it needs a function returning void.
    EXPECT_EQ(loadSequence(dir.string(), sequence), "");
    return sequence;
}

// Every frame after the first was answered.
void expectComplete(const ExperimentResult& result) {
    ASSERT_TRUE(result.status.ok()) << result.status.message;
    for (size_t i = 1; i < result.frames.size(); ++i)
        ASSERT_EQ(result.frames[i].code, FrameCode::Tracked) << "frame " << i + 1;
}

// The first frame is left out of both the sum and the divisor: 40 frames give 39 overlaps divided
// by 39.
double meanOverlap(const ExperimentResult& result) {
    double sum = 0;
    for (size_t i = 1; i < result.frames.size(); ++i) sum += result.frames[i].overlap;
    return sum / double(result.frames.size() - 1);
}

// The tracker's box never turns, while the axis-aligned bounds of a turned
// object grow: score against an upright box of the object's own size at the
// object's true centre.
double meanCentredOverlap(const ExperimentResult& result, const Sequence& sequence,
                          cv::Size2d objectSize) {
    double sum = 0;
    for (size_t i = 1; i < result.frames.size(); ++i) {
        cv::Point2d centre;
        // Adding a quarter of each of the four corners gives their mean, which is the centre of a
        // rectangle at any angle.
        for (const cv::Point2d& p : sequence.truth[i].polygon) centre += p / 4.0;
        const cv::Rect2d upright(centre - cv::Point2d(objectSize) / 2, objectSize);
        const cv::Rect2d& box = result.frames[i].box;
        const double inter = (box & upright).area();
        // Intersection over union: two 40x20 boxes 10 pixels apart in x share 600 of 1000 pixels,
        // giving 0.6, which would just miss a bound of "greater than 0.6".
        sum += inter / (box.area() + upright.area() - inter);
    }
    return sum / double(result.frames.size() - 1);
}

class NalvexTrax : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        fs::remove_all(fs::temp_directory_path() / ("nalvex-trax-" + std::to_string(::getpid())));
    }
};

}  // namespace

TEST_F(NalvexTrax, HybridFollowsATexturedObject) {
    SequenceOptions translate, rotate;
    presetOptions("translate", translate);
    presetOptions("rotate", rotate);
    const Sequence moving = generated("translate", translate);
    const ExperimentResult moved = serve(NALVEX_HYBRID_PROGRAM, moving);
    expectComplete(moved);
    EXPECT_GT(meanOverlap(moved), 0.6);

    const Sequence turning = generated("rotate", rotate);  // half a turn while moving
    const ExperimentResult turned = serve(NALVEX_HYBRID_PROGRAM, turning);
    expectComplete(turned);
    EXPECT_GT(meanCentredOverlap(turned, turning, rotate.objectSize), 0.6);
}

TEST_F(NalvexTrax, HybridHandsALowTextureObjectToFenwix) {
    SequenceOptions low;
    presetOptions("lowtexture", low);
    // Set after presetOptions so that the preset cannot overwrite it.
    low.frames = 40;
    const Sequence sequence = generated("lowtexture", low);
    const ExperimentResult hybrid = serve(NALVEX_HYBRID_PROGRAM, sequence);
    const ExperimentResult fenwix = serve(FENWIX_PROGRAM, sequence);
    expectComplete(hybrid);
    expectComplete(fenwix);
    // Boxes must be equal, not merely close, from the first tracked frame on.
    for (size_t i = 1; i < hybrid.frames.size(); ++i)
        ASSERT_EQ(hybrid.frames[i].box, fenwix.frames[i].box) << "frame " << i + 1;
    EXPECT_GT(meanOverlap(hybrid), 0.6);
}

class NalvexTraxData : public ::testing::TestWithParam<const char*> {};

TEST_P(NalvexTraxData, NalvexRunsTheWholeSequence) {
    const fs::path folder = fs::path(SHARED_DATA_DIR) / GetParam();
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no benchmark sequence " << folder;
    Sequence sequence;
    ASSERT_EQ(loadSequence(folder.string(), sequence), "");
    // Only completion is required here; accuracy on these sequences is not scored.
    expectComplete(serve(NALVEX_PROGRAM, sequence));
}

INSTANTIATE_TEST_SUITE_P(Benchmark, NalvexTraxData,
                         ::testing::Values("bag", "ball1", "coke", "crossing", "deer", "diving",
                                           "motorrolling", "tld_car", "tld_david"));
