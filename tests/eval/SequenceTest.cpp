/*
 * Checks how ground truth and frame images on disk become a Sequence, from a single annotation
 * line through a whole file to a sequence folder and a folder of sequences. The reading functions
 * return a description of the problem, and an empty string means success, so tests of bad input
 * look for a telling part of that text. An absent object is valid input at every level, unlike a
 * malformed line. Most tests build their input in a temporary folder, while the last one reads
 * real benchmark data and is skipped where there is none.
 */
#include <cmath>

#include "Fixtures.h"
#include "eval/sequences/Sequence.h"

namespace fs = std::filesystem;

TEST(ParseAnnotation, ReadsEverySeparatorAndRegionKind)
{
    // Corners is 0 for a rectangle, which keeps no polygon. The extent is largest minus smallest
    // coordinate, with no extra pixel: x from 1 to 5 gives width 4.
    const struct {
        const char* line;
        bool present;
        cv::Rect2d box;
        size_t corners;
    } cases[] = {
        {"10,20,30,40", true, {10, 20, 30, 40}, 0},
        {"10.5, 20.25 ,30,40", true, {10.5, 20.25, 30, 40}, 0},
        {"10\t20\t30\t40", true, {10, 20, 30, 40}, 0},
        {"10 20  30 40\r", true, {10, 20, 30, 40}, 0},
        {"+1,-2,3e1,4", true, {1, -2, 30, 4}, 0},
        // A rotated polygon is compared by its axis-aligned extent.
        {"1,1,5,1,5,4,1,4", true, {1, 1, 4, 3}, 4},
        {"3,0,6,3,3,6,0,3", true, {0, 0, 6, 6}, 4},
        {"0,0,4,0,2,3", true, {0, 0, 4, 3}, 3},
        // The object is absent: NaN lines, empty lines, boxes without area.
        {"NaN,NaN,NaN,NaN", false, {}, 0},
        {"nan,nan,nan,nan,nan,nan,nan,nan", false, {}, 0},
        {"10,20,NaN,40", false, {}, 0},
        {"", false, {}, 0},
        {"  \r", false, {}, 0},
        {"0,0,0,0", false, {}, 0},
        {"5,5,0,10", false, {}, 0},
        {"1,1,1,1,1,1,1,1", false, {}, 0},
    };
    for (const auto& c : cases) {
        Annotation a;
        // Lines without an object must succeed as well: absence is a state of the frame, not an
        // error.
        ASSERT_EQ(parseAnnotation(c.line, a), "") << c.line;
        EXPECT_EQ(a.present, c.present) << c.line;
        // The box is compared only where the object is present, so the test sets no rule for its
        // content otherwise.
        if (c.present) {
            EXPECT_EQ(a.box, c.box) << c.line;
        }
        // An absent object keeps no corners either, even if its line had eight numbers.
        EXPECT_EQ(a.polygon.size(), c.corners) << c.line;
    }
}

TEST(ParseAnnotation, RefusesLinesThatAreNoRegion)
{
    // Four numbers make a rectangle, six or eight a polygon, but 3, 5 and 7 fit neither. Repeated
    // blanks count as one separator, yet a doubled or trailing comma is an error. Infinity and 3e9
    // are refused, although NaN is accepted as absence.
    for (const char* line : {"1,2,3", "1,2,3,4,5", "1,2,3,4,5,6,7", "a,b,c,d", "1,2,3,4x",
                             "1,,2,3", "1,2,3,4,", "1,2,inf,4", "1,2,3e9,4", "1;2;3;4", "+-1,2,3,4"}) {
        Annotation a;
        EXPECT_NE(parseAnnotation(line, a), "") << line;
    }
}

TEST(ReadGroundTruth, NamesTheFileAndLineOfABadLine)
{
    TempFolder tmp;
    // The second line has three numbers. Lines are counted from 1 in the message.
    writeText(tmp / "gt.txt", "1,2,3,4\n1,2,3\n");
    std::vector<Annotation> truth;
    const std::string problem = readGroundTruth(tmp / "gt.txt", truth);
    EXPECT_NE(problem.find("gt.txt, line 2"), std::string::npos) << problem;
}

TEST(ReadGroundTruth, TrailingBlankLinesAreNotFrames)
{
    TempFolder tmp;
    // The blank second line lies between two boxes and keeps its place as a frame. The blank lines
    // at the end are dropped, which leaves three entries.
    writeText(tmp / "gt.txt", "1,2,3,4\n\n5,6,7,8\n\n\n");
    std::vector<Annotation> truth;
    ASSERT_EQ(readGroundTruth(tmp / "gt.txt", truth), "");
    ASSERT_EQ(truth.size(), 3u);
    EXPECT_FALSE(truth[1].present);  // an inner blank line: no annotation for that frame
}

TEST(LoadSequence, ReadsTheVotLayout)
{
    TempFolder tmp;
    std::vector<Box> boxes = staticBoxes(5);
    // Leaves the third frame without a box, so 4 of the 5 frames show the object.
    boxes[2].reset();
    writeSequence(tmp / "seq", boxes, ".jpg");
    Sequence s;
    // The slash at the end must not leave the sequence with an empty name.
    ASSERT_EQ(loadSequence(tmp / "seq/", s), "");
    EXPECT_EQ(s.name, "seq");
    ASSERT_EQ(s.frames.size(), 5u);
    // File names count from 1 while the vector counts from 0.
    EXPECT_EQ(fs::path(s.frames[0]).filename(), "00000001.jpg");
    EXPECT_EQ(fs::path(s.frames[4]).filename(), "00000005.jpg");
    // Absolute paths stay valid for a process with another working directory.
    EXPECT_TRUE(fs::path(s.frames[0]).is_absolute());
    EXPECT_EQ(s.presentFrames(), 4);
    EXPECT_FALSE(s.truth[2].present);
}

TEST(LoadSequence, ReadsTheOtbLayout)
{
    TempFolder tmp;
    // cv::imwrite creates no folders, so the image folder has to exist first.
    fs::create_directories(tmp / "Car/img");
    for (int i = 1; i <= 3; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Car/img/%04d.jpg", i);
        cv::imwrite(tmp / name, cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(0)));
    }
    // Each line uses a different separator, so the separator cannot be settled once for the whole
    // file.
    writeText(tmp / "Car/groundtruth_rect.txt", "1\t2\t3\t4\n1 2 3 4\n1,2,3,4\n");
    Sequence s;
    ASSERT_EQ(loadSequence(tmp / "Car", s), "");
    EXPECT_EQ(s.frames.size(), 3u);
    EXPECT_EQ(fs::path(s.frames[2]).filename(), "0003.jpg");
    for (const Annotation& a : s.truth) EXPECT_EQ(a.box, cv::Rect2d(1, 2, 3, 4));
}

TEST(LoadSequence, ExplainsWhatIsWrong)
{
    TempFolder tmp;
    const struct {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so each one gets its
        // folder as an argument.
        void (*make)(const std::string& dir);
        const char* expected;
    } cases[] = {
        {"empty", [](const std::string& d) { fs::create_directories(d); }, "neither"},
        {"short", [](const std::string& d) {
             writeSequence(d, staticBoxes(4));
             writeText(d + "/groundtruth.txt", "1,2,3,4\n1,2,3,4\n");
         }, "has 2 lines but"},
        {"gap", [](const std::string& d) {
             writeSequence(d, staticBoxes(4));
             fs::remove(d + "/00000003.png");
             // Three lines for the three remaining images make the counts agree, so only the
             // numbering can reveal the gap.
             writeText(d + "/groundtruth.txt", "1,2,3,4\n1,2,3,4\n1,2,3,4\n");
         }, "frame 3 is missing"},
        {"absent", [](const std::string& d) { writeSequence(d, std::vector<Box>(3)); },
         "absent in every frame"},
        {"badline", [](const std::string& d) {
             writeSequence(d, staticBoxes(2));
             writeText(d + "/groundtruth.txt", "1,2,3,4\n1,2\n");
         }, "line 2: 2 numbers"},
        {"noframes", [](const std::string& d) {
             fs::create_directories(d);
             writeText(d + "/groundtruth.txt", "1,2,3,4\n");
         }, "no numbered frame images"},
    };
    for (const auto& c : cases) {
        const std::string dir = tmp / c.name;
        c.make(dir);
        Sequence s;
        const std::string problem = loadSequence(dir, s);
        EXPECT_NE(problem.find(c.expected), std::string::npos) << c.name << ": " << problem;
    }
}

TEST(FindSequences, TakesOneSequenceOrAFolderOfThem)
{
    TempFolder tmp;
    // Written in the order b, a, so finding a first shows that the result is sorted and does not
    // follow creation order.
    writeSequence(tmp / "all/b", staticBoxes(2));
    writeSequence(tmp / "all/a", staticBoxes(2));
    fs::create_directories(tmp / "all/not-a-sequence");
    std::vector<std::string> found;
    ASSERT_EQ(findSequences(tmp / "all", found), "");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(sequenceName(found[0]), "a");
    EXPECT_EQ(sequenceName(found[1]), "b");

    // The vector still holds two folders from the call above. Ending with one shows that old
    // entries are replaced, not added to.
    ASSERT_EQ(findSequences(tmp / "all/b", found), "");
    EXPECT_EQ(found.size(), 1u);
    EXPECT_NE(findSequences(tmp / "all/not-a-sequence", found), "");
    EXPECT_NE(findSequences(tmp / "missing", found), "");
}

TEST(LoadSequence, ReadsTheRealBenchmarkSequences)
{
#ifndef SHARED_DATA_DIR
    GTEST_SKIP() << "no benchmark data configured";
#else
    // The path is fixed when the test is built, so the folder may still be missing on the machine
    // that runs it.
    if (!fs::is_directory(SHARED_DATA_DIR)) GTEST_SKIP() << SHARED_DATA_DIR << " is absent";
    std::vector<std::string> folders;
    ASSERT_EQ(findSequences(SHARED_DATA_DIR, folders), "");
    EXPECT_GE(folders.size(), 9u);
    for (const std::string& folder : folders) {
        Sequence s;
        ASSERT_EQ(loadSequence(folder, s), "") << folder;
        EXPECT_EQ(s.frames.size(), s.truth.size());
        if (s.name == "ball1") {
            EXPECT_EQ(s.frames.size(), 105u);
            EXPECT_EQ(s.truth[0].box, cv::Rect2d(492, 417, 47, 46));  // the polygon's extent
            EXPECT_EQ(s.truth[0].polygon.size(), 4u);
        }
        if (s.name == "tld_car") {
            EXPECT_EQ(s.frames.size() - size_t(s.presentFrames()), 85u);  // its NaN lines
        }
    }
#endif
}
