// The measures benchmarks cite beside the OTB curves (normalised precision,
// GOT-10k's pooled AO and SR) and LaSOT's rule of dropping absent frames,
// against the worked examples of the measures' definitions.

#include <cmath>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "eval/measures/CitedMeasures.h"
#include "eval/measures/NormalisedPrecision.h"
#include "eval/measures/OnePassMeasures.h"
#include "eval/regions/Overlap.h"
#include "eval/sequences/FrameLabels.h"

namespace {

struct Row {
    cv::Rect2d truth, answer;  // truth noBox(): absent; answer noBox(): no answer
};

// Frame 0 is the initialisation; the others are tracked with the given answers.
void framesOf(const std::vector<Row>& rows, std::vector<FrameRecord>& frames, std::vector<Annotation>& truth)
{
    frames.assign(rows.size(), FrameRecord());
    truth.assign(rows.size(), Annotation());
    for (size_t t = 0; t < rows.size(); ++t) {
        truth[t].box = rows[t].truth;
        truth[t].present = hasArea(rows[t].truth);
        frames[t].code = t == 0 ? FrameCode::Initialised : FrameCode::Tracked;
        frames[t].box = rows[t].answer;
        if (t > 0 && truth[t].present) frames[t].overlap = overlap(truth[t].box, frames[t].box);
    }
}

}  // namespace

TEST(NormalisedPrecision, WorkedExampleScoresItsMeanCurve)
{
    const struct { cv::Rect2d truth, answer; double error; } rows[] = {
        {{10, 10, 20, 40}, {10, 10, 20, 40}, 0},
        {{12, 10, 20, 40}, {14, 14, 20, 40}, 0.141421},
        {{50, 50, 1, 1}, {52, 49, 1, 1}, 2.236068},
        {{0, 0, 100, 50}, {20, 5, 100, 50}, 0.223607},
    };
    std::vector<double> errors;
    for (const auto& r : rows) {
        errors.push_back(normalisedCentreError(r.truth, r.answer));
        EXPECT_NEAR(errors.back(), r.error, 1e-6) << r.truth;
    }
    const std::vector<double> curve = normalisedPrecisionCurve(errors);
    ASSERT_EQ(curve.size(), size_t(kNormalisedSteps));
    EXPECT_DOUBLE_EQ(curve[14], 0.25);  // 0.141421 > 0.14
    EXPECT_DOUBLE_EQ(curve[15], 0.5);
    EXPECT_DOUBLE_EQ(curve[22], 0.5);   // 0.223607 > 0.22
    EXPECT_DOUBLE_EQ(curve[23], 0.75);
    EXPECT_DOUBLE_EQ(curve[50], 0.75);
    EXPECT_NEAR(normalisedPrecisionScore(curve), 0.563725, 1e-6);
}

TEST(NormalisedPrecision, AnswerWithoutBoxAndSizelessTruth)
{
    // A truth narrower than a pixel divides by 1; an answer that is no box misses.
    EXPECT_DOUBLE_EQ(normalisedCentreError({10, 10, 0.5, 0.5}, {13, 14, 0.5, 0.5}), 5.0);
    EXPECT_TRUE(std::isnan(normalisedCentreError({10, 10, 20, 20}, noBox())));
}

TEST(AbsentFrames, LasotDropsThemOtbCountsThemAsMisses)
{
    // The second sequence of the one-pass worked example: frame 3 has no ground truth.
    const cv::Rect2d box(40, 40, 20, 20);
    std::vector<FrameRecord> frames;
    std::vector<Annotation> truth;
    framesOf({{box, box}, {box, {42, 40, 20, 20}}, {noBox(), {44, 40, 20, 20}}, {box, {36, 37, 20, 20}}}, frames,
             truth);
    const struct { bool drop; double auc, success50, precision20; } cases[] = {
        {false, 0.571429, 0.75, 0.75},
        {true, 0.761905, 1, 1},
    };
    for (const auto& c : cases) {
        std::vector<double> overlaps, errors;
        onePassInputs(frames, truth, overlaps, errors, c.drop);
        const OnePassMeasures m = onePassMeasures(overlaps, errors);
        EXPECT_NEAR(m.auc, c.auc, 1e-6) << c.drop;
        EXPECT_NEAR(m.success50, c.success50, 1e-6) << c.drop;
        EXPECT_NEAR(m.precision20, c.precision20, 1e-6) << c.drop;
        // The normalised precision keeps and drops the same frames: 3 or 4 of them.
        EXPECT_EQ(normalisedErrors(frames, truth, c.drop).size(), c.drop ? 3u : 4u);
    }
}

TEST(CitedMeasures, EachBenchmarkGetsItsOwn)
{
    const cv::Rect2d box(40, 40, 20, 20);
    std::vector<FrameRecord> frames;
    Sequence sequence;
    // Overlaps 1 (initialisation), 0.6, absent, 1/3, no answer (0).
    framesOf({{box, box}, {box, {45, 40, 20, 20}}, {noBox(), box}, {box, {50, 40, 20, 20}}, {box, noBox()}}, frames,
             sequence.truth);
    frames[4].overlap = 0;
    const struct { DatasetLayout layout; bool precision, pool; } cases[] = {
        {DatasetLayout::Vot, false, false},   {DatasetLayout::Otb, false, false},
        {DatasetLayout::Uav123, false, false}, {DatasetLayout::Lasot, true, false},
        {DatasetLayout::TrackingNet, true, false}, {DatasetLayout::Got10k, false, true},
    };
    for (const auto& c : cases) {
        sequence.layout = c.layout;
        const CitedMeasures m = citedMeasures(frames, sequence);
        EXPECT_EQ(m.normalisedPrecision.size(), c.precision ? size_t(kNormalisedSteps) : 0u) << layoutName(c.layout);
        EXPECT_EQ(m.hasOverlapPool, c.pool) << layoutName(c.layout);
    }
    sequence.layout = DatasetLayout::Got10k;
    const CitedMeasures one = citedMeasures(frames, sequence);
    // The initialisation and the absent frame are left out: 0.6, 1/3 and 0.
    EXPECT_EQ(one.overlapPool.frames, 3);
    EXPECT_NEAR(one.overlapPool.averageOverlap(), (0.6 + 1.0 / 3) / 3, 1e-12);
    EXPECT_NEAR(one.overlapPool.successRate(), 1.0 / 3, 1e-12);
    // Pooled by frames, not by sequences: a second sequence of one frame at 1.
    CitedMeasures short_;
    short_.hasOverlapPool = true;
    short_.overlapPool = {1.0, 1, 1};
    const CitedMeasures pooled = poolCited({one, short_});
    EXPECT_NEAR(pooled.overlapPool.averageOverlap(), (0.6 + 1.0 / 3 + 1) / 4, 1e-12);
    EXPECT_NEAR(pooled.overlapPool.successRate(), 0.5, 1e-12);
}

TEST(FrameLabels, ReadsEitherFormAndNamesWhatIsWrong)
{
    TempFolder tmp;
    const struct { const char* text; size_t frames; const char* problem; } cases[] = {
        {"0\n1\n0\n", 3, ""},
        {"0,1,0\n", 3, ""},
        {"0,1\n0\n", 3, ""},
        {"0\n1\n", 3, "holds 2 labels for 3 frames"},
        {"0\n2\n0\n", 3, "line 2: \"2\" is not a label"},
        {"0,x,0", 3, "line 1: \"x\" is not a label"},
    };
    for (const auto& c : cases) {
        writeText(tmp / "labels.txt", c.text);
        std::vector<bool> labels;
        const std::string problem = readFrameLabels(tmp / "labels.txt", c.frames, labels);
        if (*c.problem == 0) {
            EXPECT_EQ(problem, "") << c.text;
            EXPECT_EQ(labels, (std::vector<bool>{false, true, false})) << c.text;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << ": " << problem;
            EXPECT_NE(problem.find("labels.txt"), std::string::npos) << problem;
        }
    }
}
