// The standard measures against the worked examples of the evaluation
// measures document (values printed to 6 decimals), and their edge cases.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eval/measures/OnePassMeasures.h"
#include "eval/measures/ResetMeasures.h"
#include "eval/measures/Scores.h"
#include "eval/regions/Overlap.h"
#include "eval/report/Report.h"
#include "eval/runs/RunSummary.h"

namespace {

const double kTolerance = 1e-6;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every ground-truth box of the examples.
const cv::Rect2d kTruth(40, 40, 20, 20);

Annotation present(const cv::Rect2d& box)
{
    Annotation a;
    a.present = true;
    a.box = box;
    return a;
}

// A reset run written as in the document: "1", "2", "0" or "sN", the truth
// shifted N pixels along x.
std::vector<FrameRecord> resetRun(const std::string& text)
{
    std::vector<FrameRecord> frames;
    std::istringstream words(text);
    for (std::string w; words >> w;) {
        FrameRecord f;
        if (w == "1") f.code = FrameCode::Initialised;
        else if (w == "0") f.code = FrameCode::Skipped;
        else if (w == "2") f.code = FrameCode::Failed, f.overlap = 0;
        else {
            f.code = FrameCode::Tracked;
            f.box = kTruth + cv::Point2d(std::stod(w.substr(1)), 0);
            f.overlap = overlap(kTruth, f.box);
        }
        frames.push_back(f);
    }
    return frames;
}

const char* const kSeqa1 = "1 s0 s2 s4 s5 s10 2 0 1 s2 s4 s5";
const char* const kSeqa2 = "1 s0 s2 s4 s5 s10 s10 s5 s4 s2 s0 s5";
const char* const kSeqb1 = "1 s5 s10 s4 2 0 1 s0 s4 s2 2 0";

// The accuracy of one run with the example's burn-in (NaN without a valid frame).
double runAccuracy(const std::vector<FrameRecord>& frames, int burnIn)
{
    ExperimentSettings settings;
    settings.burnIn = burnIn;
    return scoreExperiment(frames, settings).accuracy;
}

// A run of completed reset experiments, one per (run, length), as the summary reads them.
RunReport resetReport(const std::vector<std::pair<std::vector<FrameRecord>, int>>& runs, int burnIn)
{
    RunReport report;
    report.experiments = {ExperimentKind::Reset};
    report.settings.burnIn = burnIn;
    for (const auto& [frames, length] : runs) {
        SequenceReport s;
        s.frames = length;
        ExperimentReport e;
        e.kind = ExperimentKind::Reset;
        e.scores = scoreExperiment(frames, report.settings);
        e.segments = eaoSegments(frames);
        s.experiments.push_back(e);
        report.sequences.push_back(s);
    }
    return report;
}

// A one-pass sequence: (truth, answer) per frame; the first frame is the
// initialisation, noBox() a missing box, an absent truth NaN.
OnePassMeasures onePass(const std::vector<std::pair<cv::Rect2d, cv::Rect2d>>& rows)
{
    std::vector<FrameRecord> frames(rows.size());
    std::vector<Annotation> truth(rows.size());
    for (size_t t = 0; t < rows.size(); ++t) {
        if (hasArea(rows[t].first)) truth[t] = present(rows[t].first);
        FrameRecord& f = frames[t];
        f.code = t == 0 ? FrameCode::Initialised : FrameCode::Tracked;
        f.box = rows[t].second;
        if (t > 0 && truth[t].present) f.overlap = overlap(truth[t].box, f.box);
    }
    std::vector<double> overlaps, errors;
    onePassInputs(frames, truth, overlaps, errors);
    return onePassMeasures(overlaps, errors);
}

OnePassMeasures exampleSequence1()
{
    return onePass({{kTruth, {70, 40, 20, 20}},
                    {kTruth, {45, 40, 20, 20}},
                    {kTruth, {50, 40, 20, 20}},
                    {kTruth, {40, 65, 20, 20}},
                    {kTruth, noBox()}});
}

OnePassMeasures exampleSequence2()
{
    return onePass({{kTruth, {40, 40, 20, 20}},
                    {kTruth, {42, 40, 20, 20}},
                    {noBox(), {44, 40, 20, 20}},
                    {kTruth, {36, 37, 20, 20}}});
}

}  // namespace

TEST(OnePassMeasures, WorkedExample)
{
    const OnePassMeasures one = exampleSequence1(), two = exampleSequence2();
    const OnePassMeasures both = poolOnePass({one, two});
    const struct {
        const char* name;
        const OnePassMeasures& m;
        double auc, success50, precision20;
    } cases[] = {
        {"sequence 1", one, 0.371429, 0.4, 0.6},
        {"sequence 2", two, 0.571429, 0.75, 0.75},
        {"both", both, 0.471429, 0.575, 0.675},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.m.auc, c.auc, kTolerance) << c.name;
        EXPECT_NEAR(c.m.success50, c.success50, kTolerance) << c.name;
        EXPECT_NEAR(c.m.precision20, c.precision20, kTolerance) << c.name;
    }
    // Sequence 1's curves step by step: an overlap of exactly 0.6 fails at
    // threshold 12 (0.6000000000000001), an error of exactly 5 passes at 5.
    for (int k = 0; k < kSuccessSteps; ++k)
        EXPECT_DOUBLE_EQ(one.success[k], k <= 6 ? 0.6 : k <= 11 ? 0.4 : k <= 19 ? 0.2 : 0.0) << k;
    for (int d = 0; d < kPrecisionSteps; ++d)
        EXPECT_DOUBLE_EQ(one.precision[d], d < 5 ? 0.2 : d < 10 ? 0.4 : d < 25 ? 0.6 : 0.8) << d;
}

TEST(OnePassMeasures, ThresholdsAreStepsOfFiveHundredths)
{
    EXPECT_EQ(successThreshold(3), 0.15000000000000002);
    EXPECT_EQ(successThreshold(12), 0.6000000000000001);
    EXPECT_EQ(successThreshold(10), 0.5);
    EXPECT_EQ(successThreshold(20), 1.0);
}

TEST(OnePassMeasures, AbsentTruthIsAMissThatStaysCounted)
{
    // Two perfect frames and two without ground truth: half of the frames succeed.
    const OnePassMeasures m =
        onePass({{kTruth, kTruth}, {kTruth, kTruth}, {noBox(), kTruth}, {noBox(), noBox()}});
    EXPECT_DOUBLE_EQ(m.success[0], 0.5);
    EXPECT_DOUBLE_EQ(m.success50, 0.5);
    EXPECT_DOUBLE_EQ(m.precision20, 0.5);
    EXPECT_NEAR(m.auc, 0.5 * 20 / 21, 1e-12);  // S(1) is 0 even for perfect frames
}

TEST(OnePassMeasures, NothingToPoolIsNaN)
{
    EXPECT_TRUE(std::isnan(poolOnePass({}).auc));
    EXPECT_TRUE(std::isnan(onePassMeasures({}, {}).precision20));
}

TEST(ResetMeasures, WorkedExampleAccuracyAndRobustness)
{
    const int burnIn = 3;
    const struct {
        const char* run;
        double accuracy;
    } runs[] = {{kSeqa1, 0.55}, {kSeqa2, 0.624242}, {kSeqb1, 0.742424}};
    for (const auto& r : runs) EXPECT_NEAR(runAccuracy(resetRun(r.run), burnIn), r.accuracy, kTolerance) << r.run;

    // Sequence figures are run means (seqa has two runs), then weighted by length.
    const double seqa = (runAccuracy(resetRun(kSeqa1), burnIn) + runAccuracy(resetRun(kSeqa2), burnIn)) / 2;
    EXPECT_NEAR(seqa, 0.587121, kTolerance);
    EXPECT_NEAR(lengthWeighted({seqa, runAccuracy(resetRun(kSeqb1), burnIn)}, {12, 12}), 0.664773,
                kTolerance);
    const double failuresA = (1 + 0) / 2.0, failuresB = 2, total = failuresA + failuresB;
    EXPECT_NEAR(lengthWeighted({failuresA, failuresB}, {12, 12}), 1.25, kTolerance);
    EXPECT_NEAR(failureRate(total, 24), 10.416667, kTolerance);
    EXPECT_NEAR(reliability(total, 24), 0.043937, kTolerance);
}

TEST(ResetMeasures, WorkedExampleSegments)
{
    const struct {
        const char* run;
        std::vector<std::vector<double>> overlaps;
        std::vector<bool> failed;
    } cases[] = {
        {kSeqa1, {{0, 1, .818182, .666667, .6, .333333}, {0, .818182, .666667, .6}}, {true, false}},
        {kSeqa2, {{0, 1, .818182, .666667, .6, .333333, .333333, .6, .666667, .818182, 1, .6}}, {false}},
        // The failure on the last frame but one leaves no room to initialise
        // again; its segment still failed.
        {kSeqb1, {{0, .6, .333333, .666667}, {0, 1, .666667, .818182}}, {true, true}},
    };
    for (const auto& c : cases) {
        const std::vector<EaoSegment> segments = eaoSegments(resetRun(c.run));
        ASSERT_EQ(segments.size(), c.overlaps.size()) << c.run;
        for (size_t k = 0; k < segments.size(); ++k) {
            EXPECT_EQ(segments[k].failed, c.failed[k]) << c.run << " segment " << k;
            ASSERT_EQ(segments[k].overlaps.size(), c.overlaps[k].size()) << c.run << " segment " << k;
            for (size_t j = 0; j < c.overlaps[k].size(); ++j)
                EXPECT_NEAR(segments[k].overlaps[j], c.overlaps[k][j], kTolerance) << c.run;
        }
    }
}

TEST(ResetMeasures, WorkedExampleEao)
{
    std::vector<EaoSegment> segments;
    for (const char* run : {kSeqa1, kSeqa2, kSeqb1})
        for (const EaoSegment& s : eaoSegments(resetRun(run))) segments.push_back(s);
    const std::vector<double> curve = eaoCurve(segments);
    const double expected[] = {0,        0.883636, 0.772121, 0.742626, 0.640909, 0.546061,
                               0.468939, 0.423377, 0.391288, 0.370539, 0.358485, 0.339532};
    ASSERT_EQ(curve.size(), std::size(expected));
    for (size_t j = 0; j < curve.size(); ++j) EXPECT_NEAR(curve[j], expected[j], kTolerance) << "j " << j;
    EXPECT_NEAR(eaoScore(curve, 3, 8), 0.535533, kTolerance);
}

TEST(ResetMeasures, EaoEdgeCases)
{
    // No failure: one segment, counted only while it lasts.
    const std::vector<EaoSegment> whole = eaoSegments(resetRun("1 s0 s0 s10"));
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_FALSE(whole[0].failed);
    const std::vector<double> curve = eaoCurve(whole);
    ASSERT_EQ(curve.size(), 4u);
    EXPECT_NEAR(curve[3], (1 + 1 + 1.0 / 3) / 3, 1e-12);

    // A failure on the last frame: a failed segment up to the frame before.
    const std::vector<EaoSegment> last = eaoSegments(resetRun("1 s0 s0 2"));
    ASSERT_EQ(last.size(), 1u);
    EXPECT_TRUE(last[0].failed);
    EXPECT_EQ(last[0].overlaps.size(), 3u);

    // A sequence shorter than the interval: the interval is cut at the
    // curve's end, and one lying wholly beyond it gives no score.
    EXPECT_NEAR(eaoScore(curve, 2, 100), (curve[2] + curve[3]) / 2, 1e-12);
    EXPECT_TRUE(std::isnan(eaoScore(curve, 4, 100)));

    // A short finished segment stops counting after its end.
    const std::vector<double> mixed = eaoCurve({EaoSegment{{0, 1, 1}, false}, EaoSegment{{0, 0.5}, false}});
    EXPECT_NEAR(mixed[1], 0.75, 1e-12);
    EXPECT_NEAR(mixed[2], 1.0, 1e-12);
    EXPECT_TRUE(eaoCurve({}).empty());
}

TEST(ResetMeasures, AccuracyWithoutValidFramesIsZero)
{
    // The run itself has no accuracy; the summary counts it as 0, with its length as weight.
    const std::vector<FrameRecord> empty = resetRun("1 s0 2 0");
    EXPECT_TRUE(std::isnan(runAccuracy(empty, 3)));
    const RunSummary s = summarise(resetReport({{empty, 4}, {resetRun(kSeqa2), 12}}, 3));
    EXPECT_NEAR(s.accuracy, (4 * 0.0 + 12 * 0.624242) / 16, kTolerance);
    // Frames without ground truth never count.
    std::vector<FrameRecord> run = resetRun("1 s0 s0 s0 s10");
    run[4].overlap = kNaN;
    EXPECT_NEAR(runAccuracy(run, 3), 1.0, 1e-12);
}

TEST(ResetMeasures, SummaryWeighsSequencesByTheirLength)
{
    const struct {
        const char* what;
        std::vector<std::pair<std::vector<FrameRecord>, int>> runs;
        double accuracy, robustness, failureRate, reliability;
    } cases[] = {
        {"equal lengths (the worked example's seqa run 1 and seqb)",
         {{resetRun(kSeqa1), 12}, {resetRun(kSeqb1), 12}}, 0.646212, 1.5, 12.5, 0.023518},
        // 2 failures in 12 frames and none in 6: a plain mean would give 1 failure per sequence.
        {"unequal lengths", {{resetRun(kSeqb1), 12}, {resetRun("1 s0 s0 s0 s10 s10"), 6}},
         0.680135, 1.333333, 11.111111, 0.035674},
    };
    for (const auto& c : cases) {
        const RunSummary s = summarise(resetReport(c.runs, 3));
        EXPECT_NEAR(s.accuracy, c.accuracy, kTolerance) << c.what;
        EXPECT_NEAR(s.robustness, c.robustness, kTolerance) << c.what;
        EXPECT_NEAR(s.failureRate100, c.failureRate, kTolerance) << c.what;
        EXPECT_NEAR(s.reliability, c.reliability, kTolerance) << c.what;
    }
}

TEST(EaoInterval, WorkedExample)
{
    const EaoInterval r = eaoIntervalOf({30, 45, 50, 60, 62, 75, 90, 110, 140, 200});
    EXPECT_EQ(r.peak, 60);
    EXPECT_EQ(r.low, 35);
    EXPECT_EQ(r.high, 90);
}

TEST(EaoInterval, BordersAndTheCapAtTheLongestLength)
{
    const struct {
        std::vector<int> lengths;
        int peak, low, high;            // the rule on lengths
        int summaryLow, summaryHigh;    // as a run reads it: frames after an initialisation
        const char* why;
    } cases[] = {
        {{30, 45, 50, 60, 62, 75, 90, 110, 140, 200}, 60, 35, 90, 35, 90, "the worked example"},
        // The high side is at its border one short of the longest length:
        // growth goes down instead of taking 14.
        {{8, 12, 14}, 13, 10, 13, 10, 13, "high + 1 = longest is the border"},
        // Two equal maxima: the first is the peak, and 10 is the border.
        {{9, 10}, 9, 8, 9, 8, 9, "the first maximum, then the border"},
        // All equally long: the interval holds the length itself, which has
        // one frame less after its initialisation.
        {{10, 10, 10}, 10, 10, 10, 9, 9, "capped at the longest length - 1"},
    };
    for (const auto& c : cases) {
        const EaoInterval r = eaoIntervalOf(c.lengths);
        EXPECT_EQ(r.peak, c.peak) << c.why;
        EXPECT_EQ(r.low, c.low) << c.why;
        EXPECT_EQ(r.high, c.high) << c.why;
        RunReport report;
        for (int length : c.lengths) {
            report.sequences.emplace_back();
            report.sequences.back().frames = length;
        }
        const RunSummary s = summarise(report);
        EXPECT_FALSE(s.eaoRangeGiven) << c.why;
        EXPECT_EQ(s.eaoRange.low, c.summaryLow) << c.why;
        EXPECT_EQ(s.eaoRange.high, c.summaryHigh) << c.why;
    }
}

TEST(EaoInterval, OneLengthStaysInsideIt)
{
    const EaoInterval r = eaoIntervalOf({50});
    EXPECT_EQ(r.peak, 50);
    EXPECT_LE(r.low, 50);
    EXPECT_LE(r.high, 50);
    EXPECT_GE(r.low, 1);
}

TEST(RasterOverlap, CountsRoundedPixelsInsideTheImage)
{
    const cv::Size image(100, 100);
    const struct {
        cv::Rect2d truth, box;
        double expected;
        const char* why;
    } cases[] = {
        {kTruth, {45, 40, 20, 20}, 0.6, "whole pixels inside: the area's IoU"},
        {{2, 0, 10, 10}, {2.5, 0, 10, 10}, 1.0, "2.5 rounds to 2"},
        {{4, 0, 10, 10}, {3.5, 0, 10, 10}, 1.0, "3.5 rounds to 4"},
        {{3, 0, 10, 10}, {2.5, 0, 10, 10}, 90.0 / 110, "9 of 11 columns shared"},
        {{90, 0, 20, 10}, {90, 0, 10, 10}, 1.0, "the part outside the image does not count"},
        {kTruth, {200, 200, 10, 10}, 0.0, "outside the image"},
        {{-30, 0, 10, 10}, {200, 200, 10, 10}, 0.0, "neither keeps a pixel"},
        {kTruth, noBox(), 0.0, "no box"},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(rasterOverlap(c.truth, c.box, image), c.expected, 1e-12) << c.why;
        OverlapRule rule;
        rule.raster = true;
        rule.image = image;
        EXPECT_EQ(rule(c.truth, c.box), rasterOverlap(c.truth, c.box, image)) << c.why;
    }
    EXPECT_NEAR(OverlapRule()(kTruth, cv::Rect2d(45, 40, 20, 20)), 0.6, 1e-12);  // the area by default
}
