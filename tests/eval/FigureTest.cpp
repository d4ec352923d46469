// The data of the figures: what each shows, in which order, under which
// names. Drawing them is the plotting script's (ProgramTest, StoredReportTest).

#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FigureFiles.h"
#include "TempFolder.h"
#include "eval/figures/FigureDrawer.h"
#include "eval/figures/Plot.h"
#include "eval/figures/SummaryPlots.h"

namespace {

std::vector<std::string> labelsOf(const std::vector<FigureSeries>& series)
{
    std::vector<std::string> labels;
    for (const FigureSeries& s : series) labels.push_back(s.label);
    return labels;
}

RunSummary summaryWith(double score, bool reset)
{
    RunSummary s;
    s.noResetSequences = 1;
    s.onePass.success.assign(kSuccessSteps, score);
    s.onePass.precision.assign(kPrecisionSteps, score);
    s.onePass.auc = score;
    s.onePass.precision20 = score + 0.1;
    if (reset) {
        s.resetSequences = 1;
        s.accuracy = score - 0.1;
        s.reliability = 1 - score;
        s.eaoCurve.assign(30, score);
        s.eaoRange = {5, 20};
        s.eao = score;
    }
    return s;
}

}  // namespace

TEST(Figure, RankSeriesPutsTheBestFirstAndTheScoreInTheLabel)
{
    std::vector<FigureSeries> series(4);
    const char* names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) series[size_t(i)].label = names[i];
    // The scores run parallel to the series. Equal scores keep their input order (a before d at
    // 0.5), and NaN goes last as n/a instead of upsetting the sort.
    rankSeries(series, {0.5, NAN, 0.7, 0.5});
    EXPECT_EQ(labelsOf(series), (std::vector<std::string>{"c [0.700]", "a [0.500]", "d [0.500]", "b [n/a]"}));
}

TEST(OverlapFigure, ShadesRunsOfFramesAndMarksEvents)
{
    using C = FrameCode;
    // A tracked frame with a NaN overlap stands for one without ground truth. The NaN of skipped
    // and initialised frames must not be shaded as such.
    const struct { C code; double overlap; } frames[] = {
        {C::Initialised, NAN}, {C::Tracked, 0.8}, {C::Tracked, NAN}, {C::Tracked, NAN}, {C::Tracked, 0.6},
        {C::Failed, 0.0},      {C::Skipped, NAN}, {C::Skipped, NAN}, {C::Initialised, NAN}, {C::Tracked, NAN},
    };
    std::vector<FrameRecord> records;
    for (const auto& f : frames) {
        records.emplace_back();
        records.back().code = f.code;
        records.back().overlap = f.overlap;
    }
    const Figure f = overlapFigure(records, "seq", 0.5);
    ASSERT_EQ(f.bands.size(), 3u);
    // Frames are numbered from 1 in the figure and a band reaches half a frame past each end of
    // its run: indices 2 and 3 are frames 3 and 4, hence 2.5 to 4.5. The initialisation at index 8
    // keeps the last two bands apart.
    const struct { double from, to; const char* label; } bands[] = {
        {2.5, 4.5, "no ground truth"}, {6.5, 8.5, "skipped after a failure"}, {9.5, 10.5, "no ground truth"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(f.bands[i].from, bands[i].from) << i;
        EXPECT_EQ(f.bands[i].to, bands[i].to) << i;
        EXPECT_EQ(f.bands[i].label, bands[i].label) << i;
    }
    ASSERT_EQ(f.marks.size(), 2u);
    // The failure at index 5 is drawn at 6; the initialisations at indices 0 and 8 are drawn at 1
    // and 9.
    EXPECT_EQ(f.marks[0].x, std::vector<double>{6});
    EXPECT_EQ(f.marks[1].x, (std::vector<double>{1, 9}));
    EXPECT_EQ(f.xMax, 10.5);
    // A frame that is not scored is a gap in the curve.
    const nlohmann::json data = nlohmann::json::parse(figureJson(f));
    EXPECT_TRUE(data["series"][0]["y"][2].is_null());
    EXPECT_DOUBLE_EQ(double(data["series"][0]["y"][1]), 0.8);
}

TEST(SummaryFigures, LegendsRankedByTheirScoreAndAxesNamedAsTheTable)
{
    const std::vector<TrackerCurves> trackers{
        {"low", summaryWith(0.3, true)}, {"high", summaryWith(0.8, true)}, {"one-pass", summaryWith(0.5, false)}};
    const std::vector<Figure> figures = summaryFigures(trackers);
    ASSERT_EQ(figures.size(), 4u);
    // A style is the tracker's position in the input, not its rank, so a tracker looks the same in
    // every figure: low stays 0, high 1 and one-pass 2, whatever the legend's order. The ar labels
    // give accuracy first, then reliability.
    const struct {
        const char* name;
        std::vector<std::string> labels;
        std::vector<int> styles;
    } cases[] = {
        {"success", {"high [0.800]", "one-pass [0.500]", "low [0.300]"}, {1, 2, 0}},
        {"precision", {"high [0.900]", "one-pass [0.600]", "low [0.400]"}, {1, 2, 0}},
        {"eao", {"high [0.800]", "low [0.300]"}, {1, 0}},
        {"ar", {"high [0.700, 0.200]", "low [0.200, 0.700]"}, {1, 0}},
    };
    for (size_t i = 0; i < figures.size(); ++i) {
        const Figure& f = figures[i];
        EXPECT_EQ(f.name, cases[i].name);
        EXPECT_EQ(labelsOf(f.series), cases[i].labels) << f.name;
        std::vector<int> styles;
        for (const FigureSeries& s : f.series) styles.push_back(s.style);
        EXPECT_EQ(styles, cases[i].styles) << f.name;
    }
    EXPECT_EQ(figures[3].xLabel, "reliability");
    EXPECT_EQ(figures[3].yLabel, "accuracy");
    ASSERT_EQ(figures[2].bands.size(), 1u);
    // The range of 5 to 20 is widened by half a step on both sides.
    EXPECT_EQ(figures[2].bands[0].from, 4.5);
    EXPECT_EQ(figures[2].bands[0].to, 20.5);
}

// Many figures are shared between several interpreter processes; a figure
// whose data is damaged is named as a failure and the others are still drawn.
TEST(DrawFigures, SharesTheFilesBetweenProcessesAndDrawsTheRestPastABadOne)
{
    TempFolder tmp;
    std::vector<std::string> files;
    for (int i = 0; i < 9; ++i) {
        Figure f;
        f.name = "figure-" + std::to_string(i);
        f.series.push_back({"line", {0, 1}, {0.5, double(i) / 10}});
        std::string path;
        ASSERT_EQ(writeFigureData(tmp.path.string(), f, path), "");
        files.push_back(path);
    }
    // Cuts the fifth file's JSON short. The temporary stream closes at the end of this statement,
    // so the damage is on disk before drawing starts.
    std::ofstream(files[4]) << "{\"title\": ";
    const std::string problem = drawFigures(files, 3);
    EXPECT_NE(problem.find("failed (exit code 1)"), std::string::npos) << problem;
    for (int i = 0; i < 9; ++i) {
        const std::string stem = (tmp.path / ("figure-" + std::to_string(i))).string();
        // The damaged file must leave no image behind, while those before and after it must come
        // out whole.
        if (i == 4) EXPECT_FALSE(std::filesystem::exists(stem + ".png"));
        else EXPECT_EQ(figureProblem(stem), "");
    }
}

// Names are plain text: a sequence called "a$x^{$b" is no (broken) formula.
TEST(DrawFigures, DollarSignsInNamesAreText)
{
    TempFolder tmp;
    Figure f;
    f.name = "dollars";
    // The title's pair of dollar signs encloses an unclosed brace, and the label below has a
    // single one. The figure's name stays plain because it becomes the file name.
    f.title = "a$x^{$b, no reset";
    f.series.push_back({"cost $ 3 [0.5]", {0, 1}, {0.5, 0.7}});
    std::string path;
    ASSERT_EQ(writeFigureData(tmp.path.string(), f, path), "");
    EXPECT_EQ(drawFigures({path}, 1), "");
    EXPECT_EQ(figureProblem((tmp.path / "dollars").string()), "");
}
