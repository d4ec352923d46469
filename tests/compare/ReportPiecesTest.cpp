// The comparison's pure pieces: success curve, summaries over sequences and
// the tables built from them.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "CompareTables.h"
#include "MarkdownTable.h"
#include "SuccessCurve.h"

namespace {

// Stands for a value that was not scored; it has to be skipped in sums and printed as n/a, so
// checks on it go through std::isnan, as NaN compares unequal even to itself.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SuccessCurve, CountsFramesStrictlyAboveEachThresholdAndSkipsUnscored)
{
    // Four steps make five thresholds, since both ends 0 and 1 are included.
    const std::vector<double> thresholds = successThresholds(4);  // 0, .25, .5, .75, 1
    ASSERT_EQ(thresholds.size(), 5u);
    EXPECT_DOUBLE_EQ(thresholds[2], 0.5);
    const std::vector<double> overlaps{0.0, 0.5, 0.8, 1.0, kNaN};
    const std::vector<double> curve = successCurve(overlaps, thresholds);
    // The 0.0 overlap is not above threshold 0, so three of four frames count there; at 0.5 the
    // equal overlap drops out, leaving 0.8 and 1.0, and at 1 even a perfect overlap fails.
    const double expected[] = {0.75, 0.75, 0.5, 0.5, 0.0};  // of 4 scored frames
    for (size_t i = 0; i < curve.size(); ++i) EXPECT_DOUBLE_EQ(curve[i], expected[i]) << "threshold " << i;
    // The area is the plain mean of the curve's points, (0.75 + 0.75 + 0.5 + 0.5 + 0) / 5; a
    // trapezoid rule would give 0.53125.
    EXPECT_DOUBLE_EQ(successArea(curve), 0.5);
}

TEST(SuccessCurve, NothingScoredGivesNaN)
{
    const std::vector<double> thresholds = successThresholds(2);
    for (const std::vector<double>& overlaps : {std::vector<double>{}, std::vector<double>{kNaN, kNaN}}) {
        const std::vector<double> curve = successCurve(overlaps, thresholds);
        // The curve keeps one entry per threshold even without scores, and the ASSERT guards the
        // index below.
        ASSERT_EQ(curve.size(), 3u);
        EXPECT_TRUE(std::isnan(curve[0]));
        EXPECT_TRUE(std::isnan(successArea(curve)));
    }
    EXPECT_TRUE(std::isnan(successArea({})));
}

// End-to-end time is set to twice the tracking time for the same frames, so the expected
// end-to-end rate is half the tracking rate.
TrackerFigures figures(double overlap, int failures, int frames, double seconds, double peak)
{
    TrackerFigures f;
    f.tracker = "t";
    f.meanOverlap = overlap;
    f.successRate = overlap;
    f.accuracy = overlap;
    f.failures = failures;
    f.trackingFrames = frames;
    f.trackingSeconds = seconds;
    f.endToEndFrames = frames;
    f.endToEndSeconds = seconds * 2;
    f.peakMb = peak;
    return f;
}

TEST(Summarise, MeansPerSequencePooledRatesAndOnlyCompletedRuns)
{
    TrackerFigures incomplete;  // neither run completed
    incomplete.tracker = "t";
    const TrackerSummary s = summarise({figures(0.8, 1, 100, 1.0, 50), figures(0.4, 3, 300, 1.0, 70), incomplete});
    EXPECT_EQ(s.sequences, 2);
    EXPECT_DOUBLE_EQ(s.meanOverlap, 0.6);  // each sequence weighs the same
    EXPECT_DOUBLE_EQ(s.accuracy, 0.6);
    EXPECT_EQ(s.failures, 4);
    EXPECT_DOUBLE_EQ(s.trackingFps, 200.0);  // 400 frames in 2 s, not the mean of 100 and 300
    // 400 frames in 2 + 2 s, pooled like the tracking rate.
    EXPECT_DOUBLE_EQ(s.endToEndFps, 100.0);
    // Peak memory is the largest over the sequences, not their mean of 60.
    EXPECT_DOUBLE_EQ(s.peakMb, 70.0);
}

TEST(Summarise, NoCompletedRunLeavesFiguresUnknown)
{
    TrackerFigures f;
    f.tracker = "t";
    const TrackerSummary s = summarise({f});
    EXPECT_EQ(s.sequences, 0);
    EXPECT_TRUE(std::isnan(s.meanOverlap));
    EXPECT_TRUE(std::isnan(s.trackingFps));
    EXPECT_TRUE(std::isnan(s.peakMb));
}

TEST(MarkdownTable, PadsAlignsAndEscapes)
{
    MarkdownTable table({"name", ">value"});
    table.addRow({"a|b", "1.5"});
    table.addRow({"longer name", "n/a"});
    // The '>' is taken off the header and turns into right alignment. The escaping backslash
    // counts towards the width, so "a\|b" takes four of the eleven characters set by "longer
    // name".
    EXPECT_EQ(table.render(),
              "| name        | value |\n"
              "|-------------|------:|\n"
              "| a\\|b        |   1.5 |\n"
              "| longer name |   n/a |\n");
}

TEST(MarkdownTable, CellFormats)
{
    // 99.96 would round to 100.0 with one decimal, so the switch to whole numbers has to respect
    // the rounded value. An infinite ratio, as from a zero divisor, reads n/a.
    const struct { std::string got, want; } cases[] = {
        {formatNumber(0.12345, 3), "0.123"}, {formatNumber(kNaN, 3), "n/a"},
        {formatRate(99.94), "99.9"},         {formatRate(99.96), "100"},
        {formatRate(1234.4), "1234"},        {formatRatio(2.3149), "2.31x"},
        {formatRatio(std::numeric_limits<double>::infinity()), "n/a"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(RatioTable, DividesOursByEachOfTheirs)
{
    TrackerSummary ours, fast, slow;
    ours.tracker = "mine";
    ours.ours = true;
    ours.trackingFps = 50;
    fast.tracker = "fast";
    fast.trackingFps = 200;
    slow.tracker = "slow";
    slow.trackingFps = 25;
    // The member pointer picks the figure to divide: 50 / 200 gives 0.25x and 50 / 25 gives 2.00x.
    const std::string text = formatRatioTable({ours, fast, slow}, &TrackerSummary::trackingFps, "fps");
    // The spaces matter: cells are padded to the ten characters of the header "fps / fast".
    EXPECT_NE(text.find("| mine |      0.25x |      2.00x |"), std::string::npos) << text;
    EXPECT_NE(text.find("fps / fast"), std::string::npos);
    EXPECT_EQ(text.find("| fast"), std::string::npos) << "only ours get a row";
}

}  // namespace
