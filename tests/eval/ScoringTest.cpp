// Overlap, the two experiments and their scores, against a scripted tracker
// in this process (no protocol involved).

#include <algorithm>
#include <cmath>
#include <functional>

#include "Fixtures.h"
#include "eval/experiments/Experiment.h"
#include "eval/measures/Scores.h"
#include "eval/regions/Overlap.h"
#include "eval/store/ResultFiles.h"

namespace {

// Answers with answer(frame, framesSinceInit); fails with `failure` on frame failAt.
struct ScriptedSession : TrackerSession {
    std::function<cv::Rect2d(int frame, int sinceInit)> answer;
    int failAt = -1;
    SessionStatus failure{SessionStatus::Timeout, "no state"};
    std::vector<int> inits;
    int sinceInit = 0, stops = 0;

    SessionStatus initialise(const std::string& image, const Annotation&, Region& box,
                             double& seconds) override
    {
        inits.push_back(std::stoi(image));
        sinceInit = 0;
        box = noBox();
        seconds = 0.5;
        return std::stoi(image) == failAt ? failure : SessionStatus();
    }
    SessionStatus track(const std::string& image, Region& box, double& seconds) override
    {
        const int frame = std::stoi(image);
        box = answer(frame, ++sinceInit);
        seconds = 0.01;
        return frame == failAt ? failure : SessionStatus();
    }
    void stop() override { ++stops; }
};

// Frames named by their 0-based index; every frame shows the object at
// (10, 10, 20, 20) unless listed as absent.
Sequence makeSequence(int n, const std::vector<int>& absent = {})
{
    Sequence s;
    s.name = "scripted";
    s.imageSize = cv::Size(64, 48);
    for (int i = 0; i < n; ++i) {
        s.frames.push_back(std::to_string(i));
        Annotation a;
        a.present = std::find(absent.begin(), absent.end(), i) == absent.end();
        if (a.present) a.box = cv::Rect2d(10, 10, 20, 20);
        s.truth.push_back(a);
    }
    return s;
}

// The tracker drifts one pixel right per frame since its initialisation, so
// k frames after it the overlap is (20 - k) / (20 + k), zero from k = 20 on.
cv::Rect2d drift(int, int k) { return cv::Rect2d(10 + k, 10, 20, 20); }
double driftOverlap(int k) { return k < 20 ? (20.0 - k) / (20.0 + k) : 0.0; }

std::string codes(const ExperimentResult& r)
{
    std::string text;
    for (const FrameRecord& f : r.frames) text += resultLine(f).size() == 1 ? resultLine(f) : ".";
    return text;
}

}  // namespace

TEST(Overlap, IsIntersectionOverUnion)
{
    const struct {
        cv::Rect2d a, b;
        double expected;
    } cases[] = {
        {{10, 10, 20, 20}, {10, 10, 20, 20}, 1.0},
        {{0, 0, 10, 10}, {5, 0, 10, 10}, 50.0 / 150.0},
        {{0, 0, 10, 10}, {2.5, 2.5, 5, 5}, 0.25},
        {{0, 0, 10, 10}, {10, 0, 10, 10}, 0.0},  // touching edges share no pixel
        {{0, 0, 10, 10}, {20, 20, 5, 5}, 0.0},
        {{0, 0, 10, 10}, {0, 0, 0, 10}, 0.0},
        {{0, 0, 10, 10}, {0, 0, -5, 10}, 0.0},
        {{0, 0, 10, 10}, noBox(), 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(overlap(c.a, c.b), c.expected, 1e-12) << c.a << " " << c.b;
        EXPECT_NEAR(overlap(c.b, c.a), c.expected, 1e-12) << c.a << " " << c.b;
    }
}

TEST(NoResetExperiment, InitialisesOnceAndScoresEveryLaterFrame)
{
    const Sequence seq = makeSequence(30, {4, 25});
    ScriptedSession tracker;
    tracker.answer = drift;
    const ExperimentResult r = runExperiment(ExperimentKind::NoReset, seq, tracker, {});
    ASSERT_TRUE(r.status.ok());
    EXPECT_EQ(tracker.inits, std::vector<int>{0});
    EXPECT_EQ(codes(r), "1" + std::string(29, '.'));  // zero overlap is no failure here
    EXPECT_TRUE(std::isnan(r.frames[4].overlap));
    EXPECT_TRUE(std::isnan(r.frames[25].overlap));

    const ExperimentScores s = scoreExperiment(r.frames, {});
    double sum = 0;
    int successes = 0, scored = 0;
    for (int k = 1; k < 30; ++k) {
        if (k == 4 || k == 25) continue;
        sum += driftOverlap(k);
        successes += driftOverlap(k) >= 0.5;
        ++scored;
    }
    EXPECT_EQ(s.scoredFrames, 27);
    EXPECT_EQ(scored, 27);
    EXPECT_NEAR(s.meanOverlap, sum / 27, 1e-12);
    EXPECT_EQ(successes, 5);  // k = 1..6 reach 0.5, but frame 4 is not scored
    EXPECT_NEAR(s.successRate, 5.0 / 27, 1e-12);
    EXPECT_EQ(s.failures, 0);
    EXPECT_EQ(s.trackedFrames, 29);
    EXPECT_NEAR(s.fps, 100, 1e-9);
    EXPECT_NEAR(s.initSeconds, 0.5, 1e-12);
}

TEST(ResetExperiment, SkipsFiveFramesAfterAFailureAndLeavesOutTheBurnIn)
{
    const Sequence seq = makeSequence(45);
    ScriptedSession tracker;
    tracker.answer = drift;
    const ExperimentResult r = runExperiment(ExperimentKind::Reset, seq, tracker, {});
    ASSERT_TRUE(r.status.ok());
    // Failure 20 frames after each initialisation, the next one 5 frames later.
    EXPECT_EQ(tracker.inits, (std::vector<int>{0, 25}));
    EXPECT_EQ(codes(r), "1" + std::string(19, '.') + "20000" + "1" + std::string(19, '.'));
    EXPECT_EQ(tracker.stops, 1);

    const ExperimentScores s = scoreExperiment(r.frames, {});
    EXPECT_EQ(s.failures, 1);
    EXPECT_EQ(s.initialisations, 2);
    // Accuracy: k = 10..19 after each initialisation (the burn-in is the
    // initialisation frame and the 9 after it); failure frames left out.
    double sum = 0;
    for (int k = 10; k <= 19; ++k) sum += 2 * driftOverlap(k);
    EXPECT_EQ(s.accuracyFrames, 20);
    EXPECT_NEAR(s.accuracy, sum / 20, 1e-12);
}

TEST(ResetExperiment, FramesWithoutGroundTruthAreNeverFailures)
{
    // The tracker's box leaves the object at k = 20 (frame 20), but frames 20
    // and 21 have no ground truth: the failure is frame 22; the re-initialisation
    // would be frame 27, which has no ground truth either, so it moves to 28.
    const Sequence seq = makeSequence(35, {20, 21, 27});
    ScriptedSession tracker;
    tracker.answer = drift;
    const ExperimentResult r = runExperiment(ExperimentKind::Reset, seq, tracker, {});
    ASSERT_TRUE(r.status.ok());
    EXPECT_EQ(tracker.inits, (std::vector<int>{0, 28}));
    EXPECT_EQ(r.frames[22].code, FrameCode::Failed);
    EXPECT_EQ(codes(r), "1" + std::string(21, '.') + "200000" + "1" + std::string(6, '.'));
    const ExperimentScores s = scoreExperiment(r.frames, {});
    EXPECT_EQ(s.failures, 1);
    EXPECT_EQ(s.scoredFrames, 19 + 1 + 6);  // frames 1..19, the failure, 29..34
}

TEST(ResetExperiment, AFailureNearTheEndLeavesTheRestSkipped)
{
    const Sequence seq = makeSequence(23);
    ScriptedSession tracker;
    tracker.answer = drift;
    const ExperimentResult r = runExperiment(ExperimentKind::Reset, seq, tracker, {});
    EXPECT_EQ(codes(r), "1" + std::string(19, '.') + "200");
    EXPECT_EQ(tracker.inits.size(), 1u);
}

TEST(ResetExperiment, ATrackerWithoutAnAnswerFailsAtOnce)
{
    const Sequence seq = makeSequence(14);
    ScriptedSession tracker;
    tracker.answer = [](int, int) { return noBox(); };
    const ExperimentResult r = runExperiment(ExperimentKind::Reset, seq, tracker, {});
    EXPECT_EQ(codes(r), "12000012000012");
    const ExperimentScores s = scoreExperiment(r.frames, {});
    EXPECT_EQ(s.failures, 3);
    EXPECT_TRUE(std::isnan(s.accuracy));  // nothing left to score
}

TEST(Experiments, StopAtTheFirstSessionFailure)
{
    for (ExperimentKind kind : {ExperimentKind::NoReset, ExperimentKind::Reset}) {
        for (int failAt : {0, 7}) {
            const Sequence seq = makeSequence(12);
            ScriptedSession tracker;
            tracker.answer = drift;
            tracker.failAt = failAt;
            const ExperimentResult r = runExperiment(kind, seq, tracker, {});
            EXPECT_EQ(r.status.kind, SessionStatus::Timeout);
            EXPECT_EQ(r.stopFrame, failAt);
            EXPECT_EQ(r.frames[failAt].code, FrameCode::NotReached);
            EXPECT_EQ(r.frames.back().code, FrameCode::NotReached);
            EXPECT_GE(tracker.stops, 1);
        }
    }
}

TEST(ResultFiles, WriteTheBenchmarkFormatAndReadBackToTheSameScores)
{
    TempFolder tmp;
    const Sequence seq = makeSequence(45, {3});
    ScriptedSession tracker;
    tracker.answer = [](int frame, int k) {
        return frame == 3 ? noBox() : cv::Rect2d(10 + k + 0.123456, 10, 20, 20);
    };
    const ExperimentResult r = runExperiment(ExperimentKind::Reset, seq, tracker, {});
    ASSERT_EQ(writeResultFiles(tmp / "out", "scripted", r.frames), "");

    const std::vector<std::string> lines = readLines(tmp / "out/scripted_001.txt");
    ASSERT_EQ(lines.size(), 45u);
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[1], "11.1235,10.0000,20.0000,20.0000");
    EXPECT_EQ(lines[3], "NaN,NaN,NaN,NaN");  // no answer, and no ground truth either
    EXPECT_EQ(lines[20], "2");
    EXPECT_EQ(lines[21], "0");
    EXPECT_EQ(lines[25], "1");
    const std::vector<std::string> times = readLines(tmp / "out/scripted_time.txt");
    ASSERT_EQ(times.size(), 45u);
    EXPECT_EQ(times[0], "0.500000");
    EXPECT_EQ(times[1], "0.010000");
    EXPECT_EQ(times[21], "0.000000");

    std::vector<FrameRecord> back;
    ASSERT_EQ(readResultFile(tmp / "out/scripted_001.txt", seq.truth, back), "");
    const ExperimentScores a = scoreExperiment(r.frames, {}), b = scoreExperiment(back, {});
    EXPECT_EQ(a.failures, b.failures);
    EXPECT_EQ(a.accuracyFrames, b.accuracyFrames);
    EXPECT_NEAR(a.accuracy, b.accuracy, 1e-5);  // boxes are written with four decimals
    EXPECT_NEAR(a.meanOverlap, b.meanOverlap, 1e-5);
}
