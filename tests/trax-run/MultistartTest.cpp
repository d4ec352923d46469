// The anchor experiment and the simulated camera as trax-run runs them: the
// runs' frames and their order, the result files, generated anchors, frames
// left unsent by a slow tracker, and a stored run scored again by report.

#include <fstream>

#include "Fixtures.h"

namespace fs = std::filesystem;

namespace {

// For runs only; the calls of the report command below go to runTraxRun directly, because their
// first word has to be "report".
Outcome traxRun(const TempFolder& tmp, const std::string& arguments)
{
    return runTraxRun(tmp, "--no-progress " + arguments);
}

// Must come last in a command line: what stands after the lone -- goes to the tracker, so an
// option of the program placed there would not reach it.
std::string fake(const std::string& arguments) { return std::string("-- ") + FAKE_TRACKER + " " + arguments; }

// One number a line, as anchor.value holds them.
void writeAnchors(const std::string& path, const std::vector<int>& values)
{
    // Opening replaces a file that is already there, which the report test relies on to change its
    // anchors. The stream closes on return, so the next run reads the complete file.
    std::ofstream out(path);
    for (int v : values) out << v << "\n";
}

// The box of a ground-truth box as the result file writes it.
std::string line(const cv::Rect& b)
{
    char text[96];
    // The coordinates are whole numbers, so the four decimals can be fixed text. Four numbers of
    // at most 11 characters with their decimals, three commas and the final zero need 68 bytes,
    // which fits.
    std::snprintf(text, sizeof text, "%d.0000,%d.0000,%d.0000,%d.0000", b.x, b.y, b.width, b.height);
    return text;
}

// "00000013.png" of 0-based frame 12.
std::string frameFile(int frame)
{
    char name[32];
    // Anchors and loops here count from 0 and image files from 1; the names of result files keep
    // the 0-based anchor instead.
    std::snprintf(name, sizeof name, "%08d.png", frame + 1);
    return name;
}

}  // namespace

// Checks one run from three sides: the messages in the tracker's log, the lines of the result
// files and the figures in the JSON. The three have to agree on the direction and length of each
// run.
TEST(Multistart, RunsForwardThenBackwardFromTheAnchorFile)
{
    TempFolder tmp;
    const std::vector<Box> boxes = movingBoxes(24);
    writeSequence(tmp / "seqs/m", boxes);
    // One value per frame: 1 starts a run toward the end, -1 one toward the beginning, 0 none. The
    // backward anchor lies between the two forward ones, so running in file order would differ
    // from the order expected below.
    std::vector<int> anchors(24, 0);
    anchors[0] = 1;
    anchors[12] = -1;
    anchors[20] = 1;
    writeAnchors(tmp / "seqs/m/anchor.value", anchors);
    const Outcome r = traxRun(tmp, "-e multistart --reinit same -o " + (tmp / "out") + " --json " +
                                       (tmp / "run.json") + " " + (tmp / "seqs/m") + " " +
                                       fake("--log " + (tmp / "log") + " detect"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    // The tracker saw the forward runs (0, then 20), then the backward one, on one connection.
    std::vector<std::string> expected;
    // Each run goes from its anchor to the end of the sequence in its direction: frames 0 to 23,
    // then 20 to 23, then 12 down to 0. A single loop condition covers both directions because it
    // tests both limits.
    for (const auto& [anchor, step] : {std::pair{0, 1}, std::pair{20, 1}, std::pair{12, -1}})
        for (int f = anchor; f >= 0 && f < 24; f += step)
            expected.push_back((f == anchor ? "init " : "frame ") + frameFile(f));
    std::vector<std::string> seen;
    for (const std::string& l : readLines(tmp / "log")) {
        const size_t slash = l.rfind('/');
        const size_t end = l.find(' ', slash);
        // Keeps the message's first word and the file name after the last slash, so "frame
        // /x/00000002.png" becomes "frame 00000002.png" and the temporary folder drops out. If no
        // space follows the name, the oversized count just takes the rest of the line.
        seen.push_back(l.substr(0, l.find(' ')) + " " + l.substr(slash + 1, end - slash - 1));
    }
    EXPECT_EQ(seen, expected);

    // Each run's file: "1", then the answer of each frame in run order (the
    // tracker finds the box exactly), a backward run's in reverse.
    for (const auto& [anchor, step, length] : {std::tuple{0, 1, 24}, std::tuple{20, 1, 4}, std::tuple{12, -1, 13}}) {
        char name[32];
        // The 0-based anchor names the file: the run from index 12 is m_00000012, although its
        // first image is 00000013.png.
        std::snprintf(name, sizeof name, "m_%08d", anchor);
        const std::vector<std::string> lines = readLines(tmp / ("out/multistart/m/" + std::string(name) + ".txt"));
        ASSERT_EQ(int(lines.size()), length) << name;
        EXPECT_EQ(lines[0], "1") << name;
        for (int k = 1; k < length; ++k) EXPECT_EQ(lines[size_t(k)], line(*boxes[size_t(anchor + step * k)])) << name << " " << k;
        EXPECT_EQ(int(readLines(tmp / ("out/multistart/m/" + std::string(name) + "_time.txt")).size()), length);
    }

    // Exact answers: every frame but each anchor's own (which counts 0) has overlap 1.
    cv::FileStorage json = parseJson(readFile(tmp / "run.json"));
    const cv::FileNode m = json["sequences"][0]["multistart"];
    EXPECT_EQ(std::string(m["anchors"]), "file");
    EXPECT_EQ(int(m["runs"]), 3);
    EXPECT_EQ(int(m["failed_runs"]), 0);
    // The runs have 24 + 4 + 13 = 41 frames. Three of them are the anchors' own, which leaves 38
    // with overlap 1.
    EXPECT_NEAR(double(m["accuracy"]), 38.0 / 41, 1e-6);
    EXPECT_NEAR(double(m["robustness"]), 1.0, 1e-12);
    // The entries follow the order in which the runs were made, so the backward run from frame 12
    // is the third and not the second.
    EXPECT_EQ(std::string(m["anchor_runs"][2]["direction"]), "backward");
    EXPECT_EQ(int(m["anchor_runs"][2]["length"]), 13);
    EXPECT_EQ(int(json["summary"]["multistart_runs"]), 3);
    // No interval was given, so this is the experiment's default, the same numbers that the name
    // vot2020 stands for in --eao-range.
    EXPECT_EQ(int(json["summary"]["multistart_eao_range"][0]), 115);
    EXPECT_EQ(int(json["summary"]["multistart_eao_range"][1]), 755);
    EXPECT_EQ(json["summary"]["multistart_generated_anchors"].size(), 0u);
}

TEST(Multistart, ReadsTheAnchorFileBesideFramesInAColorFolder)
{
    // Later VOT releases: frames in color/, the anchor file there or beside the truth.
    TempFolder tmp;
    writeSequence(tmp / "seqs/c/color", staticBoxes(15));
    // Leaves the images in color/ and puts the truth one level above them, so the program has to
    // bring the two together when it is given the outer folder.
    fs::rename(tmp / "seqs/c/color/groundtruth.txt", tmp / "seqs/c/groundtruth.txt");
    std::vector<int> anchors(15, 0);
    anchors[3] = -1;
    writeAnchors(tmp / "seqs/c/color/anchor.value", anchors);
    const Outcome r = traxRun(tmp, "-e multistart -o " + (tmp / "out") + " --json " + (tmp / "run.json") + " " +
                                       (tmp / "seqs/c") + " " + fake("static"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // A backward run from index 3 covers frames 3, 2, 1 and 0, hence four lines.
    EXPECT_EQ(readLines(tmp / "out/multistart/c/c_00000003.txt").size(), 4u);
    EXPECT_NE(r.out.find("file"), std::string::npos) << r.out;
    cv::FileStorage json = parseJson(readFile(tmp / "run.json"));
    // An overlooked anchor file would not fail the run, because a sequence without one gets
    // generated anchors; the source and the number of runs give that away.
    EXPECT_EQ(std::string(json["sequences"][0]["multistart"]["anchors"]), "file") << "not generated anchors";
    EXPECT_EQ(int(json["sequences"][0]["multistart"]["runs"]), 1);
}

TEST(Multistart, GeneratesAnchorsTowardTheLongerSideAndRefusesABadAnchorFile)
{
    TempFolder tmp;
    writeSequence(tmp / "seqs/plain", staticBoxes(25));
    writeSequence(tmp / "seqs/broken", staticBoxes(12));
    // The third line is no number. The other sequence has no anchor file at all, so the two cases,
    // a refused file and a missing one, stand side by side in one run.
    writeText(tmp / "seqs/broken/anchor.value", "1\n0\nx\n");
    const Outcome r = traxRun(tmp, "-e all --anchor-spacing 10 -o " + (tmp / "out") + " --json " +
                                       (tmp / "run.json") + " " + (tmp / "seqs") + " " + fake("static"));
    EXPECT_EQ(r.status, 1) << "the broken anchor file fails its sequence's experiment";

    // Anchors 0 and 10 run forward (25 and 15 frames), 20 backward (21 frames).
    for (const auto& [name, length] : {std::pair{"plain_00000000", 25}, std::pair{"plain_00000010", 15},
                                       std::pair{"plain_00000020", 21}})
        EXPECT_EQ(int(readLines(tmp / ("out/multistart/plain/" + std::string(name) + ".txt")).size()), length) << name;
    EXPECT_FALSE(fs::exists(tmp / "out/multistart/plain/plain_00000030.txt"));

    cv::FileStorage json = parseJson(readFile(tmp / "run.json"));
    // The sequences stand in the order of their names, so "broken" is at index 0 and "plain" at 1.
    const cv::FileNode broken = json["sequences"][0];
    EXPECT_EQ(std::string(broken["multistart"]["status"]), "no-anchors");
    EXPECT_NE(std::string(broken["multistart"]["message"]).find("anchor.value, line 3"), std::string::npos);
    EXPECT_EQ(std::string(broken["noreset"]["status"]), "ok") << "the other experiments still run";
    EXPECT_EQ(std::string(json["sequences"][1]["multistart"]["anchors"]), "generated");
    EXPECT_EQ(std::string(json["summary"]["multistart_generated_anchors"][0]), "plain");
    EXPECT_EQ(int(json["settings"]["anchor_spacing"]), 10);
    // The count is 1: a sequence whose anchor file is refused does not fall back to generated
    // anchors.
    EXPECT_NE(r.out.find("one every 10 frames from frame 0) on 1 sequences: plain"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("broken, multistart: no-anchors"), std::string::npos) << r.out;
}

TEST(Multistart, ASlowTrackerMissesEveryOtherFrameOfACamera)
{
    // 75 ms per message at the default 30 frames a second: the initialisation
    // and frames 1 and 2 are forgiven; from frame 3 on each answer is late by
    // more than one frame and less than two, so the next frame goes unsent and
    // repeats it. A sequence whose metadata gives 10 frames a second has time.
    TempFolder tmp;
    writeSequence(tmp / "seqs/s", movingBoxes(12));
    writeSequence(tmp / "seqs/t", movingBoxes(8));
    // The rate in the sequence's metadata takes the place of the default. A frame then lasts 100
    // ms, so an answer after 75 ms arrives before the next one is due and none is skipped.
    writeText(tmp / "seqs/t/sequence", "name=t\nfps=10\n");
    const Outcome r = traxRun(tmp, "-e noreset --realtime -o " + (tmp / "out") + " --json " + (tmp / "run.json") +
                                       " " + (tmp / "seqs") + " " + fake("late 75"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> times = readLines(tmp / "out/noreset/s/s_time.txt");
    const std::vector<std::string> answers = readLines(tmp / "out/noreset/s/s_001.txt");
    ASSERT_EQ(times.size(), 12u);
    for (int k = 1; k < 12; ++k) {
        // Frames 4, 6, 8 and 10 by index. Of the 11 frames after the initialisation these 4 are
        // unsent and 7 are tracked, the numbers expected in the JSON.
        const bool unsent = k >= 4 && k % 2 == 0;
        // A time of exactly zero marks a frame that was not sent; the comparison checks both ways,
        // so a sent frame must have a measured time.
        EXPECT_EQ(times[size_t(k)] == "0.000000", unsent) << "frame " << k << ": " << times[size_t(k)];
        if (unsent) {
            EXPECT_EQ(answers[size_t(k)], answers[size_t(k - 1)]) << "frame " << k << " repeats its held answer";
        }
    }
    cv::FileStorage json = parseJson(readFile(tmp / "run.json"));
    const cv::FileNode s = json["sequences"][0]["noreset"], t = json["sequences"][1]["noreset"];
    EXPECT_EQ(int(s["unsent"]), 4);
    EXPECT_EQ(int(s["tracked_frames"]), 7);
    EXPECT_EQ(double(s["realtime_fps"]), 30);
    EXPECT_EQ(int(t["unsent"]), 0);
    EXPECT_EQ(double(t["realtime_fps"]), 10);
    EXPECT_EQ(int(json["summary"]["unsent"]), 4);
}

TEST(Multistart, ResumesOnlyARunOfTheSameAnchorsAndCamera)
{
    TempFolder tmp;
    writeSequence(tmp / "seqs/a", staticBoxes(30));
    writeSequence(tmp / "seqs/b", movingBoxes(20));
    // Ends in a space because further options or the tracker's command are appended. All runs
    // share one output folder, which gives --resume its stored results.
    const std::string common = "-e multistart -o " + (tmp / "out") + " " + (tmp / "seqs") + " ";
    ASSERT_EQ(traxRun(tmp, common + "--anchor-spacing 10 --json " + (tmp / "fresh.json") + " " + fake("shift 1"))
                  .status,
              0);
    const Outcome resumed = traxRun(tmp, "--resume --anchor-spacing 10 --json " + (tmp / "resumed.json") + " " +
                                             common + fake("shift 1"));
    ASSERT_EQ(resumed.status, 0) << resumed.out << resumed.err;
    // Compared through numbersOf instead of as whole text, unlike the reports of the no-reset and
    // reset runs in the other tests.
    EXPECT_EQ(numbersOf(readFile(tmp / "resumed.json")), numbersOf(readFile(tmp / "fresh.json")));
    // Each pair changes one thing against the stored run: the first the spacing, the second the
    // camera at an unchanged spacing of 10. Resuming would mix results made under different
    // conditions, so the program has to refuse with status 2 and name the setting.
    for (const auto& [options, what] : {std::pair{"--anchor-spacing 20", "the anchor spacing"},
                                        std::pair{"--anchor-spacing 10 --realtime", "the simulated camera"}}) {
        const Outcome r = traxRun(tmp, "--resume " + std::string(options) + " " + common + fake("shift 1"));
        EXPECT_EQ(r.status, 2) << options;
        EXPECT_NE(r.err.find(what), std::string::npos) << options << ": " << r.err;
    }
}

TEST(Multistart, ReportScoresAStoredRunAgainAndNoticesChangedAnchors)
{
    TempFolder tmp;
    writeSequence(tmp / "seqs/d", movingBoxes(24));
    writeSequence(tmp / "seqs/e", staticBoxes(18));
    std::vector<int> anchors(24, 0);
    // A forward run of 19 frames from index 5 and a backward one of 21 from index 20. The second
    // sequence has no anchor file, so the report has to handle generated anchors too.
    anchors[5] = 1;
    anchors[20] = -1;
    writeAnchors(tmp / "seqs/d/anchor.value", anchors);
    const Outcome r = traxRun(tmp, "-e all --overlap raster -o " + (tmp / "out") + " --json " + (tmp / "run.json") +
                                       " " + (tmp / "seqs") + " " + fake("shift 1"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The overlap rule is not passed again. The report has to take it from the stored run, or its
    // numbers would follow another rule than those of the run.
    const Outcome again = runTraxRun(tmp, "report " + (tmp / "out") + " --json " + (tmp / "again.json"));
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(numbersOf(readFile(tmp / "again.json")), numbersOf(readFile(tmp / "run.json")));

    // Beside another tracker: one row each, with the multistart columns.
    ASSERT_EQ(traxRun(tmp, "-e multistart -o " + (tmp / "other") + " " + (tmp / "seqs") + " " + fake("static")).status,
              0);
    // Two output folders in one call make a comparison, and the second holds just the multistart
    // experiment, so the trackers need not have run the same set.
    const Outcome both = runTraxRun(tmp, "report " + (tmp / "out") + " " + (tmp / "other") + " --csv " + (tmp / "both.csv"));
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_NE(both.out.find("ms EAO"), std::string::npos) << both.out;
    EXPECT_NE(readFile(tmp / "both.csv").find("multistart_eao"), std::string::npos);

    // Other anchors than the run had: its results are no longer those of this sequence.
    anchors[20] = 0;
    // The frames and the truth stay as they were; the backward anchor moves from 20 to 21, so the
    // stored runs no longer match the anchors in the file.
    anchors[21] = -1;
    writeAnchors(tmp / "seqs/d/anchor.value", anchors);
    const Outcome changed = runTraxRun(tmp, "report " + (tmp / "out"));
    EXPECT_EQ(changed.status, 1);
    // The message is looked for in the printed report and not among the errors: the experiment is
    // marked unreadable there while the exit status turns to 1.
    EXPECT_NE(changed.out.find("d, multistart: results-unreadable"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("anchors differ"), std::string::npos) << changed.out;
}
