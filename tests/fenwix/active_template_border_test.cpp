// A first box that reaches out of the image, in a process of its own (the
// matching step keeps its state in function statics).

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "fenwix/ActiveTemplateMatching.h"
#include "frames.h"
#include "ui/RecordingDisplay.h"

TEST(ActiveTemplateMatching, FirstBoxPartlyOutsideKeepsItsPixelsInside) {
    ScopedRecordingDisplay display;
    cv::Mat frame;
    cv::cvtColor(noiseFrame(cv::Size(320, 240), 3), frame, cv::COLOR_GRAY2BGR);
    const cv::Rect box(300, 200, 40, 30);
    cv::Mat image = frame.clone();
    EXPECT_EQ(ActiveTemplateMatching(image, box), box);

    // The template is the 20x30 part inside the image, found where it was.
    image = frame.clone();
    EXPECT_EQ(ActiveTemplateMatching(image, box), box);
    ASSERT_EQ(display->shownIn("Current Template").size(), 1u);
    const cv::Mat shown = display->shownIn("Current Template")[0];
    EXPECT_EQ(shown.size(), cv::Size(20, 30));
    EXPECT_EQ(cv::norm(shown, frame(cv::Rect(300, 200, 20, 30)), cv::NORM_INF), 0);
}
