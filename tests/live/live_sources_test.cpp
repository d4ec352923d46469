// The frame sources live opens: numbered images read as the offline run
// reads them, and video files through highgui.

#include <gtest/gtest.h>

#include <opencv2/videoio.hpp>

#include "OfflineTestSupport.h"
#include "SequenceSource.h"

using namespace offline_test;

// Both readers open the same numbered files, and a maximum norm of 0 means that no pixel differs
// between them.
TEST(LiveSources, ASequenceIsReadInGreyAsTheOfflineRunReadsIt) {
    ScratchDir dir;
    writeFrames(dir.path(), {1, 2, 3});
    SequenceSource source(dir.file("%08d.jpg"));
    ASSERT_TRUE(source.isOpened());
    EXPECT_FALSE(source.isLive());
    VideoCapture2 offline;
    offline.open(dir.file("%08d.jpg"));
    cv::Mat frame, expected;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(source.read(frame));
        offline.read(expected);
        EXPECT_EQ(frame.type(), CV_8UC1);
        EXPECT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0) << "frame " << i;
    }
    // Reading the last frame does not close the source. The end shows only in the next read, which
    // fails and leaves the frame empty instead of holding frame 3.
    EXPECT_TRUE(source.isOpened());
    EXPECT_FALSE(source.read(frame));
    EXPECT_TRUE(frame.empty());
    EXPECT_FALSE(SequenceSource(dir.file("missing/%08d.jpg")).isOpened());
}

TEST(LiveSources, HighguiOpensVideoFilesQuietly) {
    ScratchDir dir;
    // The backend is shared state, so the one in place is kept here and put back on the last line.
    std::shared_ptr<DisplayBackend> previous = display::setBackend(nullptr);
    {
        // The inner scope destroys the writer, which finishes the file before it is opened for
        // reading.
        cv::VideoWriter writer(dir.file("clip.avi"), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                               10, cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 3; ++i) writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(40 * i)));
    }
    std::unique_ptr<FrameSource> video = display::openVideo(dir.file("clip.avi"));
    ASSERT_TRUE(video->isOpened());
    EXPECT_FALSE(video->isLive());
    EXPECT_EQ(video->framesPerSecond(), 10);
    cv::Mat frame;
    int frames = 0;
    while (video->read(frame)) ++frames;
    EXPECT_EQ(frames, 3);

    // A missing file and a directory must both give a source object that is not open, with nothing
    // printed to stderr.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(display::openVideo(dir.file("missing.avi"))->isOpened());
    EXPECT_FALSE(display::openVideo(dir.path())->isOpened());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    display::setBackend(previous);
}
