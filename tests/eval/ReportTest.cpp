// The summaries: JSON, CSV, the printed table, and the worker's report codec.

#include <cmath>
#include <limits>


#include "Fixtures.h"
#include "eval/report/Json.h"
#include "eval/report/Report.h"
#include "eval/store/ReportCodec.h"

namespace {

// A NaN is not equal even to itself, so the tests below find it through isNull, std::isnan or the
// encoded text, never by comparing values.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two sequences: one complete, one whose reset experiment timed out.
RunReport sampleReport()
{
    RunReport run;
    // The blank inside the second argument matters: the table has to quote that argument to keep
    // it apart from its neighbours.
    run.command = {"./tracker", "--fast mode"};
    run.experiments = {ExperimentKind::NoReset, ExperimentKind::Reset};
    SequenceReport a;
    a.name = "ball";
    a.folder = "/data/ball";
    a.frames = 100;
    a.presentFrames = 98;
    // The quotes in the name must be escaped in JSON and come back unchanged when parsed.
    a.tracker = {4, "demo \"one\"", "rectangle;", "path;memory;", "path"};
    ExperimentReport noReset;
    noReset.kind = ExperimentKind::NoReset;
    noReset.scores.meanOverlap = 0.75;
    // Scores not set here keep their defaults. The codec test relies on this: it expects the
    // accuracy of the no-reset run to be NaN.
    noReset.scores.successRate = 0.5;
    noReset.scores.scoredFrames = 97;
    noReset.scores.trackedFrames = 99;
    // The timing agrees with the frame rate, 99 frames / 0.99 s = 100 fps, and for the reset run
    // 90 / 0.45 s = 200 fps. Change these figures together, since the mean row depends on them.
    noReset.scores.trackingSeconds = 0.99;
    noReset.scores.fps = 100;
    noReset.resultFolder = "out/noreset/ball";
    ExperimentReport reset;
    reset.kind = ExperimentKind::Reset;
    reset.scores.accuracy = 0.625;
    reset.scores.failures = 2;
    reset.scores.trackedFrames = 90;
    reset.scores.trackingSeconds = 0.45;
    reset.scores.fps = 200;
    a.experiments = {noReset, reset};

    // The copy also takes over frames, tracker and timing, so only the lines below make the two
    // sequences differ.
    SequenceReport b = a;
    b.name = "car";
    b.experiments[0].scores.meanOverlap = 0.25;
    // A NaN score is left out of the mean: the success rate in the table's mean row stays at
    // ball's 0.5.
    b.experiments[0].scores.successRate = kNaN;
    // The line break in the message is deliberate. CSV has to quote it, and the line-based codec
    // has to carry it without ending the field early.
    b.experiments[1].status = {SessionStatus::Timeout, "tracker gave no state within 2 s\nkilled"};
    b.experiments[1].stopFrame = 37;
    b.experiments[1].scores.accuracy = 0.9;  // partial figures never count
    run.sequences = {a, b};
    return run;
}

}  // namespace

TEST(JsonWriter, WritesValidJsonWithNullForNaN)
{
    JsonWriter j;
    // The string holds a quote, a line break and a backslash, three characters that JSON does not
    // allow unescaped inside a string.
    j.beginObject().key("a").value(1).key("b").beginArray().value(0.5).value(kNaN).value("x\"\n\\").endArray();
    j.key("c").beginObject().endObject().key("d").value(true).endObject();
    const std::string text = j.text();
    EXPECT_NE(text.find("null"), std::string::npos);
    EXPECT_NE(text.find(R"("x\"\n\\")"), std::string::npos);
    // Finding substrings says nothing about commas and nesting, so OpenCV's own parser has to
    // accept the whole text as well.
    cv::FileStorage fs = parseJson(text);
    ASSERT_TRUE(fs.isOpened());
    EXPECT_EQ(int(fs["a"]), 1);
    EXPECT_TRUE(isNull(fs["b"][1]));
    EXPECT_EQ(double(fs["b"][0]), 0.5);
    EXPECT_EQ(std::string(fs["b"][2]), "x\"\n\\");
}

TEST(RunSummary, JsonCarriesScoresOfCompletedExperimentsOnly)
{
    const std::string text = toJson(sampleReport());
    cv::FileStorage fs = parseJson(text);
    ASSERT_TRUE(fs.isOpened()) << text;
    const cv::FileNode ball = fs["sequences"][0], car = fs["sequences"][1];
    EXPECT_EQ(std::string(ball["name"]), "ball");
    EXPECT_EQ(std::string(ball["tracker"]["name"]), "demo \"one\"");
    EXPECT_EQ(double(ball["noreset"]["mean_overlap"]), 0.75);
    EXPECT_EQ(int(ball["reset"]["failures"]), 2);
    EXPECT_EQ(std::string(car["reset"]["status"]), "timeout");
    EXPECT_EQ(int(car["reset"]["stop_frame"]), 37);
    // The sample sets this accuracy to 0.9, but the run timed out, so the figure must not appear.
    EXPECT_TRUE(isNull(car["reset"]["accuracy"]));
    EXPECT_TRUE(isNull(ball["error"]));
    // Means over the completed runs: both no-reset runs, only ball's reset run.
    EXPECT_DOUBLE_EQ(double(fs["mean"]["noreset"]["mean_overlap"]), 0.5);
    // Had car's partial 0.9 been counted, the mean would be (0.625 + 0.9) / 2 = 0.7625.
    EXPECT_DOUBLE_EQ(double(fs["mean"]["reset"]["accuracy"]), 0.625);
    EXPECT_EQ(int(fs["mean"]["reset"]["sequences"]), 1);
    // One experiment that timed out is enough to mark the whole run as not completed.
    EXPECT_EQ(int(fs["completed"]), 0);
    EXPECT_NE(text.find("a polygon as a polygon"), std::string::npos);
}

TEST(RunSummary, CsvHasOneRowPerSequenceAndExperiment)
{
    const std::string csv = toCsv(sampleReport());
    // The last row ends with a line break too and is part of the count.
    const size_t lines = size_t(std::count(csv.begin(), csv.end(), '\n'));
    // Header, four rows, a line break inside a quoted message, a summary row per experiment.
    EXPECT_EQ(lines, 1u + 4u + 1u + 2u);
    // The empty field after "ok" is the stop frame, which the timed-out row below fills with 37.
    EXPECT_NE(csv.find("ball,noreset,ok,,100,98,97,0.75,0.5,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("car,reset,timeout,37,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\"tracker gave no state within 2 s\nkilled\""), std::string::npos) << csv;
    // Only ball's reset run completed: its 100 frames, accuracy and 2 failures.
    EXPECT_NE(csv.find("(all),reset,summary,,100,,,,,0.625,,2,,,,,1 sequences,"), std::string::npos) << csv;
    // Every row has as many fields as the header.
    std::istringstream rows(csv);
    std::string header;
    std::getline(rows, header);
    // Counts commas without looking at quotes, so a quoted field with a comma in it would upset
    // the comparison.
    const auto fields = [](const std::string& line) { return std::count(line.begin(), line.end(), ','); };
    // (Leaving out the two halves of the quoted message that holds a line break.)
    for (std::string row; std::getline(rows, row);) {
        // Searching backwards from position 0 can match only at the start of the row, so this asks
        // whether the row begins with "killed".
        if (row.rfind("killed", 0) != 0 && row.find("tracker gave no state") == std::string::npos) {
            EXPECT_EQ(fields(row), fields(header)) << row;
        }
    }
}

TEST(RunSummary, TableSaysHowBoxesAreComparedAndWhatWentWrong)
{
    std::string table = formatTable(sampleReport());
    // Each pass turns a line break and its indent into one space, so the text shrinks until no
    // wrapped line is left. The phrases below then match wherever the table broke them.
    for (size_t at; (at = table.find("\n  ")) != std::string::npos;) table.replace(at, 3, " ");  // unwrap
    for (const char* expected :
         {"'--fast mode'", "a polygon as a polygon", "exact area of the intersection", "NaN (object absent) are not scored",
          "first frame message carries frame 2", "5 frames later", "leaves out the 10 frames",
          "reset timeout", "! car, reset: timeout at frame 37: tracker gave no state within 2 s"})
        EXPECT_NE(table.find(expected), std::string::npos) << expected << "\n" << table;
    // The mean row: overlap (0.75 + 0.25) / 2, ball's accuracy only, fps over all frames
    // (these reports carry no curves: no AUC or precision).
    EXPECT_NE(table.find("mean         200    0.500    0.500      -      -        -     100.0     0.625         2     200.0"),
              std::string::npos)
        << table;
}

TEST(ReportCodec, RoundTripsEveryField)
{
    for (const SequenceReport& original : sampleReport().sequences) {
        SequenceReport copy;
        ASSERT_TRUE(decodeSequenceReport(encodeSequenceReport(original), copy));
        // Comparing the encoded texts covers every field the codec writes and lets NaN scores
        // count as equal, which comparing the numbers would not.
        EXPECT_EQ(encodeSequenceReport(copy), encodeSequenceReport(original));
        EXPECT_EQ(copy.experiments[1].status.message, original.experiments[1].status.message);
        EXPECT_TRUE(std::isnan(copy.experiments[0].scores.accuracy));
    }
    SequenceReport cut;
    const std::string text = encodeSequenceReport(sampleReport().sequences[0]);
    // Half a text has lost its closing part. It must be refused, not returned as a report with
    // fields left at their defaults.
    EXPECT_FALSE(decodeSequenceReport(text.substr(0, text.size() / 2), cut));
    EXPECT_FALSE(decodeSequenceReport("name=x\nfailures=3\nend\n", cut));  // field outside an experiment
}

TEST(ReportCodec, RoundTripsCurvesSegmentsAndWholeRuns)
{
    RunReport run = sampleReport();
    run.eaoLow = 3;
    run.eaoHigh = 8;
    run.settings.rasterOverlap = true;
    // This reference and the one below point into run, so edits reach what is encoded. Adding
    // sequences or experiments after this point could leave them dangling.
    ExperimentReport& noReset = run.sequences[0].experiments[0];
    // One third has no exact decimal form, so it reads back as the same double only if enough
    // digits are written.
    noReset.onePass = onePassMeasures({1, 0.6, 1.0 / 3, kNaN}, {0, 5, 10, kNaN});
    ExperimentReport& reset = run.sequences[0].experiments[1];
    // The three segments differ on purpose: several overlaps, a single zero, and an empty list,
    // which must not come back as a list holding one zero.
    reset.segments = {EaoSegment{{0, 1.0 / 3, 0.6}, true}, EaoSegment{{0}, false}, EaoSegment{{}, true}};

    SequenceReport copy;
    ASSERT_TRUE(decodeSequenceReport(encodeSequenceReport(run.sequences[0]), copy));
    EXPECT_EQ(copy.experiments[0].onePass.success, noReset.onePass.success);  // exact: 17 digits
    EXPECT_EQ(copy.experiments[0].onePass.precision, noReset.onePass.precision);
    EXPECT_EQ(copy.experiments[0].onePass.auc, noReset.onePass.auc);
    ASSERT_EQ(copy.experiments[1].segments.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(copy.experiments[1].segments[k].overlaps, reset.segments[k].overlaps) << k;
        EXPECT_EQ(copy.experiments[1].segments[k].failed, reset.segments[k].failed) << k;
    }

    RunReport back;
    // Unlike decodeSequenceReport, which returns a bool, this returns a description of the
    // problem, empty on success.
    ASSERT_EQ(decodeRunReport(encodeRunReport(run), back), "");
    EXPECT_EQ(encodeRunReport(back), encodeRunReport(run));
    EXPECT_EQ(back.command, run.command);
    EXPECT_EQ(back.eaoLow, 3);
    EXPECT_TRUE(back.settings.rasterOverlap);
    ASSERT_EQ(back.sequences.size(), 2u);
    // The JSON also holds derived figures such as the means, so a decoded run must lead to the
    // same summary.
    EXPECT_EQ(toJson(back), toJson(run));

    const std::string text = encodeRunReport(run);
    // A text short of its last 10 characters and one in another format must both give a problem.
    EXPECT_NE(decodeRunReport(text.substr(0, text.size() - 10), back), "");
    EXPECT_NE(decodeRunReport("something else\n", back), "");
}
