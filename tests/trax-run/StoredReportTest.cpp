// trax-run report: result folders of earlier runs scored again, merged, set
// side by side, and read with missing or corrupt files.

#include "FigureFiles.h"
#include "Fixtures.h"
#include "tools/trax-run/ReportCommand.h"

namespace fs = std::filesystem;

namespace {

// A tracker run over the given sequence folders into out.
Outcome track(const TempFolder& tmp, const std::string& sequences, const std::string& out,
              const std::string& mode)
{
    return runTraxRun(tmp, "--no-progress -o " + out + " " + sequences + " -- " + FAKE_TRACKER + " " + mode);
}

// Two sequences: one where the drifting fake fails once and the ground truth
// is absent on three frames, one it never fails on.
void writeSequences(const TempFolder& tmp)
{
    std::vector<Box> drift = staticBoxes(40);
    for (int i : {5, 20, 21}) drift[size_t(i)].reset();
    writeSequence(tmp / "seqs/drift", drift);
    writeSequence(tmp / "seqs/still", staticBoxes(12));
}

}  // namespace

TEST(TraxRunReport, GivesTheRunsNumbersAndMergesFolders)
{
    TempFolder tmp;
    writeSequences(tmp);
    ASSERT_EQ(runTraxRun(tmp, "--no-progress -o " + (tmp / "all") + " --json " + (tmp / "run.json") + " " +
                           (tmp / "seqs") + " -- " + FAKE_TRACKER + " shift 1")
                  .status,
              0);
    const std::string original = readFile(tmp / "run.json");
    ASSERT_NE(original.find("\"summary\""), std::string::npos);

    // The same folder: byte for byte the run's JSON, and its table.
    const std::string table = readFile(tmp / "stdout");
    Outcome r = runTraxRun(tmp, "report " + (tmp / "all") + " --json " + (tmp / "again.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(tmp / "again.json"), original);

    // The two sequences run apart and merged: the same numbers.
    ASSERT_EQ(track(tmp, tmp / "seqs/drift", tmp / "one", "shift 1").status, 0);
    ASSERT_EQ(track(tmp, tmp / "seqs/still", tmp / "two", "shift 1").status, 0);
    r = runTraxRun(tmp, "report " + (tmp / "one") + " " + (tmp / "two") + " --json -");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(numbersOf(r.out), numbersOf(original));
    EXPECT_GT(numbersOf(original).size(), 40u);
    EXPECT_NE(table.find("AUC"), std::string::npos);
}

TEST(TraxRunReport, SetsTrackersSideBySide)
{
    TempFolder tmp;
    writeSequences(tmp);
    ASSERT_EQ(track(tmp, tmp / "seqs", tmp / "static", "static").status, 0);
    ASSERT_EQ(track(tmp, tmp / "seqs", tmp / "drift", "shift 1").status, 0);
    const Outcome r = runTraxRun(tmp, "report " + (tmp / "static") + " " + (tmp / "drift") + " --csv " +
                                   (tmp / "cmp.csv") + " --json " + (tmp / "cmp.json") + " --plot -o " +
                                   (tmp / "plots"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("eval_fake_tracker static "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("eval_fake_tracker shift 1 "), std::string::npos) << r.out;
    const std::vector<std::string> csv = readLines(tmp / "cmp.csv");
    ASSERT_EQ(csv.size(), 3u);
    // The static fake is perfect: every scored frame 1, no failure.
    EXPECT_NE(csv[1].find("static,2,2,2,1,1,"), std::string::npos) << csv[1];
    cv::FileStorage json = parseJson(readFile(tmp / "cmp.json"));
    ASSERT_TRUE(json.isOpened());
    ASSERT_EQ(json["trackers"].size(), 2u);
    EXPECT_EQ(int(json["trackers"][1]["run"]["summary"]["failures"]), 1);
    EXPECT_DOUBLE_EQ(double(json["trackers"][0]["run"]["summary"]["reliability"]), 1.0);
    for (const char* name : {"success", "precision", "eao", "ar"})
        EXPECT_EQ(figureProblem((tmp.path / "plots" / name).string()), "");

    // Given the other way round, the table still ranks the better one first, and says by what.
    const Outcome reversed = runTraxRun(tmp, "report " + (tmp / "drift") + " " + (tmp / "static"));
    ASSERT_EQ(reversed.status, 0) << reversed.err;
    EXPECT_LT(reversed.out.find("eval_fake_tracker static "), reversed.out.find("eval_fake_tracker shift 1 "))
        << reversed.out;
    EXPECT_NE(reversed.out.find("Ranked by AUC."), std::string::npos) << reversed.out;
    EXPECT_NE(reversed.out.find("    fps\n"), std::string::npos) << "a speed column\n" << reversed.out;
}

TEST(TraxRunReport, NamesMissingAndCorruptFilesAndReportsTheRest)
{
    TempFolder tmp;
    writeSequences(tmp);
    ASSERT_EQ(track(tmp, tmp / "seqs", tmp / "out", "shift 1").status, 0);
    fs::remove(tmp.path / "out/reset/drift/drift_001.txt");
    writeText(tmp / "out/noreset/still/still_001.txt", "1\n10,10,20\n");
    writeText(tmp / "out/reset/still/still_time.txt", "0.1\n");
    const Outcome r = runTraxRun(tmp, "report " + (tmp / "out") + " " + (tmp / "nothing") + " --json " +
                                   (tmp / "r.json"));
    EXPECT_EQ(r.status, 1);
    for (const std::string& says :
         {(tmp / "out/reset/drift/drift_001.txt") + "", (tmp / "out/noreset/still/still_001.txt") + ", line 2",
          (tmp / "out/reset/still/still_time.txt") + " has 1 lines for 12 frames",
          (tmp / "nothing") + " holds no run.json"})
        EXPECT_NE((r.out + r.err).find(says), std::string::npos) << says << "\n" << r.out << r.err;
    // drift's no-reset experiment is still scored.
    cv::FileStorage json = parseJson(readFile(tmp / "r.json"));
    ASSERT_TRUE(json.isOpened());
    EXPECT_EQ(std::string(json["sequences"][0]["noreset"]["status"]), "ok");
    EXPECT_GT(double(json["sequences"][0]["noreset"]["auc"]), 0.0);
    EXPECT_EQ(std::string(json["sequences"][0]["reset"]["status"]), "results-unreadable");
    EXPECT_EQ(int(json["summary"]["noreset_sequences"]), 1);
    EXPECT_EQ(int(json["summary"]["reset_sequences"]), 0);
}

TEST(TraxRunReport, EaoIntervalGivenOrDerived)
{
    TempFolder tmp;
    writeSequences(tmp);
    ASSERT_EQ(runTraxRun(tmp, "--no-progress -e reset --eao-range 2,500 -o " + (tmp / "out") + " --json " +
                           (tmp / "given.json") + " " + (tmp / "seqs/still") + " -- " + FAKE_TRACKER + " static")
                  .status,
              0);
    cv::FileStorage given = parseJson(readFile(tmp / "given.json"));
    EXPECT_EQ(int(given["summary"]["eao_range"][0]), 2);
    EXPECT_EQ(int(given["summary"]["eao_range"][1]), 500);  // longer than any sequence: cut at the end
    EXPECT_EQ(std::string(given["summary"]["eao_range_source"]), "given");
    EXPECT_DOUBLE_EQ(double(given["summary"]["eao"]), 1.0);  // every frame after the start perfect
    EXPECT_DOUBLE_EQ(double(given["summary"]["reliability"]), 1.0);

    const Outcome r = runTraxRun(tmp, "report " + (tmp / "out") + " --eao-range 100,200 --json -");
    cv::FileStorage beyond = parseJson(r.out);
    EXPECT_TRUE(isNull(beyond["summary"]["eao"])) << r.out;  // no segment reaches 100 frames
}

// Half-pixel answers: the pixel overlap differs from the area's, and a report
// of the run scores it the same way again.
TEST(TraxRunReport, KeepsThePixelOverlapOfTheRun)
{
    TempFolder tmp;
    writeSequences(tmp);
    const std::string seq = tmp / "seqs/still";
    ASSERT_EQ(runTraxRun(tmp, "--no-progress -e noreset -o " + (tmp / "area") + " --json " + (tmp / "area.json") +
                           " " + seq + " -- " + FAKE_TRACKER + " shift 0.5")
                  .status,
              0);
    ASSERT_EQ(runTraxRun(tmp, "--no-progress -e noreset --overlap raster -o " + (tmp / "raster") + " --json " +
                           (tmp / "raster.json") + " " + seq + " -- " + FAKE_TRACKER + " shift 0.5")
                  .status,
              0);
    cv::FileStorage area = parseJson(readFile(tmp / "area.json"));
    cv::FileStorage raster = parseJson(readFile(tmp / "raster.json"));
    EXPECT_EQ(std::string(raster["settings"]["overlap"]), "raster");
    // Frame k after the start is shifted k/2 pixels: rounded half to even,
    // 0.5 -> 0 and 1.5 -> 2, so the first tracked frame is perfect in pixels.
    const double areaOverlap = double(area["sequences"][0]["noreset"]["mean_overlap"]);
    const double rasterOverlap = double(raster["sequences"][0]["noreset"]["mean_overlap"]);
    EXPECT_GT(std::abs(areaOverlap - rasterOverlap), 1e-3);
    const Outcome r = runTraxRun(tmp, "report " + (tmp / "raster") + " --json " + (tmp / "again.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(tmp / "again.json"), readFile(tmp / "raster.json"));
}

TEST(ReportArgs, RefusesBadInput)
{
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "no result folder"},
        {{"d", "--eao-range", "5"}, "--eao-range wants LO,HI"},
        {{"d", "--eao-range", "9,3"}, "--eao-range wants LO,HI"},
        {{"d", "--json", "-", "--csv", "-"}, "cannot both"},
        {{"d", "--frobnicate"}, "unknown option"},
    };
    for (const auto& c : cases) {
        ReportOptions o;
        EXPECT_NE(parseReportArgs(c.args, o).find(c.says), std::string::npos) << c.says;
    }
    ReportOptions o;
    ASSERT_EQ(parseReportArgs({"a", "b", "--plot", "--eao-range", "3,8"}, o), "");
    EXPECT_EQ(o.folders.size(), 2u);
    EXPECT_EQ(o.plots, "a/plots");
    EXPECT_EQ(o.eaoLow, 3);
    EXPECT_EQ(o.eaoHigh, 8);
}
