// Edge cases of the measures, as a run computes them and as a report of its
// stored files computes them again: answers without area, ground truth that
// starts after frame 1, EAO intervals the curve does not reach or only partly,
// and frames that do not decode.

#include <cmath>
#include <limits>

#include "Fixtures.h"
#include "eval/figures/SummaryPlots.h"
#include "eval/measures/OnePassMeasures.h"
#include "eval/runs/RunSummary.h"
#include "eval/store/ResultFiles.h"
#include "tools/trax-run/RunArgs.h"

namespace fs = std::filesystem;

namespace {

// Stands for the error of a missing answer. It compares false with any limit, so the count of
// `c.error <= d` below leaves that case out at every d.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN differs from itself, so two missing errors need the first test to count as the same. If just
// one side is NaN, the difference is NaN too, the comparison is false and the values are reported
// as different.
bool sameOrBothNaN(double a, double b, double tolerance)
{
    return (std::isnan(a) && std::isnan(b)) || std::abs(a - b) <= tolerance;
}

}  // namespace

// Sends the answers through a written and re-read result file before scoring them, so the expected
// errors also require that the text keeps points, negative sizes and fractions such as 60.5.
TEST(OnePassMeasures, AnswersWithoutAreaCountByTheirCentreThroughTheResultFile)
{
    TempFolder tmp;
    const cv::Rect2d truth(40, 40, 20, 20);  // centre (50, 50)
    // Errors are distances from the answer's x + width / 2, y + height / 2 to (50, 50). The point
    // (53, 54) is off by (3, 4), hence 5; the box at 52 with size -4 has its centre at 52 - 2 =
    // 50, hence 0.
    const struct {
        cv::Rect2d answer;
        double error;
        const char* what;
    } cases[] = {
        {{50, 50, 0, 0}, 0, "a point at the centre"},
        {{53, 54, 0, 0}, 5, "a point 5 px away"},
        {{52, 52, -4, -4}, 0, "negative size: centre (50, 50)"},
        {{40, 40, 20, 0}, 10, "no height: centre (50, 40)"},
        {{60.5, 50, 0, 0}, 10.5, "a fractional point"},
        {{80, 50, 0, 0}, 30, "a point 30 px away"},
        {{0, 0, 0, 0}, std::hypot(50, 50), "all zeros is a point too"},
        {noBox(), kNaN, "no answer: a miss"},
    };
    // The first record is the initialisation, so the answer of cases[i] sits at index i + 1 in the
    // records, the overlaps and the errors.
    std::vector<FrameRecord> frames(1);
    frames[0].code = FrameCode::Initialised;
    for (const auto& c : cases) {
        FrameRecord f;
        f.code = FrameCode::Tracked;
        f.box = c.answer;
        f.overlap = overlap(truth, c.answer);
        frames.push_back(f);
    }
    ASSERT_EQ(writeResultFiles(tmp / "out", "seq", frames), "");
    Annotation present;
    present.present = true;
    present.box = truth;
    // One annotation for each record, all with the same truth: the reader takes the truths beside
    // the file and needs them in step with its frames.
    const std::vector<Annotation> truths(frames.size(), present);
    std::vector<FrameRecord> back;
    ASSERT_EQ(readResultFile(tmp / "out/seq_001.txt", truths, back), "");

    std::vector<double> overlaps, errors;
    onePassInputs(back, truths, overlaps, errors);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The i + 1 skips the initialisation frame. The missing answer has to come back as NaN and
        // not as a large distance.
        EXPECT_TRUE(sameOrBothNaN(errors[i + 1], cases[i].error, 1e-9)) << cases[i].what << ": " << errors[i + 1];
        EXPECT_EQ(overlaps[i + 1], 0.0) << cases[i].what;  // no area, no overlap
    }
    // The precision curve by its definition: the initialisation frame and
    // every answer within d pixels, over all frames.
    const OnePassMeasures m = onePassMeasures(overlaps, errors);
    // The count starts at 1 for the initialisation. At d = 0 the two centred answers join it,
    // giving 3/9; at d = 10 the errors 5 and 10 do as well, giving 5/9. The missing answer stays
    // in the divisor and so lowers each value.
    for (int d = 0; d < kPrecisionSteps; ++d) {
        double within = 1;
        for (const auto& c : cases) within += c.error <= d ? 1 : 0;
        EXPECT_NEAR(m.precision[size_t(d)], within / double(frames.size()), 1e-12) << "d " << d;
    }
    // Within 20 pixels are the initialisation and the errors 0, 5, 0, 10 and 10.5, so 6 of 9
    // frames; 30, about 70.7 and NaN are outside.
    EXPECT_NEAR(m.precision20, 6.0 / 9, 1e-12);
    // Frames with overlap 0 must not pass the first threshold, so the success curve has to compare
    // strictly there.
    EXPECT_NEAR(m.success[0], 1.0 / 9, 1e-12);  // only the initialisation overlaps
}

// A tracker answering a point at the object's first centre, on a moving
// object: the run and a report of its files give the definition's precision.
TEST(OnePassMeasures, PointAnswersScoreTheSameInTheRunAndInItsReport)
{
    TempFolder tmp;
    const std::vector<Box> boxes = movingBoxes(20);
    writeSequence(tmp / "seq", boxes);
    // The options before the lone -- are for the program, what follows it is the tracker's command
    // line. The sequence has to be written first, since the run reads it from disk.
    const Outcome run = runTraxRun(tmp, "--no-progress -e noreset -o " + (tmp / "out") + " --json " +
                                            (tmp / "run.json") + " " + (tmp / "seq") + " -- " + FAKE_TRACKER +
                                            " point");
    ASSERT_EQ(run.status, 0) << run.err;
    const Outcome report = runTraxRun(tmp, "report " + (tmp / "out") + " --json " + (tmp / "again.json"));
    ASSERT_EQ(report.status, 0) << report.err;
    // Compared as whole text, so a figure, note or setting that the stored files fail to carry
    // over shows up as a difference.
    EXPECT_EQ(readFile(tmp / "again.json"), readFile(tmp / "run.json"));

    // The tracker's constant answer, rebuilt from the first truth box. The distance of each later
    // centre from this point is then the error the program should have found for that frame.
    const cv::Point2d start(boxes[0]->x + boxes[0]->width / 2.0, boxes[0]->y + boxes[0]->height / 2.0);
    int within = 0;
    for (const Box& b : boxes) {
        const cv::Point2d centre(b->x + b->width / 2.0, b->y + b->height / 2.0);
        within += cv::norm(centre - start) <= kPrecisionPixels ? 1 : 0;
    }
    // Keeps the expected value from being trivial: the object must stay near its start for some
    // frame after the first and must leave the 20 pixel radius before the end.
    ASSERT_GT(within, 1);
    ASSERT_LT(within, 20);
    cv::FileStorage json = parseJson(readFile(tmp / "run.json"));
    EXPECT_NEAR(double(json["summary"]["precision_20px"]), within / 20.0, 1e-6);
    // One frame of 20 has overlap 1. It passes 20 of the 21 thresholds, since an overlap of 1 is
    // not above the last one, which gives 1/20 * 20/21, about 0.048.
    EXPECT_NEAR(double(json["summary"]["auc"]), 1.0 / 20 * 20 / 21, 1e-6);  // no area after frame 1
}

// Ground truth from frame 4 on: both experiments start there, the frames
// before it are misses of the no-reset measures, and the table says so.
TEST(OnePassMeasures, GroundTruthStartingLateStartsTheExperimentThere)
{
    TempFolder tmp;
    std::vector<Box> boxes = staticBoxes(10);
    // An emptied box is a frame without ground truth. Indices 0 to 2 are the frames that the
    // messages below call 1-3.
    for (size_t i : {0, 1, 2}) boxes[i].reset();
    writeSequence(tmp / "seq", boxes);
    // No -e option is given, so the no-reset and the reset experiment both run and each has its
    // own folder under the output.
    const Outcome run = runTraxRun(tmp, "--no-progress -o " + (tmp / "out") + " --json " + (tmp / "run.json") +
                                            " " + (tmp / "seq") + " -- " + FAKE_TRACKER + " static");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* experiment : {"noreset", "reset"}) {
        // The file keeps one line per frame of the sequence although the run starts later: three
        // lines "0" hold the places of frames 1 to 3, and the "1" of the initialisation follows on
        // the fourth.
        const std::vector<std::string> lines =
            readLines(tmp / (std::string("out/") + experiment + "/seq/seq_001.txt"));
        ASSERT_EQ(lines.size(), 10u) << experiment;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
                  (std::vector<std::string>{"0", "0", "0", "1"}))
            << experiment;
    }
    cv::FileStorage json = parseJson(readFile(tmp / "run.json"));
    // The initialisation on frame 4 and the six exact answers after it make 7 hits. The three
    // frames before it stay in the divisor, so 7/10 and not 7/7.
    EXPECT_NEAR(double(json["summary"]["precision_20px"]), 0.7, 1e-6);
    EXPECT_NEAR(double(json["summary"]["success_50"]), 0.7, 1e-6);
    EXPECT_NEAR(double(json["summary"]["auc"]), 0.7 * 20 / 21, 1e-6);
    EXPECT_NE(run.out.find("seq, noreset: no ground truth on frames 1-3: initialised on frame 4; frames "
                           "1-3 count as misses"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("seq, reset: no ground truth on frames 1-3: initialised on frame 4"),
              std::string::npos);
    // The printed tables must match as well, so the report has to work out the note about the late
    // start again from what is stored.
    const Outcome report = runTraxRun(tmp, "report " + (tmp / "out") + " --json " + (tmp / "again.json"));
    EXPECT_EQ(readFile(tmp / "again.json"), readFile(tmp / "run.json"));
    EXPECT_EQ(report.out, run.out);
}

TEST(EaoInterval, NoteSaysWhyTheScoreIsMissingOrPartial)
{
    // The index into the curve is the number of frames after the initialisation, so 145 values end
    // at index 144. That is why the interval 144,144 has a score below and 145,145 has none.
    const std::vector<double> curve(145, 0.5);  // the longest segment: 145 frames
    const struct {
        int low, high;
        const char* note;
    } cases[] = {
        {183, 235, "n/a: the longest segment is 145 frames (144 after its initialisation), the interval starts "
                   "at 183; choose one the segments reach with --eao-range LO,HI"},
        {145, 145, "n/a: the longest segment is 145 frames (144 after its initialisation), the interval starts at 145"},
        {100, 356, "warning: the interval [100, 356] runs past the curve's end: the longest segment is 145 frames "
                   "(144 after its initialisation); the score averages [100, 144]"},
        {100, 145, "warning: the interval [100, 145] runs past"},
        {100, 144, ""},
        {144, 144, ""},
        {0, 0, ""},
    };
    for (const auto& c : cases) {
        const std::string note = eaoIntervalNote(curve, c.low, c.high);
        // Searching backwards from position 0 tests for a prefix, so the table may give just the
        // start of a long note. An empty prefix matches any text, which is why the next check
        // compares emptiness separately.
        EXPECT_EQ(note.rfind(c.note, 0), 0u) << c.low << "," << c.high << ": " << note;
        EXPECT_EQ(note.empty(), *c.note == 0) << c.low << "," << c.high << ": " << note;
        // Ties the note to the score: NaN goes with "n/a" and with nothing else, so a warning or
        // an empty note must come with a number.
        EXPECT_EQ(std::isnan(eaoScore(curve, c.low, c.high)), note.rfind("n/a", 0) == 0);
    }
    EXPECT_EQ(eaoIntervalNote({}, 183, 235), "");  // no reset run: nothing to say
}

TEST(RunArgs, EaoRangeByEdition)
{
    const struct {
        const char* text;
        int low, high;
        const char* name;
    } cases[] = {
        {"vot2015", 108, 371, "vot2015"}, {"vot2016", 108, 371, "vot2016"}, {"vot2017", 100, 356, "vot2017"},
        {"vot2018", 100, 356, "vot2018"}, {"vot2019", 46, 291, "vot2019"},  {"vot2020", 115, 755, "vot2020"},
        {"vot2021", 115, 755, "vot2021"}, {"vot2022", 115, 755, "vot2022"}, {"3,8", 3, 8, ""},
    };
    for (const auto& c : cases) {
        int low = -1, high = -1;
        // Filled beforehand to show that a plain pair such as "3,8" clears the name; otherwise the
        // interval would go on carrying the name of an edition it does not belong to.
        std::string name = "stale";
        ASSERT_EQ(parseEaoRange(c.text, low, high, name), "") << c.text;
        EXPECT_EQ(low, c.low) << c.text;
        EXPECT_EQ(high, c.high) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
    }
    // Edition names are matched with their case, so "VOT2019" is refused. The search is for the
    // lower-case name, so a message that merely repeats the input would not pass; it has to offer
    // the known editions.
    for (const char* bad : {"vot2023", "VOT2019", "vot", ""}) {
        int low = 0, high = 0;
        std::string name;
        EXPECT_NE(parseEaoRange(bad, low, high, name).find("vot2019"), std::string::npos) << bad;
    }
    EXPECT_NE(runUsage().find("vot2019 (46,291)"), std::string::npos);
}

// An edition's interval on 12-frame sequences: the table, the JSON and the
// plot say why there is no score, and a report of the run says the same.
TEST(TraxRunReport, EaoOfAnEditionTheRunsDoNotReach)
{
    TempFolder tmp;
    writeSequence(tmp / "seq", staticBoxes(12));
    // Twelve frames without a failure make one segment whose curve ends at index 11, far short of
    // the interval's start at 46.
    const Outcome run = runTraxRun(tmp, "--no-progress -e reset --eao-range vot2019 -o " + (tmp / "out") +
                                            " --json " + (tmp / "run.json") + " " + (tmp / "seq") + " -- " +
                                            FAKE_TRACKER + " static");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string why = "n/a: the longest segment is 12 frames (11 after its initialisation), the interval "
                            "starts at 46";
    cv::FileStorage json = parseJson(readFile(tmp / "run.json"));
    EXPECT_TRUE(isNull(json["summary"]["eao"]));
    // Just the start is compared, because the full note goes on after the interval's start with
    // advice on choosing another one.
    EXPECT_EQ(std::string(json["summary"]["eao_note"]).rfind(why, 0), 0u);
    EXPECT_EQ(std::string(json["summary"]["eao_range_name"]), "vot2019");
    EXPECT_EQ(std::string(json["settings"]["eao_range_name"]), "vot2019");
    EXPECT_EQ(int(json["summary"]["eao_range"][0]), 46);
    EXPECT_EQ(int(json["summary"]["eao_range"][1]), 291);
    std::string table = run.out;
    // Each pass joins one wrapped line to the one before and searches again from the start. Every
    // replacement removes a line break, so the loop ends, and the sentences can then be found
    // wherever the table broke them.
    for (size_t at; (at = table.find("\n  ")) != std::string::npos;) table.replace(at, 3, " ");  // unwrap
    EXPECT_NE(table.find("over [46, 291] (given as vot2019)"), std::string::npos) << table;
    EXPECT_NE(table.find("EAO " + why), std::string::npos) << table;

    const Outcome report = runTraxRun(tmp, "report " + (tmp / "out") + " --json " + (tmp / "again.json"));
    EXPECT_EQ(report.out, run.out);
    EXPECT_EQ(readFile(tmp / "again.json"), readFile(tmp / "run.json"));

    // Another interval given to the report: one that runs past the curve's end warns.
    const Outcome past = runTraxRun(tmp, "report " + (tmp / "out") + " --eao-range 5,100 --json -");
    cv::FileStorage partial = parseJson(past.out);
    // The average covers the part that exists, indices 5 to 11, where the overlaps are all 1. The
    // name is null because this interval was given as numbers.
    EXPECT_DOUBLE_EQ(double(partial["summary"]["eao"]), 1.0);
    EXPECT_EQ(std::string(partial["summary"]["eao_note"]).rfind("warning: the interval [5, 100] runs past", 0), 0u);
    EXPECT_TRUE(isNull(partial["summary"]["eao_range_name"]));

    // The plot carries the note.
    RunReport stored;
    // Built by hand with the least that yields a curve: one sequence with one reset experiment,
    // whose single segment has 12 overlaps of 1. The interval again starts beyond its end.
    stored.experiments = {ExperimentKind::Reset};
    stored.eaoLow = 46;
    stored.eaoHigh = 291;
    SequenceReport s;
    s.frames = 12;
    ExperimentReport e;
    e.kind = ExperimentKind::Reset;
    e.segments = {EaoSegment{std::vector<double>(12, 1.0), false}};
    s.experiments.push_back(e);
    stored.sequences.push_back(s);
    TrackerCurves noted{"fake", summarise(stored)};
    // Without a note the comparison below would hold for a bare "EAO " and prove nothing, so the
    // test stops here in that case.
    ASSERT_FALSE(noted.summary.eaoNote.empty());
    EXPECT_EQ(eaoFigure({noted}).note, "EAO " + noted.summary.eaoNote);
}

// Frame 5 of 10 cut short: whichever kind of image is sent, the experiments
// end there with an image error (the tracker would have answered a path or a
// buffer with some box).
TEST(TraxRunProgram, AFrameThatDoesNotDecodeIsAnImageErrorForEveryImageKind)
{
    TempFolder tmp;
    writeSequence(tmp / "seq", staticBoxes(10));
    const std::string cut = tmp / "seq/00000005.png";
    const std::string bytes = readFile(cut);
    // The bytes must be in memory before this line, since opening the stream empties the file. The
    // stream is a temporary and closes at the end of the statement, so the shortened image is on
    // disk before the first run.
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    for (const char* kind : {"path", "memory", "buffer"}) {
        // Each kind writes to its own folder. The JSON goes to standard output, which is then
        // parsed as a whole.
        const Outcome r = runTraxRun(tmp, std::string("--no-progress --image ") + kind + " -o " + (tmp / kind) +
                                              " --json - " + (tmp / "seq") + " -- " + FAKE_TRACKER + " static");
        // The run exits with 1 yet still delivers its JSON, where both experiments carry the
        // error.
        EXPECT_EQ(r.status, 1) << kind;
        cv::FileStorage json = parseJson(r.out);
        for (const char* experiment : {"noreset", "reset"}) {
            const cv::FileNode e = json["sequences"][0][experiment];
            EXPECT_EQ(std::string(e["status"]), "image-error") << kind << " " << experiment;
            // Counted from 1, like the image file names: the frame in 00000005.png.
            EXPECT_EQ(int(e["stop_frame"]), 5) << kind << " " << experiment;
            EXPECT_EQ(std::string(e["message"]), "cannot read image " + fs::absolute(cut).string())
                << kind << " " << experiment;
        }
    }
}
