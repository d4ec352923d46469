// The TraX session against the fake tracker of this folder: every protocol
// version and image kind, and each way a tracker can misbehave.

#include <chrono>
#include <set>
#include <sstream>

#include "Fixtures.h"
#include "eval/experiments/Experiment.h"
#include "eval/measures/Scores.h"
#include "eval/session/TraxSession.h"

namespace {

// The program comes first and its arguments follow. The time-out is in seconds.
TraxSessionOptions fake(std::vector<std::string> arguments, double timeout = 10)
{
    TraxSessionOptions o;
    o.command = {FAKE_TRACKER};
    o.command.insert(o.command.end(), arguments.begin(), arguments.end());
    o.timeout = timeout;
    return o;
}

Sequence load(const std::string& dir)
{
    Sequence s;
    // GoogleTest's ASSERT macros return without a value and so cannot be used in a function that
    // returns one. A failed load is recorded here and the test goes on.
    EXPECT_EQ(loadSequence(dir, s), "");
    EXPECT_EQ(readImageSize(s), "");
    return s;
}

// The session ends with this call, and its info and warnings go with it. Tests that need those
// create their own session.
ExperimentResult run(ExperimentKind kind, const Sequence& seq, const TraxSessionOptions& options)
{
    TraxSession session(options);
    return runExperiment(kind, seq, session, {});
}

// In a line of the fake's log, word 0 is the kind of message, 1 the process id, 2 the image and 3
// the region. Splitting at blanks means that a blank in the image path would shift the later
// words.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    return w;
}

}  // namespace

// The fake finds the white box in each image it is sent; every overlap is 1
// only if each frame message carries the image of the frame it is scored on.
TEST(TraxSession, SpeaksEveryVersionWithEveryImageKind)
{
    TempFolder tmp;
    writeSequence(tmp / "moving", movingBoxes(12));
    const Sequence seq = load(tmp / "moving");
    // Four versions and three image kinds give 12 runs, each with a new session and so with no
    // state left from the one before.
    for (const char* version : {"1", "2", "3", "4"}) {
        for (const char* image : {"path", "memory", "buffer"}) {
            TraxSessionOptions o = fake({"--version", version, "detect"});
            o.imageFormat = std::string(image) == "path"     ? trax::TRAX_IMAGE_PATH
                            : std::string(image) == "memory" ? trax::TRAX_IMAGE_MEMORY
                                                             : trax::TRAX_IMAGE_BUFFER;
            TraxSession session(o);
            const ExperimentResult r = runExperiment(ExperimentKind::NoReset, seq, session, {});
            ASSERT_TRUE(r.status.ok()) << version << " " << image << ": " << r.status.message;
            // The session is still alive here, so it can be asked which version and image kind
            // were really used, not just which were requested.
            EXPECT_EQ(session.info().version, std::atoi(version));
            EXPECT_EQ(session.info().imageSent, image);
            const ExperimentScores s = scoreExperiment(r.frames, {});
            // Of the 12 frames the first only initialises the tracker and gets no score.
            EXPECT_EQ(s.scoredFrames, 11);
            EXPECT_DOUBLE_EQ(s.meanOverlap, 1.0) << version << " " << image;
        }
    }
}

TEST(TraxSession, InitialisesWithFrameOneAndSendsFrameTwoFirst)
{
    TempFolder tmp;
    writeSequence(tmp / "seq", staticBoxes(3));
    const Sequence seq = load(tmp / "seq");
    for (const char* version : {"3", "4"}) {
        // One log for each version keeps the messages of the two runs apart.
        const std::string log = tmp / (std::string("log") + version);
        ASSERT_TRUE(run(ExperimentKind::NoReset, seq, fake({"--version", version, "--log", log, "static"}))
                        .status.ok());
        const std::vector<std::string> lines = readLines(log);
        // One init and two frames. The assertion also guards the indexing below, which would
        // otherwise read past the end of a short log.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(words(lines[0])[0], "init");
        EXPECT_EQ(words(lines[0])[2], "path:" + seq.frames[0]);
        // Regions are sent with four decimals, so the comparison is with the exact text.
        EXPECT_EQ(words(lines[0])[3], "10.0000,10.0000,20.0000,20.0000");
        EXPECT_EQ(words(lines[1])[2], "path:" + seq.frames[1]);
        EXPECT_EQ(words(lines[2])[2], "path:" + seq.frames[2]);
    }
}

TEST(TraxSession, SendsPolygonsOnlyToTrackersThatListThem)
{
    TempFolder tmp;
    writeSequence(tmp / "seq", staticBoxes(2));
    // The polygon is an upright rectangle from (1, 1) to (5, 4). Its bounding box of 4 by 3 covers
    // the same area, so an answer given as a box can still reach an overlap of 1.
    writeText(tmp / "seq/groundtruth.txt", "1,1,5,1,5,4,1,4\n1,1,5,1,5,4,1,4\n");
    const Sequence seq = load(tmp / "seq");
    const struct {
        const char* regions;
        const char* sent;
    } cases[] = {{"rectangle", "1.0000,1.0000,4.0000,3.0000"},
                 {"rectangle;polygon", "1.0000,1.0000,5.0000,1.0000,5.0000,4.0000,1.0000,4.0000"}};
    for (const auto& c : cases) {
        const std::string log = tmp / "log";
        // Both cases use the same log and the fake adds to an existing one, as the restart test
        // below shows. Without the removal, the first line would still be the init message of the
        // previous case.
        std::filesystem::remove(log);
        const ExperimentResult r =
            run(ExperimentKind::NoReset, seq, fake({"--regions", c.regions, "--log", log, "static"}));
        ASSERT_TRUE(r.status.ok()) << r.status.message;
        EXPECT_EQ(words(readLines(log)[0])[3], c.sent);
        EXPECT_DOUBLE_EQ(r.frames[1].overlap, 1.0);  // the answer is the polygon's bounding box
    }
}

TEST(TraxSession, RestartsTheTrackerForEachInitialisationUnlessAskedNotTo)
{
    TempFolder tmp;
    writeSequence(tmp / "seq", staticBoxes(40));
    const Sequence seq = load(tmp / "seq");
    for (bool restart : {true, false}) {
        const std::string log = tmp / (restart ? "restart" : "same");
        // After k frames the shifted box still shares 20 - 2k pixels of width with the object,
        // which reaches zero at k = 10.
        TraxSessionOptions o = fake({"--log", log, "shift", "2"});
        o.restart = restart;
        const ExperimentResult r = run(ExperimentKind::Reset, seq, o);
        ASSERT_TRUE(r.status.ok()) << r.status.message;
        // 2 px per frame on a 20 px box: a failure 10 frames after each
        // initialisation (frames 10 and 25; the third would be frame 40).
        EXPECT_EQ(scoreExperiment(r.frames, {}).failures, 2);
        // A set keeps each process id once, so its size is the number of processes that wrote to
        // the log.
        std::set<std::string> pids;
        int inits = 0;
        for (const std::string& line : readLines(log)) {
            pids.insert(words(line)[1]);
            inits += words(line)[0] == "init";
        }
        // The tracker is initialised on frame 0 and again 5 frames after each failure, on frames
        // 15 and 30. The sequence ends at frame 39, before a third failure.
        EXPECT_EQ(inits, 3);
        EXPECT_EQ(pids.size(), restart ? 3u : 1u);
    }
}

TEST(TraxSession, ReportsEveryWayATrackerCanFail)
{
    TempFolder tmp;
    writeSequence(tmp / "seq", staticBoxes(8));
    const Sequence seq = load(tmp / "seq");
    // The number after --at is the 0-based frame on which the fake misbehaves, so it equals
    // stopFrame. The last case has none, because it must fail before any frame is tracked. Signal
    // 6 is SIGABRT.
    const struct {
        std::vector<std::string> arguments;
        SessionStatus::Kind kind;
        int stopFrame;  // 0-based
        const char* says;
    } cases[] = {
        {{"--at", "3", "crash"}, SessionStatus::Died, 3, "signal 6"},
        {{"--at", "2", "exit"}, SessionStatus::Died, 2, "exit code 3"},
        {{"--at", "4", "hang"}, SessionStatus::Timeout, 4, "within"},
        {{"--at", "1", "garbage"}, SessionStatus::ProtocolError, 1, "invalid state"},
        {{"--at", "2", "quit"}, SessionStatus::ProtocolError, 2, "quit"},
        {{"--images", "memory", "static"}, SessionStatus::StartFailed, 0, "does not accept path"},
    };
    for (const auto& c : cases) {
        // A short time-out for the hanging tracker only; the others must not
        // trip over a slow start on a loaded machine.
        TraxSessionOptions o = fake(c.arguments, c.kind == SessionStatus::Timeout ? 1.0 : 10.0);
        // Insisting on paths clashes with a fake that takes only memory images. The session has to
        // report this as a failed start.
        if (c.kind == SessionStatus::StartFailed) o.imageFormat = trax::TRAX_IMAGE_PATH;
        // The steady clock is not affected by changes to the system time during the run.
        const auto start = std::chrono::steady_clock::now();
        const ExperimentResult r = run(ExperimentKind::NoReset, seq, o);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status.kind, c.kind) << c.arguments.back() << ": " << r.status.message;
        EXPECT_EQ(r.stopFrame, c.stopFrame) << c.arguments.back();
        EXPECT_NE(r.status.message.find(c.says), std::string::npos)
            << c.arguments.back() << ": " << r.status.message;
        // The limit lies below the usual time-out of 10 s, so a crash or a bad answer that is
        // noticed only by waiting for the time-out fails here. The hanging tracker, with its
        // time-out of 1 s, still fits.
        EXPECT_LT(seconds, 5.0) << c.arguments.back();
    }
}

// After quit the client reads until the tracker closes its end, so a tracker
// that answers quit with quit ends with status 0; one that stays is still
// reported.
TEST(TraxSession, WaitsForATrackerToEndAfterQuit)
{
    TempFolder tmp;
    writeSequence(tmp / "seq", staticBoxes(4));
    const Sequence seq = load(tmp / "seq");
    // Both trackers answer every frame, so the run counts as ok even for the one that lingers. Its
    // bad ending shows up only as a warning. Signal 15 is SIGTERM.
    const struct {
        const char* mode;
        const char* warning;  // empty: none
    } cases[] = {
        {"answer-quit", ""},
        {"linger", "did not end cleanly after quit: killed by signal 15"},
    };
    for (const auto& c : cases) {
        TraxSessionOptions o = fake({c.mode});
        // Created here and not through run(), because the warnings are read after the experiment
        // has ended.
        TraxSession session(o);
        const ExperimentResult r = runExperiment(ExperimentKind::NoReset, seq, session, {});
        EXPECT_TRUE(r.status.ok()) << c.mode << ": " << r.status.message;
        std::string warnings;
        for (const std::string& w : session.warnings()) warnings += w + "\n";
        // A zero first character means an empty string: this case must give no warning at all, not
        // merely lack a certain one.
        if (*c.warning == 0) EXPECT_EQ(warnings, "") << c.mode;
        else EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    }
}

TEST(TraxSession, ATrackerThatCannotStartIsReported)
{
    TempFolder tmp;
    writeSequence(tmp / "seq", staticBoxes(3));
    const Sequence seq = load(tmp / "seq");
    TraxSessionOptions o;
    // Nothing creates this file in the test's own folder, so the command cannot exist by chance.
    o.command = {(tmp / "no-such-tracker")};
    const ExperimentResult r = run(ExperimentKind::Reset, seq, o);
    EXPECT_EQ(r.status.kind, SessionStatus::StartFailed);
    // The start belongs to the initialisation on frame 0, so that is where the experiment stops.
    EXPECT_EQ(r.stopFrame, 0);
}

TEST(TraxSession, ReadsAnswersOverTcpToo)
{
    TempFolder tmp;
    writeSequence(tmp / "moving", movingBoxes(6));
    const Sequence seq = load(tmp / "moving");
    TraxSessionOptions o = fake({"detect"});
    // Only the transport differs from the earlier runs with a moving box. An answer matched to the
    // wrong frame would pull the mean below 1.
    o.transport = trax::Client::Transport::Socket;
    const ExperimentResult r = run(ExperimentKind::NoReset, seq, o);
    ASSERT_TRUE(r.status.ok()) << r.status.message;
    EXPECT_DOUBLE_EQ(scoreExperiment(r.frames, {}).meanOverlap, 1.0);
}
