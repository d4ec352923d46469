// trax-run run as a user runs it: files, summaries, exit status and the table.

#include <chrono>
#include <cmath>

#include "FigureFiles.h"
#include "Fixtures.h"
#include "tools/trax-run/RunArgs.h"

namespace fs = std::filesystem;

namespace {

// trax-run without its progress line.
Outcome traxRun(const TempFolder& tmp, const std::string& arguments)
{
    // The arguments go last because they may end in "--" and a tracker command, and whatever
    // follows that separator belongs to the tracker.
    return runTraxRun(tmp, "--no-progress " + arguments);
}

// The text opens with the "--" separator, so it has to close the argument string: an option placed
// after it would reach the tracker instead of trax-run.
std::string fake(const std::string& arguments) { return std::string("-- ") + FAKE_TRACKER + " " + arguments; }

// One pixel per frame to the right of a 20x20 box: overlap (20 - k) / (20 + k)
// k frames after an initialisation.
double drift(int k) { return k < 20 ? (20.0 - k) / (20.0 + k) : 0.0; }

}  // namespace

// No -e is given, so both the noreset and the reset experiment run. The summary is checked against
// sums of drift() worked out here, so a change to the scoring rules has to be made in this test as
// well.
TEST(TraxRunProgram, ScoresAndResultFilesOfADriftingTracker)
{
    TempFolder tmp;
    // Frames 6, 21 and 22 (1-based) have no ground truth. The box leaves the
    // object on frame 21, which is not scored, as is frame 22: the failure is
    // frame 23, the tracker is initialised again on frame 28.
    std::vector<Box> boxes = staticBoxes(40);
    for (int i : {5, 20, 21}) boxes[size_t(i)].reset();
    writeSequence(tmp / "seqs/drift", boxes);
    const Outcome r = traxRun(tmp, tmp / "seqs -o " + (tmp / "out") + " --json " + (tmp / "run.json") +
                                       " --csv " + (tmp / "run.csv") + " " + fake("shift 1"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const std::vector<std::string> noReset = readLines(tmp / "out/noreset/drift/drift_001.txt");
    ASSERT_EQ(noReset.size(), 40u);
    // "1" marks an initialisation. From there index k holds the box shifted k pixels from x = 10:
    // index 1 has x = 11 and index 39 has x = 49.
    EXPECT_EQ(noReset[0], "1");
    EXPECT_EQ(noReset[1], "11.0000,10.0000,20.0000,20.0000");
    EXPECT_EQ(noReset[39], "49.0000,10.0000,20.0000,20.0000");
    EXPECT_EQ(readLines(tmp / "out/noreset/drift/drift_time.txt").size(), 40u);

    const std::vector<std::string> reset = readLines(tmp / "out/reset/drift/drift_001.txt");
    ASSERT_EQ(reset.size(), 40u);
    EXPECT_EQ(reset[21], "31.0000,10.0000,20.0000,20.0000");  // frame 22: no ground truth, no failure
    // Index 22 is frame 23, the first one with ground truth after the overlap has reached zero,
    // and "2" marks its failure. Four skipped frames of "0" follow, and index 27, five frames
    // after the failure, is the new initialisation.
    EXPECT_EQ(reset[22], "2");
    for (int i = 23; i <= 26; ++i) EXPECT_EQ(reset[size_t(i)], "0") << i;
    EXPECT_EQ(reset[27], "1");
    // The new tracker starts from the ground truth, so its shift counts from one again: 10 + 1 =
    // 11.
    EXPECT_EQ(reset[28], "11.0000,10.0000,20.0000,20.0000");

    double overlapSum = 0;
    int scored = 0, successes = 0;
    // k starts at 1 because the initialisation frame is not scored. Of the other 39 frames the
    // three without ground truth drop out, which leaves 36.
    for (int k = 1; k < 40; ++k) {
        if (k == 5 || k == 20 || k == 21) continue;
        overlapSum += drift(k);
        // The comparison adds 1 or 0. drift(6) = 14/26 = 0.54 passes and drift(7) = 13/27 = 0.48
        // does not, so k = 1, 2, 3, 4 and 6 give five successes.
        successes += drift(k) >= 0.5;
        ++scored;
    }
    double accuracySum = 0;
    // Accuracy leaves out the ten frames from an initialisation on, k = 0 to 9. Frames k = 20 and
    // 21 have no ground truth and k = 22 is the failure, so ten frames count here.
    for (int k = 10; k <= 19; ++k) accuracySum += drift(k);  // after the first initialisation
    // The second initialisation is at index 27, so frame 38, index 37, is its k = 10. These three
    // frames bring the count to 13.
    accuracySum += drift(10) + drift(11) + drift(12);        // frames 38 to 40
    cv::FileStorage json = parseJson(readFile(tmp / "run.json"));
    ASSERT_TRUE(json.isOpened());
    const cv::FileNode seq = json["sequences"][0];
    EXPECT_EQ(std::string(seq["name"]), "drift");
    EXPECT_EQ(int(seq["frames_with_object"]), 37);
    EXPECT_EQ(int(seq["noreset"]["scored_frames"]), scored);
    EXPECT_NEAR(double(seq["noreset"]["mean_overlap"]), overlapSum / scored, 1e-5);
    EXPECT_NEAR(double(seq["noreset"]["success_rate"]), double(successes) / scored, 1e-5);
    EXPECT_EQ(int(seq["reset"]["failures"]), 1);
    EXPECT_EQ(int(seq["reset"]["accuracy_frames"]), 13);
    EXPECT_NEAR(double(seq["reset"]["accuracy"]), accuracySum / 13, 1e-5);
    EXPECT_GT(double(seq["noreset"]["fps"]), 0.0);
    EXPECT_EQ(int(json["completed"]), 1);

    // The row gives 40 frames, 37 of them with ground truth. The closing comma keeps 37 from
    // matching the start of a longer number.
    EXPECT_NE(readFile(tmp / "run.csv").find("drift,reset,ok,,40,37,"), std::string::npos);
    EXPECT_NE(r.out.find("regions compared by area"), std::string::npos) << r.out;
    // The leading newline ties the name to the start of a line, so a mention of drift inside a
    // path does not satisfy the check.
    EXPECT_NE(r.out.find("\ndrift"), std::string::npos) << r.out;
}

// Only b is long enough to reach the crash. The first image goes with the initialisation, so a
// gets 9 frame messages, c 11 and b up to 19, and the tracker dies on the 15th.
TEST(TraxRunProgram, ParallelSequencesAndADyingTrackerMakeOneTable)
{
    TempFolder tmp;
    writeSequence(tmp / "seqs/a", staticBoxes(10));
    writeSequence(tmp / "seqs/b", staticBoxes(20));
    writeSequence(tmp / "seqs/c", staticBoxes(12));
    const Outcome r = traxRun(tmp, "-j 3 " + (tmp / "seqs") + " -o " + (tmp / "out") + " --json " +
                                       (tmp / "run.json") + " " + fake("--at 15 crash"));
    // One sequence that died is enough for status 1, although the other two complete. Status 2 is
    // what refused command lines return.
    EXPECT_EQ(r.status, 1) << r.out << r.err;

    cv::FileStorage json = parseJson(readFile(tmp / "run.json"));
    ASSERT_TRUE(json.isOpened());
    const cv::FileNode seqs = json["sequences"];
    ASSERT_EQ(seqs.size(), 3u);
    // The summary lists the sequences in name order, whichever of the three parallel jobs ends
    // first.
    EXPECT_EQ(std::string(seqs[0]["name"]), "a");
    EXPECT_EQ(std::string(seqs[1]["name"]), "b");
    EXPECT_EQ(std::string(seqs[2]["name"]), "c");
    // Indices 0 and 2 are a and c. Their tracker never reaches the crash and its box stays on the
    // object, so the overlap is exactly 1.
    for (int i : {0, 2}) {
        EXPECT_EQ(std::string(seqs[i]["noreset"]["status"]), "ok");
        EXPECT_DOUBLE_EQ(double(seqs[i]["noreset"]["mean_overlap"]), 1.0);
        EXPECT_EQ(int(seqs[i]["reset"]["failures"]), 0);
    }
    for (const char* experiment : {"noreset", "reset"}) {
        const cv::FileNode b = seqs[1][experiment];
        EXPECT_EQ(std::string(b["status"]), "died");
        EXPECT_EQ(int(b["stop_frame"]), 16);  // the 15th frame message carries frame 16
        // Signal 6 is SIGABRT on Linux, so the message tells how the tracker ended and not just
        // that it did.
        EXPECT_NE(std::string(b["message"]).find("signal 6"), std::string::npos);
    }
    // The experiment that died leaves no result file, even though frames before the crash were
    // answered.
    EXPECT_FALSE(fs::exists(tmp / "out/noreset/b/b_001.txt"));
    EXPECT_TRUE(fs::exists(tmp / "out/noreset/a/a_001.txt"));
    EXPECT_NE(r.out.find("noreset died, reset died"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("! b, noreset: died at frame 16"), std::string::npos) << r.out;
}

TEST(TraxRunProgram, ASlowTrackerTimesOutPerMessage)
{
    TempFolder tmp;
    writeSequence(tmp / "seq", staticBoxes(30));
    const auto start = std::chrono::steady_clock::now();
    // The time-out covers the tracker's start too: one second leaves room for
    // a loaded machine.
    const Outcome r = traxRun(tmp, "-t 1 -e noreset " + (tmp / "seq") + " -o " + (tmp / "out") +
                                       " --json - " + fake("slow 5000"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 1);
    // The bound is loose on purpose of the limit: one second per message plus starting and
    // stopping the processes has to fit, while waiting for all 30 frames of a slow tracker must
    // not.
    EXPECT_LT(seconds, 6.0);
    // --json - puts the summary on standard output and the table on standard error.
    cv::FileStorage json = parseJson(r.out);
    ASSERT_TRUE(json.isOpened()) << r.out;
    EXPECT_EQ(std::string(json["sequences"][0]["noreset"]["status"]), "timeout");
    // The initialisation on frame 1 is answered in time, so the first message to run out of time
    // is the one for frame 2.
    EXPECT_EQ(int(json["sequences"][0]["noreset"]["stop_frame"]), 2);
    // With -e noreset the summary has no reset entry. Looking up a missing key in a cv::FileNode
    // gives an empty node, not an error.
    EXPECT_TRUE(json["sequences"][0]["reset"].empty());
    EXPECT_NE(r.err.find("timeout at frame 2"), std::string::npos) << r.err;
}

TEST(TraxRunProgram, WritesPlotsAndAnnotatedFrames)
{
    TempFolder tmp;
    writeSequence(tmp / "seq", movingBoxes(8));
    const Outcome r = traxRun(tmp, "--plot --frames --image memory " + (tmp / "seq") + " -o " +
                                       (tmp / "out") + " " + fake("detect"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("sent memory images"), std::string::npos) << r.out;
    for (const char* experiment : {"noreset", "reset"}) {
        const fs::path dir = tmp.path / "out" / experiment / "seq";
        // The path has no extension, and an empty answer means that no problem was found. On
        // failure the comparison prints the problem itself.
        EXPECT_EQ(figureProblem((dir / "overlap").string()), "") << experiment;
        int frames = 0;
        // Each regular file adds 1, so there must be one picture for each of the 8 frames, the
        // initialisation frame included.
        for (const auto& entry : fs::directory_iterator(dir / "frames")) frames += entry.is_regular_file();
        EXPECT_EQ(frames, 8) << experiment;
        // cv::imread returns an empty matrix when it cannot read a file, so the size check also
        // catches a missing or broken picture.
        const cv::Mat first = cv::imread((dir / "frames/00000001.jpg").string());
        EXPECT_EQ(first.size(), cv::Size(64, 48));
    }
    for (const char* name : {"success", "precision", "eao", "ar"})
        EXPECT_EQ(figureProblem((tmp.path / "out/plots" / name).string()), "");
}

// --plot needs an interpreter with matplotlib: without one the run stops
// before it starts, saying what to do.
TEST(TraxRunProgram, PlotsWithoutMatplotlibStopBeforeTheRun)
{
    TempFolder tmp;
    writeSequence(tmp / "seq", staticBoxes(3));
    // Debian's interpreter without its site packages, matplotlib among them.
    writeText(tmp / "bare-python", "#!/bin/sh\nexec /usr/bin/python3 -S -s \"$@\"\n");
    // Adding the execute bit keeps the read permission, which the shell needs to read the script.
    fs::permissions(tmp.path / "bare-python", fs::perms::owner_exec, fs::perm_options::add);
    // The first interpreter starts but lacks the module, the second cannot be started at all, and
    // each has its own message.
    const struct {
        std::string python, says;
    } cases[] = {
        {tmp / "bare-python", "cannot import matplotlib: install python3-matplotlib"},
        {tmp / "nowhere/python3", "cannot start " + (tmp / "nowhere/python3")},
    };
    for (const auto& c : cases) {
        // The variable is declared inside the loop so that each case runs with its own
        // interpreter.
        ScopedVariable python("NALVEX_PLOT_PYTHON", c.python);
        const Outcome r = traxRun(tmp, "--plot " + (tmp / "seq") + " -o " + (tmp / "out") + " " + fake("static"));
        EXPECT_EQ(r.status, 2) << c.python;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("NALVEX_PLOT_PYTHON"), std::string::npos) << r.err;
        // The check comes before the output folder is made, which also lets the second case start
        // from the same state as the first.
        EXPECT_FALSE(fs::exists(tmp.path / "out")) << c.python;
    }
}

TEST(TraxRunProgram, ResultsThatCannotBeWrittenFailTheRun)
{
    TempFolder tmp;
    writeSequence(tmp / "seq", staticBoxes(3));
    fs::create_directories(tmp / "out");
    // A plain file in the way makes creating the folder fail whatever the user's permissions are,
    // even for root.
    writeText(tmp / "out/reset", "a file where the reset folder should go");
    // --resume: a fresh run would refuse the folder, which is not empty.
    const Outcome r = traxRun(tmp, "--resume " + (tmp / "seq") + " -o " + (tmp / "out") + " " + fake("static"));
    EXPECT_EQ(r.status, 1);
    // The failure stays with the reset experiment: the results of noreset are still written.
    EXPECT_TRUE(fs::exists(tmp / "out/noreset/seq/seq_001.txt"));
    EXPECT_NE(r.out.find("! seq, reset: cannot create"), std::string::npos) << r.out;
}

TEST(TraxRunProgram, RefusesABadCommandLine)
{
    TempFolder tmp;
    writeSequence(tmp / "seq", staticBoxes(2));
    // Each case breaks one rule and names a piece of the expected message. The range 10,5 has both
    // numbers but in falling order, and the quotes around 'a b' keep the space within one
    // argument.
    const struct {
        std::string arguments;
        const char* says;
    } cases[] = {
        {tmp / "seq", "no tracker command"},
        {"-- " + std::string(FAKE_TRACKER), "no sequence folder"},
        {"-j 0 " + (tmp / "seq") + " " + fake("static"), "-j wants"},
        {"--image url " + (tmp / "seq") + " " + fake("static"), "unknown image kind"},
        {"--bogus " + (tmp / "seq") + " " + fake("static"), "unknown option --bogus"},
        {"--overlap pixels " + (tmp / "seq") + " " + fake("static"), "unknown overlap \"pixels\""},
        {"--eao-range 10 " + (tmp / "seq") + " " + fake("static"), "--eao-range wants LO,HI"},
        {"--eao-range 10,5 " + (tmp / "seq") + " " + fake("static"), "--eao-range wants LO,HI"},
        {"--run-id 'a b' " + (tmp / "seq") + " " + fake("static"), "--run-id wants letters"},
        {(tmp / "missing") + " " + fake("static"), "is not a folder"},
        {(tmp / "seq") + " -- " + (tmp / "no-such-tracker"), "cannot find the tracker program"},
    };
    for (const auto& c : cases) {
        const Outcome r = traxRun(tmp, c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.arguments << ": " << r.err;
    }
    // --help succeeds although neither a sequence nor a tracker is given, both of which are
    // refused above.
    EXPECT_EQ(traxRun(tmp, "--help").status, 0);
}

TEST(RunArgs, ReadsEveryOption)
{
    RunOptions o;
    // parseRunArgs returns the problem as text and fills the options, so an empty string means
    // success.
    ASSERT_EQ(parseRunArgs({"-e", "reset", "-j", "4", "-t", "2.5", "--image", "buffer", "--reinit", "same",
                            "--socket", "-o", "res", "--plot", "--frames", "--json", "a.json", "--csv",
                            "a.csv", "s1", "s2", "--", "tracker", "-x", "--", "y"},
                           o),
              "");
    EXPECT_EQ(o.experiments, std::vector<ExperimentKind>{ExperimentKind::Reset});
    EXPECT_EQ(o.jobs, 4);
    EXPECT_EQ(o.timeout, 2.5);
    EXPECT_EQ(o.image, "buffer");
    EXPECT_FALSE(o.restart);
    EXPECT_TRUE(o.socket && o.plot && o.frames);
    EXPECT_EQ(o.output, "res");
    EXPECT_EQ(o.json, "a.json");
    EXPECT_EQ(o.csv, "a.csv");
    EXPECT_EQ(o.sequences, (std::vector<std::string>{"s1", "s2"}));
    // Only the first "--" separates. The later one and -x reach the tracker unchanged instead of
    // being read as options.
    EXPECT_EQ(o.command, (std::vector<std::string>{"tracker", "-x", "--", "y"}));
}

TEST(RunArgs, AnchorAndRealTimeOptions)
{
    RunOptions o;
    // The rate after --realtime is optional. "s1" is not a number, so it is left to be read as a
    // sequence.
    ASSERT_EQ(parseRunArgs({"-e", "all", "--anchor-spacing", "20", "--realtime", "s1", "--", "t"}, o), "");
    EXPECT_EQ(o.experiments, (std::vector<ExperimentKind>{ExperimentKind::NoReset, ExperimentKind::Reset,
                                                          ExperimentKind::Multistart}));
    EXPECT_EQ(o.anchorSpacing, 20);
    EXPECT_TRUE(o.realtime);
    EXPECT_EQ(o.realtimeFps, 0) << "no rate given: the sequence's own";
    EXPECT_EQ(o.sequences, std::vector<std::string>{"s1"});
    // The same options object is used again, so -e has to replace the three experiments of the
    // first call and not add to them.
    ASSERT_EQ(parseRunArgs({"-e", "multistart", "--realtime", "25", "--realtime-grace", "0", "s1", "--", "t"}, o), "");
    EXPECT_EQ(o.experiments, std::vector<ExperimentKind>{ExperimentKind::Multistart});
    EXPECT_EQ(o.realtimeFps, 25);
    EXPECT_EQ(o.realtimeGrace, 0);

    const struct {
        std::vector<std::string> args;
        const char* problem;
    } refused[] = {
        {{"--anchor-spacing", "0", "s", "--", "t"}, "--anchor-spacing wants"},
        {{"--anchor-spacing", "x", "s", "--", "t"}, "--anchor-spacing wants"},
        {{"--realtime-grace", "-1", "s", "--", "t"}, "--realtime-grace wants"},
        {{"--realtime", "0", "s", "--", "t"}, "--realtime wants a rate"},
        {{"-e", "reset", "--realtime", "s", "--", "t"}, "not to reset alone"},
        {{"-e", "anchors", "s", "--", "t"}, "noreset, reset, multistart, both or all"},
    };
    // A wrongly accepted command line returns an empty string, in which the expected text cannot
    // be found, so that fails too.
    for (const auto& c : refused)
        EXPECT_NE(parseRunArgs(c.args, o).find(c.problem), std::string::npos) << c.problem;
}

TEST(TraxRunProgram, AnAnswerFarOffTheImageIsScoredAsAMiss)
{
    // No coordinate limit on answers: a box at x = 1e30 misses (overlap 0,
    // a failure in the reset experiment); an infinite one is no box.
    TempFolder tmp;
    writeSequence(tmp / "seqs/far", staticBoxes(12));
    // The long number is 1e30 rounded to the nearest single-precision value and written with four
    // decimals. Infinity is written as a line of NaN instead.
    for (const auto& [x, line] : {std::pair{"1e30", "1000000015047466219876688855040.0000,10.0000,20.0000,20.0000"},
                                  std::pair{"inf", "NaN,NaN,NaN,NaN"}}) {
        // Each value gets its own output folder, because a fresh run refuses one that is not
        // empty.
        const std::string out = tmp / (std::string("out-") + x);
        const Outcome r = traxRun(tmp, tmp / "seqs -o " + out + " --json " + out + ".json " + fake(std::string("far ") + x));
        ASSERT_EQ(r.status, 0) << x << ": " << r.out << r.err;
        // Index 1 is frame 2, the first answer after the initialisation.
        EXPECT_EQ(readLines(out + "/noreset/far/far_001.txt")[1], line) << x;
        cv::FileStorage json = parseJson(readFile(out + ".json"));
        EXPECT_EQ(double(json["sequences"][0]["noreset"]["mean_overlap"]), 0) << x;
        EXPECT_GT(int(json["sequences"][0]["reset"]["failures"]), 0) << x;
    }
}
