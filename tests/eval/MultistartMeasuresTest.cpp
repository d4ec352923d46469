// The anchor experiment's measures and the unsupervised accuracy, on the
// worked examples of their definitions and on the cases around them.
#include "eval/measures/MultistartMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Builds a run from (count, overlap) pieces; frames listed in `emptyTruth` have empty truth.
AnchorRunOverlaps makeRun(std::initializer_list<std::pair<int, double>> pieces,
                          std::set<int> emptyTruth = {}) {
    AnchorRunOverlaps run;
    for (const auto& piece : pieces) run.overlaps.insert(run.overlaps.end(), piece.first, piece.second);
    run.truthEmpty.assign(run.overlaps.size(), 0);
    for (int k : emptyTruth) run.truthEmpty.at(k) = 1;
    return run;
}

// The two runs of one 25-frame sequence used by the worked examples: one that never fails,
// one that fails at frame 5.
// Each run cut at its failure point, as a stored experiment keeps it.
std::vector<AnchorRunTrace> traces(const std::vector<AnchorRunOverlaps>& runs, const MultistartParams& params = {})
{
    std::vector<AnchorRunTrace> out;
    for (const AnchorRunOverlaps& run : runs) out.push_back(traceOf(run, params));
    return out;
}

std::vector<AnchorRunOverlaps> exampleRuns()
{
    return {makeRun({{1, 0.0}, {9, 0.8}}), makeRun({{1, 0.0}, {4, 0.6}, {10, 0.0}})};
}

TEST(FailurePoint, WorkedExamples) {
    struct Case {
        const char* what;
        AnchorRunOverlaps run;
        int expected;
    };
    const Case cases[] = {
        {"never fails", makeRun({{20, 0.5}}), 20},
        {"ten low frames", makeRun({{5, 0.5}, {10, 0.05}, {5, 0.5}}), 5},
        {"interrupted stretch", makeRun({{5, 0.5}, {9, 0.05}, {1, 0.5}, {10, 0.05}}), 15},
        {"threshold itself is low", makeRun({{3, 0.5}, {12, 0.1}}), 3},
        {"anchor frame alone", makeRun({{1, 0.0}, {11, 0.6}}), 12},
        {"empty truth interrupts", makeRun({{3, 0.5}, {12, 0.0}}, {8}), 15},
    };
    for (const Case& c : cases) EXPECT_EQ(failurePoint(c.run), c.expected) << c.what;
}

TEST(FailurePoint, ShortRunsAndOtherParameters) {
    struct Case {
        const char* what;
        AnchorRunOverlaps run;
        MultistartParams params;
        int expected;
    };
    const Case cases[] = {
        {"empty run", makeRun({}), {}, 0},
        {"anchor frame only", makeRun({{1, 0.0}}), {}, 1},
        {"low stretch cut by the end", makeRun({{2, 0.5}, {9, 0.0}}), {}, 11},
        {"grace 1 fails on the anchor frame", makeRun({{1, 0.0}, {3, 0.9}}), {0.1, 1}, 0},
        {"grace 1, anchor truth empty", makeRun({{1, 1.0}, {2, 0.9}, {1, 0.0}}, {0}), {0.1, 1}, 3},
        {"higher threshold", makeRun({{4, 0.6}, {3, 0.5}}), {0.5, 3}, 4},
        {"above the higher threshold", makeRun({{4, 0.6}, {3, 0.51}}), {0.5, 3}, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(failurePoint(c.run, c.params), c.expected) << c.what;
}

TEST(FailurePoint, RejectsBadInput) {
    AnchorRunOverlaps mismatched = makeRun({{3, 0.5}});
    mismatched.truthEmpty.pop_back();
    EXPECT_THROW(failurePoint(mismatched), std::invalid_argument);
    EXPECT_THROW(failurePoint(makeRun({{3, 0.5}}), {0.1, 0}), std::invalid_argument);
}

TEST(ScoreAnchorRuns, WorkedExampleSequence) {
    const MultistartSequenceScore score = scoreAnchorRuns(traces(exampleRuns()), 20);
    EXPECT_EQ(score.progress, 15);
    EXPECT_EQ(score.length, 25);
    EXPECT_NEAR(score.accuracy, 0.64, 1e-12);
    EXPECT_NEAR(score.robustness, 0.6, 1e-12);
    ASSERT_EQ(score.curve.size(), 20u);
    ASSERT_EQ(score.active.size(), 20u);
    EXPECT_EQ(score.curve[0], 0.0);
    EXPECT_EQ(score.active[0], 0);
    for (int j = 1; j < 20; ++j) EXPECT_EQ(score.active[j], j < 10 ? 2 : 1) << "j = " << j;
}

TEST(SummariseMultistart, WorkedExampleCurveAndScores) {
    const std::vector<MultistartSequenceScore> sequences = {scoreAnchorRuns(traces(exampleRuns()), 20)};
    const MultistartSummary summary = summariseMultistart(sequences, {25}, 2, 20);
    EXPECT_NEAR(summary.accuracy, 0.64, 1e-12);
    EXPECT_NEAR(summary.robustness, 0.6, 1e-12);

    const double expected[20] = {0,        0.7,      0.7,      0.7,      0.7,      0.64,     0.6,
                                 0.571429, 0.55,     0.533333, 0.24,     0.218182, 0.2,      0.184615,
                                 0.171429, 0.171429, 0.16,     0.15,     0.141176, 0.133333};
    ASSERT_EQ(summary.curve.size(), 20u);
    for (int j = 0; j < 20; ++j) EXPECT_NEAR(summary.curve[j], expected[j], 1e-6) << "j = " << j;
    // Past its end the failed run is divided by j - 1, so j = 15 repeats j = 14.
    EXPECT_NEAR(summary.curve[14], 2.4 / 14, 1e-12);
    EXPECT_NEAR(summary.curve[15], 2.4 / 14, 1e-12);
}

TEST(SummariseMultistart, WorkedExampleEao) {
    const std::vector<MultistartSequenceScore> sequences = {scoreAnchorRuns(traces(exampleRuns()), 19)};
    const MultistartSummary summary = summariseMultistart(sequences, {25}, 2, 19);
    EXPECT_NEAR(summary.eao, 0.390094, 1e-6);
    ASSERT_EQ(summary.curve.size(), 19u);
}

TEST(SummariseMultistart, PoolsByTrackedFramesSequenceLengthAndActiveRuns) {
    // Second sequence: 10 frames, one successful run of 5 frames.
    const std::vector<MultistartSequenceScore> sequences = {
        scoreAnchorRuns(traces(exampleRuns()), 8), scoreAnchorRuns(traces({makeRun({{1, 0.0}, {4, 0.5}})}), 8)};
    const MultistartSummary summary = summariseMultistart(sequences, {25, 10}, 1, 8);
    EXPECT_NEAR(summary.accuracy, (9.6 + 2.0) / 20, 1e-12);       // not the mean of 0.64 and 0.4
    EXPECT_NEAR(summary.robustness, (0.6 * 25 + 10) / 35, 1e-12);  // not the mean of 0.6 and 1
    // Every active run weighs the same, not every sequence: three runs up to j = 4.
    EXPECT_NEAR(summary.curve[1], (0.8 + 0.6 + 0.5) / 3, 1e-12);
    EXPECT_NEAR(summary.curve[4], (0.8 + 0.6 + 0.5) / 3, 1e-12);
    // From j = 5 the short run has ended without failing and drops out.
    EXPECT_NEAR(summary.curve[5], 0.64, 1e-12);
    EXPECT_NEAR(summary.curve[7], (0.8 + 2.4 / 7) / 2, 1e-12);
}

TEST(ScoreAnchorRuns, ShortRunsAndLongFailedRun) {
    MultistartParams graceOne{0.1, 1};
    // A run of no frames and a successful run of only the anchor frame are never active;
    // a failed one-frame run is active from j = 1 on with nothing to add.
    const MultistartSequenceScore shortRuns =
        scoreAnchorRuns(traces({makeRun({}), makeRun({{1, 1.0}}, {0}), makeRun({{1, 0.0}})}, graceOne), 4);
    EXPECT_EQ(shortRuns.progress, 1);
    EXPECT_EQ(shortRuns.length, 2);
    EXPECT_NEAR(shortRuns.accuracy, 1.0, 1e-12);
    EXPECT_EQ(shortRuns.active, (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(shortRuns.curve, (std::vector<double>{0, 0, 0, 0}));

    // A failed run longer than the curve that recovers after failing at frame 3: only the in-run
    // means, and nothing from the failure point on counts, neither in the curve nor in accuracy.
    const MultistartSequenceScore longRun =
        scoreAnchorRuns(traces({makeRun({{1, 0.0}, {2, 0.9}, {10, 0.05}, {10, 0.7}})}), 16);
    EXPECT_EQ(longRun.progress, 3);
    EXPECT_NEAR(longRun.accuracy, 0.6, 1e-12);
    EXPECT_NEAR(longRun.curve[1], 0.9, 1e-12);
    EXPECT_NEAR(longRun.curve[2], 0.9, 1e-12);
    EXPECT_NEAR(longRun.curve[3], 1.8 / 3, 1e-12);
    EXPECT_NEAR(longRun.curve[15], 1.8 / 15, 1e-12);
}

TEST(ScoreAnchorRuns, NothingTrackedOrNoRuns) {
    const MultistartSequenceScore failedAtOnce = scoreAnchorRuns(traces({makeRun({{12, 0.0}})}), 3);
    EXPECT_EQ(failedAtOnce.progress, 0);
    EXPECT_EQ(failedAtOnce.accuracy, 0.0);
    EXPECT_EQ(failedAtOnce.robustness, 0.0);

    const MultistartSequenceScore none = scoreAnchorRuns({}, 3);
    EXPECT_EQ(none.accuracy, 0.0);
    EXPECT_EQ(none.robustness, 0.0);
    EXPECT_EQ(none.active, (std::vector<int>{0, 0, 0}));

    const MultistartSummary summary = summariseMultistart({failedAtOnce}, {12}, 0, 3);
    EXPECT_EQ(summary.accuracy, 0.0);
    EXPECT_EQ(summary.robustness, 0.0);
}

TEST(SummariseMultistart, NoSequencesGiveNaN) {
    const MultistartSummary summary = summariseMultistart({}, {}, 1, 4);
    EXPECT_TRUE(std::isnan(summary.accuracy));
    EXPECT_TRUE(std::isnan(summary.robustness));
    EXPECT_TRUE(std::isnan(summary.eao));
    EXPECT_EQ(summary.curve, (std::vector<double>{0, 0, 0, 0}));
}

TEST(SummariseMultistart, RejectsBadInput) {
    const std::vector<MultistartSequenceScore> one = {scoreAnchorRuns(traces(exampleRuns()), 5)};
    struct Case {
        const char* what;
        std::vector<int> frames;
        int low, high;
    };
    const Case cases[] = {
        {"low equals high", {25}, 5, 5}, {"low above high", {25}, 6, 5}, {"negative low", {25}, -1, 5},
        {"curve size differs", {25}, 1, 6}, {"missing frame count", {}, 1, 5}, {"zero frames", {0}, 1, 5},
    };
    for (const Case& c : cases)
        EXPECT_THROW(summariseMultistart(one, c.frames, c.low, c.high), std::invalid_argument) << c.what;
    EXPECT_THROW(scoreAnchorRuns(traces(exampleRuns()), 0), std::invalid_argument);
}

TEST(UnsupervisedAccuracy, MeanAfterBurnin) {
    const double nan = std::nan("");
    struct Case {
        const char* what;
        std::vector<double> overlaps;
        int burnin;
        double expected;
    };
    const Case cases[] = {
        {"initialisation frame left out", {0.0, 0.5, 0.7, 0.9}, 1, 0.7},
        {"empty-truth frames count as given", {1.0, 0.0, 1.0, 0.5}, 1, 0.5},
        {"unknown truth does not count", {0.0, 0.4, nan, 0.8}, 1, 0.6},
        {"longer burn-in", {0.0, 0.1, 0.2, 0.6, 0.8}, 3, 0.7},
        {"no burn-in", {0.2, 0.4}, 0, 0.3},
    };
    for (const Case& c : cases) EXPECT_NEAR(unsupervisedAccuracy(c.overlaps, c.burnin), c.expected, 1e-12) << c.what;

    EXPECT_TRUE(std::isnan(unsupervisedAccuracy({0.0})));
    EXPECT_TRUE(std::isnan(unsupervisedAccuracy({0.0, nan, nan})));
    EXPECT_TRUE(std::isnan(unsupervisedAccuracy({})));
    EXPECT_THROW(unsupervisedAccuracy({0.0, 0.5}, -1), std::invalid_argument);
}

TEST(UnsupervisedAccuracy, PooledByFrameCount) {
    const double nan = std::nan("");
    EXPECT_NEAR(pooledUnsupervisedAccuracy({0.5, 0.8}, {100, 50}), (50 + 40) / 150.0, 1e-12);
    EXPECT_NEAR(pooledUnsupervisedAccuracy({0.5, nan, 0.8}, {100, 70, 50}), (50 + 40) / 150.0, 1e-12);
    EXPECT_TRUE(std::isnan(pooledUnsupervisedAccuracy({}, {})));
    EXPECT_TRUE(std::isnan(pooledUnsupervisedAccuracy({nan}, {10})));
    EXPECT_THROW(pooledUnsupervisedAccuracy({0.5}, {}), std::invalid_argument);
    EXPECT_THROW(pooledUnsupervisedAccuracy({0.5}, {0}), std::invalid_argument);
}

}  // namespace
