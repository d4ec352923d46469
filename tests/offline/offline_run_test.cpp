/*
 * Takes a RecordingTracker through openDataset, run, printStats and showFrame on tiny sequences
 * written to scratch folders. openDataset must come before run: it sets the image pattern, opens
 * the ground truth and empties output.txt. run then pairs each image with one ground truth line,
 * tracks from the start frame on, scores and shows the result, and returns the mean overlap. The
 * frames differ in shade, so a test can tell from the recorded shades which image the tracker saw.
 * output.txt lies in the working directory and is shared by these tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <stdexcept>

#include "OfflineTestSupport.h"
#include "host/Log.h"
#include "ui/RecordingDisplay.h"

using namespace offline_test;

namespace {

// Five frames 1..5 and their polygon ground truth: frame k's box is
// (k, 2k, 10, 8) as corners, i.e. boundingRect (k, 2k, 11, 9).
void writeSequence(const std::string& dir, const std::vector<int>& frames = {1, 2, 3, 4, 5}) {
    // The ground truth has five lines whatever frames are asked for, so a short or empty sequence
    // has more lines than images.
    writeFrames(dir, frames);
    std::string gt;
    for (int k = 1; k <= 5; ++k) {
        const int x = k, y = 2 * k;
        gt += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(x + 10) + "," +
              std::to_string(y) + "," + std::to_string(x + 10) + "," + std::to_string(y + 8) +
              "," + std::to_string(x) + "," + std::to_string(y + 8) + "\n";
    }
    writeText(dir + "/groundtruth.txt", gt);
}

// The bounding box includes both end pixels: x from k to k + 10 is 11 wide, y from 2k to 2k + 8 is
// 9 high.
cv::Rect truthOf(int k) { return cv::Rect(k, 2 * k, 11, 9); }

// Inverts shade = 20 + 10k, rounding to the nearest k because JPEG may shift the grey a little: 48
// gives (48 - 20 + 5) / 10 = 3, just as 50 does.
int indexOfShade(int shade) { return (shade - 20 + 5) / 10; }

}  // namespace

TEST(OfflineRun, OpenDatasetAnnouncesAndTruncatesTheResultFile) {
    ScratchDir dir;
    writeSequence(dir.path());
    // The old content must be gone right after opening, before a frame has been tracked.
    writeText("output.txt", "stale\n");
    RecordingTracker tracker;
    ConsoleCapture console;
    tracker.openDataset(dir.path() + "/", "%08d.jpg", "groundtruth.txt", 2);
    EXPECT_EQ(console.text(), "INITIALIZATION on dataset: " + dir.path() + "/\n");
    EXPECT_EQ(tracker.capture.pattern, dir.path() + "/%08d.jpg");
    EXPECT_EQ(tracker.gtManager.format, 2);
    EXPECT_EQ(tracker.gtManager.outputPath, "./output.txt");
    EXPECT_EQ(readText("output.txt"), "");
}

TEST(OfflineRun, StartFrame) {
    // Start frames count from 1, and 0 means the same as 1. A start of 9 lies past the last frame;
    // the 6 then makes the tracked count 6 - 6 = 0.
    const struct { int start; int firstTracked; } cases[] = {{0, 1}, {1, 1}, {3, 3}, {5, 5}, {9, 6}};
    for (const auto& c : cases) {
        ScratchDir dir;
        writeSequence(dir.path());
        ScopedRecordingDisplay display;
        RecordingTracker tracker;
        ConsoleCapture console;
        tracker.openDataset(dir.path() + "/", "%08d.jpg", "groundtruth.txt", 2);
        tracker.run(c.start);
        const int tracked = 6 - c.firstTracked;
        EXPECT_EQ(tracker.frameCount, tracked) << "start " << c.start;
        // With a start of 3, the lines of frames 1 and 2 are read and dropped. Without that, the
        // tracker would be initialised with the box of frame 1 on image 3.
        EXPECT_EQ(tracker.gtManager.totalFrames, 5) << "every frame consumes its line";
        EXPECT_EQ(display->shownIn("Tracker").size(), size_t(tracked));
        // Nothing was recorded in this case, and front() on an empty vector is undefined.
        if (tracked == 0) continue;
        EXPECT_EQ(indexOfShade(tracker.shades.front()), c.firstTracked);
        EXPECT_EQ(tracker.firstBB, truthOf(c.firstTracked));
        const cv::Rect& b = tracker.firstBB;
        // The tracker gets the polygon itself, whose sides are 10 and 8, not the 11 and 9 of the
        // bounding box.
        const std::vector<cv::Point2f> corners{
            cv::Point2f(b.x, b.y), cv::Point2f(b.x + 10, b.y), cv::Point2f(b.x + 10, b.y + 8),
            cv::Point2f(b.x, b.y + 8)};
        EXPECT_EQ(tracker.corners.front(), corners);
        std::ostringstream firstLine;
        firstLine << "FirstBB: " << truthOf(c.firstTracked) << ", frame size: [32 x 24]\n\n";
        EXPECT_NE(console.text().find(firstLine.str()), std::string::npos);
    }
}

TEST(OfflineRun, ScoresWritesAndReturnsTheMeanOverlap) {
    ScratchDir dir;
    writeSequence(dir.path());
    ScopedRecordingDisplay display;
    RecordingTracker tracker;
    // Frame k answers the truth of frame k, except frame 2 (nothing) and
    // frame 4 (half of the truth's height).
    tracker.boxes = {truthOf(1), cv::Rect(), truthOf(3), cv::Rect(4, 8, 11, 4), truthOf(5)};
    ConsoleCapture console;
    tracker.openDataset(dir.path() + "/", "%08d.jpg", "groundtruth.txt", 2);
    const float mean = tracker.run(0);
    // Frame 4 covers 11 x 4 = 44 of 99 pixels, about 0.44, which misses the one half needed to be
    // correct but still adds to the mean. The empty answer of frame 2 adds 0 and stays in the
    // divisor of 5.
    EXPECT_FLOAT_EQ(mean, (3 + 44.f / 99.f) / 5);
    EXPECT_EQ(tracker.gtManager.correctFrames, 3);
    // The tracker still holds the file open, so its buffer has to be flushed before the lines are
    // read.
    tracker.gtManager.outputStream.flush();
    EXPECT_EQ(readLines("output.txt"),
              (std::vector<std::string>{"1,2,11,9", "NaN,NaN,NaN,NaN", "3,6,11,9", "4,8,11,4",
                                        "5,10,11,9"}));
    EXPECT_NE(console.text().find("Correct Frame: 3, out of: 5 with object, total frames: 5"),
              std::string::npos);
    EXPECT_EQ(display->keyWaits, std::vector<int>(5, 1));
}

TEST(OfflineRun, FrameTraceStartsAtZero) {
    ScratchDir dir;
    writeSequence(dir.path());
    ScopedRecordingDisplay display;
    RecordingTracker tracker;
    ConsoleCapture console;
    tracker.openDataset(dir.path() + "/", "%08d.jpg", "groundtruth.txt", 2);
    // The level is process-wide, so it is set back right after the run. The trace numbers frames
    // from 0, while the argument of run counts from 1: five frames end at #4.
    Log::setLevel(1);
    tracker.run(0);
    Log::setLevel(0);
    const std::string text = console.text();
    EXPECT_NE(text.find("\n\nFrame #0\n"), std::string::npos);
    EXPECT_NE(text.find("\n\nFrame #4\n"), std::string::npos);
    EXPECT_EQ(text.find("Frame #5"), std::string::npos);
}

TEST(OfflineRun, EmptySequenceTracksNothing) {
    ScratchDir dir;
    writeSequence(dir.path(), {});
    ScopedRecordingDisplay display;
    RecordingTracker tracker;
    ConsoleCapture console;
    tracker.openDataset(dir.path() + "/", "%08d.jpg", "groundtruth.txt", 2);
    // Opening succeeds because the ground truth exists; it is the missing images that leave
    // nothing to average.
    EXPECT_TRUE(std::isnan(tracker.run(0)));
    EXPECT_EQ(tracker.frameCount, 0);
    EXPECT_TRUE(display->shown.empty());
    EXPECT_NE(console.text().find(", frames: 0\n"), std::string::npos);
}

TEST(OfflineRun, MissingGroundTruthIsFatal) {
    ScratchDir dir;
    writeFrames(dir.path(), {1});
    RecordingTracker tracker;
    ConsoleCapture console;
    const std::string message =
        "[FATAL] Groundtruth could not be opened [" + dir.path() + "/groundtruth.txt].";
    try {
        tracker.openDataset(dir.path() + "/", "%08d.jpg", "groundtruth.txt", 2);
        ADD_FAILURE() << "no fatal";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), message);
    }
    EXPECT_NE(console.text().find("=======\n" + message + "\n=======\n"), std::string::npos);
}

TEST(OfflineRun, PercentInTheFolderName) {
    ScratchDir dir;
    // The path as a whole must not serve as a number pattern: the %d in the folder name would take
    // the frame number meant for %08d, and no image would be found.
    const std::string folder = dir.file("100%d");
    std::filesystem::create_directory(folder);
    writeSequence(folder, {1, 2});
    ScopedRecordingDisplay display;
    RecordingTracker tracker;
    ConsoleCapture console;
    tracker.openDataset(folder + "/", "%08d.jpg", "groundtruth.txt", 2);
    tracker.run(0);
    EXPECT_EQ(tracker.frameCount, 2);
}

TEST(OfflineRun, PrintStats) {
    RecordingTracker tracker;
    // Set by hand so that the report has a frame count without a run.
    tracker.frameCount = 4;
    {
        ConsoleCapture console;
        tracker.printStats();
        const std::string text = console.text();
        EXPECT_EQ(text.rfind("== TIMER [default] took: ", 0), 0u);
        EXPECT_NE(text.find(" sec\n\n\n====STATS\nFrames per second: "), std::string::npos);
        EXPECT_NE(text.find(", frames: 4\n\n\n=====\nSTATS\n"), std::string::npos);
        // The closing text is 13 characters long: nine equals signs and four line breaks.
        EXPECT_EQ(text.substr(text.size() - 13), "\n=========\n\n\n");
    }
    {
        // No measurable time (here: a clock reading ahead of the start) gives no rate.
        tracker.timer.startTicks = std::clock() + 1000000000;
        ConsoleCapture console;
        tracker.printStats();
        EXPECT_NE(console.text().find("\nFrames per second: n/a, frames: 4\n"), std::string::npos);
    }
}

TEST(OfflineRun, ShowFrame) {
    const struct { bool found; cv::Vec3b colour; int thickness; } cases[] = {
        {true, {0, 255, 0}, 4},
        {false, {255, 255, 255}, 1},
    };
    for (const auto& c : cases) {
        ScopedRecordingDisplay display;
        RecordingTracker tracker;
        // A black frame contains neither of the two line colours, so every match comes from the
        // drawn box.
        tracker.frame = cv::Mat(40, 40, CV_8UC3, cv::Scalar::all(0));
        tracker.currentBB = cv::Rect(10, 10, 20, 20);
        tracker.objectFound = c.found;
        tracker.showFrame();
        ASSERT_EQ(display->shownIn("Tracker").size(), 1u);
        const cv::Mat shown = display->shownIn("Tracker")[0];
        EXPECT_EQ(display->windows.count("Tracker"), 1u);
        // Count the line's pixels on row 20, left of the box's middle.
        int painted = 0;
        // The box spans x from 10 to 29, so stopping before 20 meets its left edge alone.
        // Thickness 1 must give exactly one pixel; the thick line is checked with a lower bound,
        // since it may be drawn wider than its nominal width.
        for (int x = 0; x < 20; ++x) painted += shown.at<cv::Vec3b>(20, x) == c.colour;
        if (c.thickness == 1)
            EXPECT_EQ(painted, 1);
        else
            EXPECT_GE(painted, c.thickness);
        // showFrame only draws and shows; the wait of 1 ms per frame seen in a run is made outside
        // it.
        EXPECT_TRUE(display->keyWaits.empty());
    }
}
