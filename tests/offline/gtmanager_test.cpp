/*
 * Checks how GTManager turns ground truth text into boxes, scores tracked boxes against them and
 * writes result lines. The manager is opened and given its format first; then each frame calls
 * getNextRect, which stores the reference in currentGT, and calcOverlap, which scores against that
 * reference and writes the tracked box. The counters and the overlaps list build up over these
 * calls until printStats turns them into a mean and a recall. Many cases feed bad input, because
 * one lost or surplus read would shift the later references against their frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "OfflineTestSupport.h"
#include "host/GTManager.h"

using namespace offline_test;

namespace {

// A manager reading `text` in `format`, writing its result lines to "out.txt".
struct ManagerOn {
    // The text must be on disk before open, while the format may follow, since it matters only
    // when a line is read. Loops can reuse one folder because both files are written afresh for
    // each manager.
    ManagerOn(const ScratchDir& dir, const std::string& text, int format, bool output = true) {
        writeText(dir.file("gt.txt"), text);
        gt.open(dir.file("gt.txt"));
        gt.setFormat(format);
        if (output) gt.setOutputFile(dir.file("out.txt"));
    }
    GTManager gt;
};

}  // namespace

TEST(GTManager, LineFormats) {
    ScratchDir dir;
    // Format 1 rounds the corners before subtracting: 50.6 and 10.4 become 51 and 10, hence 41,
    // where rounding the difference of 40.2 would give 40. Format 2 takes the bounding box with
    // both end pixels included: x from 1 to 5 is 5 wide, y from 1 to 4 is 4 high.
    const struct { int format; std::string line; cv::Rect box; } cases[] = {
        {0, "10.7,20.2,30.9,40.5", {10, 20, 30, 40}},
        {0, "-3.9, 2 ,5,6", {-3, 2, 5, 6}},  // blanks around separators; truncation toward zero
        {1, "10,20,50,80", {10, 20, 40, 60}},
        {1, "50.6,80,10.4,20", {10, 20, 41, 60}},  // any two opposite corners, rounded
        {2, "1,1,5,1,5,4,1,4", {1, 1, 5, 4}},
        {0, "1;2;3;4", {1, 2, 3, 4}},  // any non-blank separator character
    };
    for (const auto& c : cases) {
        ManagerOn m(dir, c.line + "\n", c.format);
        EXPECT_EQ(m.gt.getNextRect(), c.box) << c.line;
        EXPECT_EQ(m.gt.currentGT, c.box) << c.line;
    }
}

// With polygons, getCorners follows the latest line and returns the points as read, without the
// extra pixel that the bounding box includes.
TEST(GTManager, PolygonCornersInFileOrder) {
    ScratchDir dir;
    ManagerOn m(dir, "1,1,5,1,5,4,1,4\n2,2,6,2,6,5,2,5\n", 2);
    m.gt.getNextRect();
    const std::vector<cv::Point2f> first{{1, 1}, {5, 1}, {5, 4}, {1, 4}};
    EXPECT_EQ(m.gt.getCorners(), first);
    m.gt.getNextRect();
    EXPECT_EQ(m.gt.getCorners()[0], cv::Point2f(2, 2));
}

TEST(GTManager, BoxCornersAreThoseOfTheFirstCall) {
    ScratchDir dir;
    ManagerOn m(dir, "10,20,30,40\n50,60,10,10\n", 0);
    m.gt.getNextRect();
    // Built from x, y, x + width and y + height: 10 + 30 = 40 and 20 + 40 = 60. The second line
    // leaves them alone, so the frame of the first call decides which corners a caller gets.
    const std::vector<cv::Point2f> corners{{10, 20}, {40, 20}, {40, 60}, {10, 60}};
    EXPECT_EQ(m.gt.getCorners(), corners);
    m.gt.getNextRect();
    EXPECT_EQ(m.gt.getCorners(), corners);
}

TEST(GTManager, ReadingGoesByTokens) {
    ScratchDir dir;
    // Lines are not delimiters: the extra number of an overlong line spoils
    // the next read, after which every later line comes one frame late.
    ManagerOn m(dir, "1,2,3,4,9\n5,6,7,8\n", 0);
    EXPECT_EQ(m.gt.getNextRect(), cv::Rect(1, 2, 3, 4));
    // This read starts at the leftover ",9" and fails. The rest of that line is then dropped,
    // which is why the next read finds 5,6,7,8 complete.
    EXPECT_EQ(m.gt.getNextRect(), cv::Rect());
    EXPECT_EQ(m.gt.getNextRect(), cv::Rect(5, 6, 7, 8));
}

TEST(GTManager, BadLinesGiveZeroBoxesAndKeepStep) {
    ScratchDir dir;
    ManagerOn m(dir,
                "NaN,NaN,NaN,NaN\n"
                "garbage here\n"
                "1e30,0,10,10\n"          // a float, but no pixel coordinate
                "1e60,0,10,10\n"          // beyond float: the extraction fails
                "10,-inf,5,5\n"
                "3,4,5,6\n"
                "7,8\n",                  // file ends inside the line
                0);
    // Each failed read must use up exactly its own line, whether parsing stops at once, midway, or
    // succeeds with a value that no int can hold.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.gt.getNextRect(), cv::Rect()) << "line " << i + 1;
    EXPECT_EQ(m.gt.getNextRect(), cv::Rect(3, 4, 5, 6));
    // The two numbers found before the end are discarded, not returned as a half-filled box.
    EXPECT_EQ(m.gt.getNextRect(), cv::Rect());
    EXPECT_EQ(m.gt.getNextRect(), cv::Rect());  // exhausted
    // Seven lines but eight calls: totalFrames counts calls, even after the end of the file. Just
    // the box 3,4,5,6 counts as a frame with an object.
    EXPECT_EQ(m.gt.totalFrames, 8);
    EXPECT_EQ(m.gt.framesWithObject, 1);
    EXPECT_EQ(m.gt.calcOverlap(cv::Rect(0, 0, 10, 10)), 0.f);
    EXPECT_TRUE(m.gt.overlaps.empty());
}

TEST(GTManager, BadPolygonLineClearsItsCorners) {
    ScratchDir dir;
    // Three corners are complete before the x; they must be cleared too, or the result would mix
    // real points with zeros.
    ManagerOn m(dir, "1,1,5,1,5,4,x\n", 2);
    EXPECT_EQ(m.gt.getNextRect(), cv::Rect());
    EXPECT_EQ(m.gt.getCorners(), std::vector<cv::Point2f>(4, cv::Point2f(0, 0)));
}

TEST(GTManager, UnknownFormatReadsNothing) {
    ScratchDir dir;
    ManagerOn m(dir, "1,2,3,4\n5,6,7,8\n", 0);
    m.gt.getNextRect();
    m.gt.setFormat(7);
    // An unknown format consumes no line and leaves the previous box in place, so the switch back
    // to format 0 still finds the second line. The repeated box counts again, which makes three
    // frames with an object out of two lines.
    EXPECT_EQ(m.gt.getNextRect(), cv::Rect(1, 2, 3, 4));
    m.gt.setFormat(0);
    EXPECT_EQ(m.gt.getNextRect(), cv::Rect(5, 6, 7, 8));
    EXPECT_EQ(m.gt.totalFrames, 3);
    EXPECT_EQ(m.gt.framesWithObject, 3);
}

TEST(GTManager, OnlyReferencesAboveFivePixelsAreScored) {
    ScratchDir dir;
    // Areas 5 (1 x 5), 6 (2 x 3) and 0.
    ManagerOn m(dir, "0,0,1,5\n0,0,2,3\n0,0,0,9\n", 0);
    m.gt.getNextRect();
    EXPECT_EQ(m.gt.calcOverlap(cv::Rect(0, 0, 1, 5)), 0.f);
    EXPECT_TRUE(m.gt.overlaps.empty());
    // Two limits apply: an area of 5 already counts as a frame with an object, but only a
    // reference area above 5 enters the overlaps. The third reference, 0 x 9, passes neither.
    EXPECT_EQ(m.gt.framesWithObject, 1);

    m.gt.getNextRect();
    EXPECT_EQ(m.gt.calcOverlap(cv::Rect(0, 0, 2, 3)), 1.f);
    EXPECT_EQ(m.gt.overlaps, std::vector<float>{1.f});
    EXPECT_EQ(m.gt.correctFrames, 1);

    m.gt.getNextRect();
    m.gt.calcOverlap(cv::Rect(0, 0, 2, 3));
    EXPECT_EQ(m.gt.overlaps.size(), 1u);
    EXPECT_EQ(m.gt.framesWithObject, 2);
    EXPECT_EQ(m.gt.totalFrames, 3);
    // Closing writes out the buffered lines before the file is read back.
    m.gt.outputStream.close();
    // Every tracked frame has its line, scored or not.
    EXPECT_EQ(readLines(dir.file("out.txt")),
              (std::vector<std::string>{"0,0,1,5", "0,0,2,3", "0,0,2,3"}));
}

TEST(GTManager, OverlapThreshold) {
    ScratchDir dir;
    // The overlap is intersection over union, and one half is enough to be correct. Shifted by 5,
    // the boxes share 50 pixels of 100 + 100 - 50 = 150. The negative box needs its own handling,
    // because -10 times -10 would pass as an area of 100.
    const struct { cv::Rect box; float overlap; bool correct; } cases[] = {
        {{0, 0, 10, 10}, 1.f, true},
        {{0, 0, 10, 5}, 0.5f, true},    // exactly one half of the union
        {{0, 0, 10, 4}, 0.4f, false},
        {{5, 0, 10, 10}, 50.f / 150.f, false},
        {{20, 20, 5, 5}, 0.f, false},
        {{0, 0, -10, -10}, 0.f, false},  // a box with negative sides covers nothing
    };
    for (const auto& c : cases) {
        ManagerOn m(dir, "0,0,10,10\n", 0);
        m.gt.getNextRect();
        EXPECT_FLOAT_EQ(m.gt.calcOverlap(c.box), c.overlap) << c.box;
        EXPECT_EQ(m.gt.correctFrames, c.correct ? 1 : 0) << c.box;
        // A miss is stored as well, as 0, so that it lowers the mean.
        EXPECT_EQ(m.gt.overlaps.size(), 1u);
    }
}

TEST(GTManager, ResultLines) {
    ScratchDir dir;
    // Here an area of 5 is enough for numbers, unlike in scoring, where the reference must exceed
    // 5. The sides count too: -5 times -5 is 25 but gives NaN. Format 1 adds the size to the
    // origin, 10 + 40 = 50 and 20 + 60 = 80, while format 2 writes origin and size, not a polygon.
    const struct { int format; cv::Rect box; std::string line; } cases[] = {
        {0, {3, 4, 2, 2}, "NaN,NaN,NaN,NaN"},  // area 4
        {0, {3, 4, 1, 5}, "3,4,1,5"},          // area 5
        {0, {3, 4, 0, 50}, "NaN,NaN,NaN,NaN"},
        {0, {3, 4, -5, -5}, "NaN,NaN,NaN,NaN"},
        {2, {-3, 4, 10, 20}, "-3,4,10,20"},
        {1, {10, 20, 40, 60}, "10,20,50,80"},  // corners, as format 1 reads them
    };
    for (const auto& c : cases) {
        ManagerOn m(dir, "", c.format);
        m.gt.writeBoundingBox(c.box);
        m.gt.outputStream.close();
        EXPECT_EQ(readText(dir.file("out.txt")), c.line + "\n") << c.box;
    }
}

TEST(GTManager, FormatOneRoundTrip) {
    ScratchDir dir;
    ManagerOn m(dir, "10,20,50,80\n", 1);
    // Feeding the reference back as the tracked box must reproduce the input line, which fails if
    // reading and writing disagree about the corners.
    m.gt.calcOverlap(m.gt.getNextRect());
    m.gt.outputStream.close();
    EXPECT_EQ(readText(dir.file("out.txt")), "10,20,50,80\n");
}

TEST(GTManager, NoResultPathScoresButWritesNothing) {
    ScratchDir dir;
    ManagerOn m(dir, "0,0,10,10\n", 0, false);
    m.gt.getNextRect();
    EXPECT_FLOAT_EQ(m.gt.calcOverlap(cv::Rect(0, 0, 10, 5)), 0.5f);
    EXPECT_EQ(m.gt.overlaps.size(), 1u);
    EXPECT_FALSE(m.gt.outputStream.is_open());
}

TEST(GTManager, EmptyPathOpensNothing) {
    GTManager gt;
    // An empty path is accepted without an error, unlike a path that cannot be opened. Reads then
    // give empty boxes but still count as frames.
    gt.open("");
    EXPECT_FALSE(gt.gtStream.is_open());
    EXPECT_EQ(gt.getNextRect(), cv::Rect());
    EXPECT_EQ(gt.totalFrames, 1);
}

TEST(GTManager, FilesThatCannotBeOpenedAreFatal) {
    ScratchDir dir;
    // The folder is a case of its own because some platforms let a file stream open a folder and
    // fail only when reading from it.
    const struct { bool output; std::string path, message; } cases[] = {
        {false, dir.file("none.txt"), "[FATAL] Groundtruth could not be opened [" + dir.file("none.txt") + "]."},
        {false, dir.path(), "[FATAL] Groundtruth could not be opened [" + dir.path() + "]."},
        {true, dir.file("no/out.txt"), "[FATAL] Output file could not be opened [" + dir.file("no/out.txt") + "]."},
    };
    for (const auto& c : cases) {
        ConsoleCapture console;
        GTManager gt;
        try {
            c.output ? gt.setOutputFile(c.path) : gt.open(c.path);
            ADD_FAILURE() << "no fatal for " << c.path;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        EXPECT_NE(console.text().find(c.message), std::string::npos);
    }
}

TEST(GTManager, Stats) {
    ScratchDir dir;
    ManagerOn m(dir, "0,0,10,10\n0,0,10,10\n0,0,0,0\n", 0);
    m.gt.getNextRect();
    m.gt.calcOverlap(cv::Rect(0, 0, 10, 10));
    m.gt.getNextRect();
    m.gt.calcOverlap(cv::Rect(0, 0, 10, 4));
    m.gt.getNextRect();
    m.gt.calcOverlap(cv::Rect(0, 0, 10, 10));
    ConsoleCapture console;
    // The mean is (1 + 0.4) / 2 = 0.7. One of the two frames with an object reaches one half, so
    // the recall is 0.5; the third frame has an empty reference and shows up only in the total.
    EXPECT_FLOAT_EQ(m.gt.printStats(), 0.7f);
    EXPECT_EQ(console.text(),
              "\n\n=====\nSTATS\n=====\nMean accuracy: 0.7\nRecall: 0.5\n"
              "Correct Frame: 1, out of: 2 with object, total frames: 3\n");
}

TEST(GTManager, StatsWithoutScoredFramesAreNotANumber) {
    GTManager gt;
    ConsoleCapture console;
    // Both divisions would be by zero: the caller gets NaN, while the text says n/a.
    EXPECT_TRUE(std::isnan(gt.printStats()));
    EXPECT_NE(console.text().find("Mean accuracy: n/a\nRecall: n/a\n"), std::string::npos);
}

TEST(GTManager, StatsOfAGroundTruthWithoutTheObject) {
    // One unparsable line: the frame is counted, but never scored.
    ScratchDir dir;
    ManagerOn m(dir, "garbage\n", 0);
    m.gt.getNextRect();
    m.gt.calcOverlap(cv::Rect(0, 0, 10, 10));
    ConsoleCapture console;
    EXPECT_TRUE(std::isnan(m.gt.printStats()));
    EXPECT_NE(console.text().find("Mean accuracy: n/a\nRecall: n/a\n"
                                  "Correct Frame: 0, out of: 0 with object, total frames: 1\n"),
              std::string::npos);
}

TEST(GTManager, RealSequenceWithAbsentObject) {
    const std::string path = std::string(SHARED_DATA_DIR) + "/tld_car/groundtruth.txt";
    // The data folder is set at build time and may be absent, in which case the test is skipped
    // instead of failing.
    if (!std::ifstream(path).good()) GTEST_SKIP() << "no shared data at " << SHARED_DATA_DIR;
    const std::vector<std::string> lines = readLines(path);
    GTManager gt;
    gt.open(path);
    gt.setFormat(2);
    int absent = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const cv::Rect box = gt.getNextRect();
        // Absence is read from the raw text, independently of the manager, so a single slip in
        // step makes the two disagree.
        const bool nan = lines[i].find("NaN") != std::string::npos;
        absent += nan;
        // Every line stays in step with its frame, also after the absent ones.
        EXPECT_EQ(box.area() == 0, nan) << "line " << i + 1 << ": " << lines[i];
    }
    // Guards against data without absent frames, with which the loop would pass without testing
    // them.
    EXPECT_GT(absent, 0);
    EXPECT_EQ(gt.totalFrames, int(lines.size()));
    EXPECT_EQ(gt.framesWithObject, int(lines.size()) - absent);
    EXPECT_EQ(gt.getNextRect(), cv::Rect());  // exhausted
}
