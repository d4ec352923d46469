// The anchor experiment's worked example scored the way real runs are: result
// files of two runs read back against a sequence on disk, then pooled into
// the run's accuracy, robustness and EAO.

#include <fstream>

#include "Fixtures.h"
#include "eval/runs/RunSummary.h"
#include "eval/store/StoredResults.h"

namespace {

// A run's result file: "1", then one box a line; and its times.
void writeRun(const std::string& folder, const std::string& run, const std::vector<cv::Rect>& answers)
{
    std::ofstream boxes(runBoxesFileOf(folder, run)), times(runTimesFileOf(folder, run));
    boxes << "1\n";
    times << "0.010000\n";
    for (const cv::Rect& b : answers) {
        boxes << b.x << "," << b.y << "," << b.width << "," << b.height << "\n";
        times << "0.010000\n";
    }
}

}  // namespace

TEST(StoredMultistart, TwoRunWorkedExample)
{
    // 25 frames of a 20x20 box. A box 16 wide on it overlaps 0.8, one 12 wide
    // 0.6, one beside it 0. The forward run from frame 15 (10 frames) never
    // fails; the backward one from frame 14 (15 frames) fails at its frame 5.
    TempFolder tmp;
    const cv::Rect object(10, 10, 20, 20);
    writeSequence(tmp / "seq", staticBoxes(25, object));
    std::string anchors;
    for (int f = 0; f < 25; ++f) anchors += f == 15 ? "1\n" : f == 14 ? "-1\n" : "0\n";
    writeText(tmp / "seq/anchor.value", anchors);
    const std::string folder = tmp / "out";
    std::filesystem::create_directories(folder);
    writeRun(folder, "seq_00000015", std::vector<cv::Rect>(9, {10, 10, 16, 20}));
    std::vector<cv::Rect> backward(4, {10, 10, 12, 20});
    backward.insert(backward.end(), 10, {40, 10, 20, 20});
    writeRun(folder, "seq_00000014", backward);

    Sequence sequence;
    ASSERT_EQ(loadSequence(tmp / "seq", sequence), "");
    ASSERT_EQ(readImageSize(sequence), "");
    ExperimentReport e;
    e.kind = ExperimentKind::Multistart;
    ASSERT_EQ(scoreStoredExperiment(folder, sequence, ExperimentSettings(), e), "");
    ASSERT_EQ(e.anchorRuns.size(), 2u);
    EXPECT_EQ(e.anchorRuns[0].anchor, (Anchor{15, true}));
    EXPECT_EQ(e.anchorRuns[1].anchor, (Anchor{14, false}));
    EXPECT_EQ(e.anchorRuns[1].trace.progress, 5);
    EXPECT_FALSE(e.generatedAnchors);
    EXPECT_NEAR(e.scores.accuracy, 0.64, 1e-9);
    EXPECT_NEAR(e.scores.robustness, 0.6, 1e-9);
    EXPECT_EQ(e.scores.failures, 1);

    RunReport run;
    run.experiments = {ExperimentKind::Multistart};
    run.eaoLow = 2;
    run.eaoHigh = 19;
    SequenceReport& s = run.sequences.emplace_back();
    s.name = "seq";
    s.frames = 25;
    s.experiments.push_back(e);
    const RunSummary summary = summarise(run);
    EXPECT_NEAR(summary.multistartAccuracy, 0.64, 1e-9);
    EXPECT_NEAR(summary.multistartRobustness, 0.6, 1e-9);
    EXPECT_NEAR(summary.multistartEao, 0.390094, 1e-6);
    ASSERT_EQ(summary.multistartCurve.size(), 19u);
    EXPECT_NEAR(summary.multistartCurve[15], 2.4 / 14, 1e-9) << "a failed run past its end is divided by j - 1";

    // The files read back must be those scored: a changed run is noticed.
    writeRun(folder, "seq_00000015", std::vector<cv::Rect>(9, {10, 10, 18, 20}));
    EXPECT_NE(scoreStoredExperiment(folder, sequence, ExperimentSettings(), e).find("digest differs"),
              std::string::npos);
}
