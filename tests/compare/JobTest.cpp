// The comparison's job plumbing: worker arguments and outcome files, the
// in-process session's start convention, and the memory probe.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "BenchSuite.h"
#include "CompareJob.h"
#include "InProcessSession.h"
#include "JobPool.h"
#include "eval/regions/Overlap.h"

namespace fs = std::filesystem;

namespace {

// The process id and the caller's name in the folder name keep parallel test processes, and tests
// within one process, out of each other's files. What an earlier run left is deleted first, so the
// folder returned is empty. Removing it afterwards is up to the caller.
fs::path scratch(const std::string& name)
{
    const fs::path dir = fs::temp_directory_path() /
                         ("compare_tests_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(JobArguments, RoundTripBothRunners)
{
    JobOrder trax;
    trax.runner = JobRunner::Trax;
    trax.tracker = "fenwix";
    trax.experiment = ExperimentKind::Reset;
    // The value holds an '=' itself, so the round trip passes only if an argument is split at its
    // first '=': the key is "sequence" and the rest, "/data/a=b", stays whole.
    trax.sequence = "/data/a=b";
    trax.maxFrames = 50;
    trax.folder = "/out/x";
    trax.program = "/bin/fenwix";
    trax.probe = "/bin/probe";
    // Fields not set here keep their defaults, so this order also checks that defaults survive the
    // trip, where the first one checks values set explicitly.
    JobOrder inProcess;
    inProcess.tracker = "CSRT";
    inProcess.sequence = "/data/s";
    inProcess.folder = "/out/y";
    inProcess.start = StartImage::Same;
    for (const JobOrder& order : {trax, inProcess}) {
        // Made anew for each order, so a field the parser fails to set cannot pass on a value left
        // from the order before.
        JobOrder back;
        ASSERT_EQ(parseJobArguments(jobArguments(order), back), "");
        EXPECT_EQ(back.runner, order.runner);
        EXPECT_EQ(back.tracker, order.tracker);
        EXPECT_EQ(back.experiment, order.experiment);
        EXPECT_EQ(back.sequence, order.sequence);
        EXPECT_EQ(back.maxFrames, order.maxFrames);
        EXPECT_EQ(back.folder, order.folder);
        EXPECT_EQ(back.start, order.start);
        EXPECT_EQ(back.program, order.program);
        EXPECT_EQ(back.probe, order.probe);
    }
}

TEST(JobArguments, RefusesIncompleteOrBadOnes)
{
    JobOrder order;
    order.tracker = "KCF";
    order.sequence = "/s";
    order.folder = "/f";
    const std::vector<std::string> good = jobArguments(order);
    // Three malformed shapes: no arguments, the marker alone, and a good list that lacks its first
    // element.
    std::vector<std::vector<std::string>> bad{{}, {"--job"}, std::vector<std::string>(good.begin() + 1, good.end())};
    for (const char* replace : {"frames=-1", "frames=3x", "experiment=sometimes", "runner=ssh", "start=later"}) {
        std::vector<std::string> args = good;
        // The text before '=' picks the argument to overwrite: "frames=3x" gives the key "frames"
        // and replaces the list's "frames=..." entry. If no argument had that key, the list would
        // stay good and the check below would fail, so a renamed key does not go unnoticed.
        const std::string key = std::string(replace).substr(0, std::string(replace).find('='));
        for (std::string& a : args)
            if (a.rfind(key + "=", 0) == 0) a = replace;
        bad.push_back(args);
    }
    std::vector<std::string> traxWithoutProgram = good;
    // Relies on jobArguments putting the runner second. The order names no program, which the
    // in-process runner accepts and the TraX runner must refuse. If the arguments are reordered,
    // this index has to follow, or the list would be refused for another reason.
    traxWithoutProgram[1] = "runner=trax";
    bad.push_back(traxWithoutProgram);
    for (const auto& args : bad) {
        JobOrder out;
        EXPECT_NE(parseJobArguments(args, out), "") << (args.size() > 1 ? args[1] : "(short)");
    }
}

// A benchmark download as data: the bench finds its sequences in the
// benchmark's own order (list.txt, not by name) and its jobs read them with
// the benchmark's absent frames.
TEST(RealSequences, ADownloadInAnotherLayoutIsFoundAndLoaded)
{
    const fs::path root = scratch("got10k");
    // Deliberately against the alphabet, 000002 before 000001: a finder that sorted folders by
    // name would return them swapped and fail below.
    const std::vector<std::string> names{"GOT-10k_Val_000002", "GOT-10k_Val_000001"};
    std::ofstream(root / "list.txt") << names[0] << "\n" << names[1] << "\n";
    for (const std::string& name : names) {
        fs::create_directories(root / name);
        // Both streams close at the end of each pass, so the files are complete on disk before the
        // search below reads them.
        std::ofstream truth(root / name / "groundtruth.txt"), absence(root / name / "absence.label");
        for (int i = 1; i <= 3; ++i) {
            char file[32];
            std::snprintf(file, sizeof file, "%08d.jpg", i);
            ASSERT_TRUE(cv::imwrite((root / name / file).string(), cv::Mat(30, 40, CV_8UC3, cv::Scalar::all(90))));
            truth << "5,5,10,10\n";
            // Frame 3 has a normal box in the truth file and is marked absent only here, so
            // truth[2] can come out as not present only if this label file is read.
            absence << (i == 3 ? 1 : 0) << "\n";
        }
    }
    std::vector<BenchSequence> found;
    ASSERT_EQ(findRealSequences(root.string(), found), "");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, names[0]);
    EXPECT_EQ(found[1].name, names[1]);
    JobOrder order;
    order.sequence = found[0].folder;
    Sequence sequence;
    ASSERT_EQ(loadJobSequence(order, sequence), "");
    ASSERT_EQ(sequence.truth.size(), 3u);
    EXPECT_TRUE(sequence.truth[1].present);
    EXPECT_FALSE(sequence.truth[2].present) << "labelled absent";
    fs::remove_all(root);
}

TEST(JobOutcome, RoundTripsAndRefusesACutFile)
{
    const fs::path dir = scratch("outcome");
    JobOutcome o;
    // The line break would split the entry in a file of key=value lines. It is expected back as a
    // single space, so the text returns readable but not identical.
    o.error = "died at frame 7:\nsomething";
    o.peakRssKb = 12345;
    o.idleRssKb = 678;
    o.decodeSeconds = 1.5;
    o.lostReports = 4;
    o.notes = {"first", "second"};
    ASSERT_EQ(writeOutcome(dir.string(), o), "");
    JobOutcome back;
    ASSERT_TRUE(readOutcome(dir.string(), back));
    EXPECT_EQ(back.error, "died at frame 7: something");
    EXPECT_EQ(back.peakRssKb, 12345);
    EXPECT_EQ(back.idleRssKb, 678);
    EXPECT_DOUBLE_EQ(back.decodeSeconds, 1.5);
    EXPECT_EQ(back.lostReports, 4);
    EXPECT_EQ(back.notes, o.notes);

    std::ofstream(outcomePath(dir.string())) << "error=\npeak_rss_kb=5\n";  // no "end": cut off
    EXPECT_FALSE(readOutcome(dir.string(), back));
    fs::remove_all(dir);
}

// Records what the session hands it: which image it starts on, with which
// box, and how many trackers were made.
struct Recorder {
    int made = 0;
    std::vector<int> startedOn;  // pixel value of the start image = its frame number
    std::vector<cv::Rect> boxes;
    std::vector<int> updatedOn;
};

// Keeps only a reference to the Recorder, so the notes outlast each tracker the session makes and
// drops, and one record covers several starts.
class RecordingTracker : public FrameTracker {
public:
    explicit RecordingTracker(Recorder& r) : r(r) {}
    void start(const cv::Mat& image, const cv::Rect& box, const std::vector<cv::Point2f>&,
               cv::Rect2d& answer) override
    {
        r.startedOn.push_back(image.at<cv::Vec3b>(0, 0)[0]);
        r.boxes.push_back(box);
        answer = box;
    }
    bool update(const cv::Mat& image, cv::Rect2d& answer) override
    {
        const int frame = image.at<cv::Vec3b>(0, 0)[0];
        r.updatedOn.push_back(frame);
        // The frame number becomes x, so an answer shows which image it came from: frame 3 gives
        // (3, 0, 10, 10). Frame 4 also gets a box with area although the return value says lost,
        // so the test can see that the session discards it.
        answer = cv::Rect2d(frame, 0, 10, 10);
        return frame != 4;  // says it lost the object on frame 4
    }
    Recorder& r;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratch("session");
        for (int i = 1; i <= 4; ++i) {
            const fs::path p = dir / (std::to_string(i) + ".png");
            // PNG is lossless, so the grey value i written here is read back exactly and serves as
            // the frame number; a lossy format could shift it.
            cv::imwrite(p.string(), cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(i)));
            frames.push_back(p.string());
        }
        truth.present = true;
        // The halves tell rounding modes apart: 10.5 and 30.5 become 11 and 31 away from zero, but
        // would be 10 and 30 if halves went to the even number.
        truth.box = cv::Rect2d(10.5, 20.25, 30.5, 40);
    }
    void TearDown() override { fs::remove_all(dir); }

    InProcessSession session(StartImage start)
    {
        // The factory captures the fixture and counts each call, so a session must not be used
        // after the fixture is gone.
        return InProcessSession([this] { ++recorder.made; return cv::Ptr<FrameTracker>(new RecordingTracker(recorder)); },
                                start);
    }

    fs::path dir;
    std::vector<std::string> frames;
    Annotation truth;
    Recorder recorder;
};

TEST_F(SessionTest, StartsOnTheNextImageWithTheFirstBoxLikeTheTraxLoop)
{
    InProcessSession s = session(StartImage::Next);
    Region answer;
    double seconds = 0;
    ASSERT_TRUE(s.initialise(frames[0], truth, answer, seconds).ok());
    EXPECT_EQ(recorder.made, 0) << "nothing starts before an image arrives";
    ASSERT_TRUE(s.track(frames[1], answer, seconds).ok());
    ASSERT_EQ(recorder.startedOn, std::vector<int>{2});
    EXPECT_EQ(recorder.boxes[0], cv::Rect(11, 20, 31, 40)) << "rounded as the loop rounds, halves away from zero";
    EXPECT_EQ(answer.box, cv::Rect2d(11, 20, 31, 40)) << "frame 2 is answered with the start box";
    ASSERT_TRUE(s.track(frames[2], answer, seconds).ok());
    EXPECT_EQ(answer.box, cv::Rect2d(3, 0, 10, 10));
    ASSERT_TRUE(s.track(frames[3], answer, seconds).ok());
    EXPECT_FALSE(hasArea(answer.box)) << "a lost report is no box";
    EXPECT_EQ(s.lostReports, 1);
    EXPECT_EQ(recorder.updatedOn, (std::vector<int>{3, 4}));

    // Starting over on image 3 makes no tracker yet; image 4 then does. That image goes to start
    // and not to update, so the tracker's lost report for frame 4 does not come up again.
    ASSERT_TRUE(s.initialise(frames[2], truth, answer, seconds).ok());  // a reset
    ASSERT_TRUE(s.track(frames[3], answer, seconds).ok());
    EXPECT_EQ(recorder.made, 2) << "every initialisation gets a fresh tracker";
    EXPECT_EQ(recorder.startedOn, (std::vector<int>{2, 4}));
}

// The counterpart of the test above: the tracker starts on image 1 itself, so image 2 is already
// an update.
TEST_F(SessionTest, CanStartOnTheInitialisationImage)
{
    InProcessSession s = session(StartImage::Same);
    Region answer;
    double seconds = 0;
    ASSERT_TRUE(s.initialise(frames[0], truth, answer, seconds).ok());
    ASSERT_TRUE(s.track(frames[1], answer, seconds).ok());
    EXPECT_EQ(recorder.startedOn, std::vector<int>{1});
    EXPECT_EQ(recorder.updatedOn, std::vector<int>{2});
}

TEST_F(SessionTest, UnreadableImageAndFrameBeforeInitialisationAreErrors)
{
    InProcessSession s = session(StartImage::Next);
    Region answer;
    double seconds = 0;
    EXPECT_EQ(s.track(frames[0], answer, seconds).kind, SessionStatus::ProtocolError);
    // Initialised first, so that the missing file is the only thing left to fail and the error
    // kind is not the protocol error checked above.
    ASSERT_TRUE(s.initialise(frames[0], truth, answer, seconds).ok());
    EXPECT_EQ(s.track((dir / "missing.png").string(), answer, seconds).kind, SessionStatus::ImageError);
}

TEST(ServerView, PolygonArrivesAsItsRoundedBoundingBox)
{
    Annotation a;
    a.present = true;
    a.polygon = {{492.5, 417.4}, {539.6, 417.4}, {539.6, 463.0}, {492.5, 463.0}};
    a.box = boundingBox(a.polygon);
    cv::Rect box;
    std::vector<cv::Point2f> corners;
    serverView(a, box, corners);
    // The bounding box is (492.5, 417.4, 47.1, 45.6): x rounds half away from zero to 493, y to
    // 417, the width to 47 and the height to 46. The corners keep their fractions.
    EXPECT_EQ(box, cv::Rect(493, 417, 47, 46));
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_FLOAT_EQ(corners[0].x, 492.5f);
}

TEST(RssProbe, RecordsTheChildsOwnPeakAndPassesItsExitStatus)
{
    const fs::path dir = scratch("probe");
    // A large parent: Linux would count its size into a directly forked child.
    std::vector<char> ballast(size_t(300) << 20, 1);
    const fs::path file = dir / "rss.txt";
    EXPECT_EQ(runProgram(RSS_PROBE, {file.string(), "/bin/true"}, (dir / "log").string()), "");
    EXPECT_NE(runProgram(RSS_PROBE, {file.string(), "/bin/false"}, (dir / "log").string()), "");
    std::ifstream in(file);
    long first = 0, second = 0;
    ASSERT_TRUE(in >> first >> second);
    EXPECT_GT(first, 0);
    // Read as kilobytes, the limit is 100 MB: ample for a tiny program, yet well below the 300 MB
    // that would show if the parent's size were counted.
    EXPECT_LT(first, 100 * 1024) << "the ballast of " << ballast.size() / (1 << 20) << " MB leaked in";
    fs::remove_all(dir);
}

}  // namespace
