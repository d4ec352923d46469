/*
 * Checks how numbered image sequences are read, and how output paths and appended text are held.
 * The sequence tests write frames into a scratch folder, open it with a printf-style pattern and
 * look at the images and at frameIndex, the state that open leaves alone and read moves on.
 * Missing frames and bad patterns show up as empty images, so a reader has to test the image
 * itself.
 */
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "OfflineTestSupport.h"
#include "host/Files.h"
#include "host/VideoCapture2.h"
#include "host/VideoMaker.h"

using namespace offline_test;

namespace {

// Reads `reads` frames and returns the index each came from (-1: empty image).
std::vector<int> readIndices(VideoCapture2& capture, int reads) {
    std::vector<int> indices;
    for (int i = 0; i < reads; ++i) {
        cv::Mat image;
        // read returns true even when it has no image, so the end of a sequence shows only in an
        // empty image.
        EXPECT_TRUE(capture.read(image));
        // Undoes a grey level of 20 + 10 * index; the + 5 rounds, so JPEG loss of a few levels
        // does no harm: 43 gives 28 / 10 = 2.
        indices.push_back(image.empty() ? -1 : (image.at<uchar>(0, 0) - 20 + 5) / 10);
    }
    return indices;
}

}  // namespace

TEST(VideoCapture2, StartsAtZeroOrOneAndEndsAtTheFirstGap) {
    // nextIndex counts failed attempts too. With files 1 to 3, the first read tries 0 and then 1,
    // the next two take 2 and 3, and the fourth fails on 4, which leaves 5.
    const struct { std::vector<int> files; int reads; std::vector<int> expected; int nextIndex; } cases[] = {
        {{0, 1}, 3, {0, 1, -1}, 3},
        {{1, 2, 3}, 4, {1, 2, 3, -1}, 5},   // silent retry at index 1
        {{2, 3}, 2, {-1, 2}, 3},             // neither 0 nor 1: the next read tries 2
        {{1, 2, 4, 5}, 3, {1, 2, -1}, 4},    // a gap ends the sequence
        {{}, 1, {-1}, 2},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        writeFrames(dir.path(), c.files);
        VideoCapture2 capture;
        capture.open(dir.file("%08d.jpg"));
        EXPECT_EQ(capture.frameIndex, 0);
        EXPECT_EQ(readIndices(capture, c.reads), c.expected);
        EXPECT_EQ(capture.frameIndex, c.nextIndex);
    }
}

TEST(VideoCapture2, FramesAreGrey) {
    ScratchDir dir;
    cv::Mat colour(6, 8, CV_8UC3, cv::Scalar(10, 200, 90));
    cv::imwrite(dir.file("00000000.png"), colour);
    VideoCapture2 capture;
    capture.open(dir.file("%08d.png"));
    cv::Mat image;
    capture.read(image);
    EXPECT_EQ(image.type(), CV_8UC1);
    // cv::Mat takes rows first and cv::Size takes width first, so the 6 by 8 image has size (8,
    // 6).
    EXPECT_EQ(image.size(), cv::Size(8, 6));
}

TEST(VideoCapture2, OpenKeepsTheIndex) {
    VideoCapture2 capture;
    capture.frameIndex = 7;
    capture.open("x/%d.jpg");
    EXPECT_EQ(capture.frameIndex, 7);
    EXPECT_EQ(capture.pattern, "x/%d.jpg");
}

TEST(VideoCapture2, MissingFramesAreSilent) {
    ScratchDir dir;
    VideoCapture2 capture;
    capture.open(dir.file("%08d.jpg"));
    testing::internal::CaptureStderr();
    cv::Mat image;
    capture.read(image);
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(VideoCapture2, PatternsNeedOneIntegerConversion) {
    // "%%" is a literal percent sign and does not count as a conversion. "%*d" is refused, as it
    // would take a second argument for its width, and "%08ld", as it expects a long.
    const struct { std::string pattern; bool valid; } cases[] = {
        {"seq/%08d.jpg", true}, {"%d", true}, {"100%%/%-5i.png", true}, {"%+ 03.2d", true},
        {"seq/frame.jpg", false}, {"%s.jpg", false}, {"%d%d", false}, {"%n", false},
        {"%08ld", false}, {"%*d", false}, {"50%", false}, {"%", false},
    };
    for (const auto& c : cases) EXPECT_EQ(validFramePattern(c.pattern), c.valid) << c.pattern;
    EXPECT_EQ(escapeFramePattern("a%b%%c"), "a%%b%%%%c");
}

TEST(VideoCapture2, BadPatternYieldsNoFramesWithOneWarning) {
    ScratchDir dir;
    writeFrames(dir.path(), {0, 1});
    VideoCapture2 capture;
    ConsoleCapture console;
    capture.open(dir.file("%s%08d.jpg"));
    // Looked for before the first read, so the warning has to come from open.
    EXPECT_NE(console.text().find("[WARNING] Image pattern needs exactly one integer conversion"),
              std::string::npos);
    EXPECT_EQ(readIndices(capture, 2), (std::vector<int>{-1, -1}));
}

TEST(VideoMaker, HoldsItsPath) {
    VideoMaker maker("./");
    EXPECT_EQ(maker.writePath, "./");
    EXPECT_FALSE(maker.writer.isOpened());
    maker.setWritePath("out/");
    EXPECT_EQ(maker.writePath, "out/");
}

TEST(Files, AppendAndExists) {
    ScratchDir dir;
    const std::string path = dir.file("results.txt");
    EXPECT_FALSE(fileExists(path));
    fileAppend(path, "A");
    fileAppend(path, "B");
    EXPECT_EQ(readText(path), "AB");
    EXPECT_TRUE(fileExists(path));
    EXPECT_FALSE(fileExists(dir.path()));  // a folder is not a readable file

    fileAppend(dir.file("no/such/folder.txt"), "lost");  // silently nothing
    EXPECT_FALSE(fileExists(dir.file("no/such/folder.txt")));
}
