// ActiveTemplateMatching keeps its state in function statics for the whole
// process, so its whole story is told by one test in a program of its own.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "fenwix/ActiveTemplateMatching.h"
#include "frames.h"
#include "ui/RecordingDisplay.h"

namespace {

cv::Mat colourNoise(int seed) {
    cv::Mat colour;
    cv::cvtColor(noiseFrame(cv::Size(320, 240), seed), colour, cv::COLOR_GRAY2BGR);
    return colour;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace

TEST(ActiveTemplateMatching, FollowsRefreshesEverySixthCallAndKeepsPlaceWhenCramped) {
    ScopedRecordingDisplay display;
    const cv::Rect box(100, 80, 40, 30);
    cv::Mat frame = colourNoise(1);
    const cv::Mat firstTemplate = frame(box).clone();

    // Call 1: the box itself, nothing drawn or shown.
    cv::Mat image = frame.clone();
    EXPECT_EQ(ActiveTemplateMatching(image, box), box);
    EXPECT_TRUE(same(image, frame));
    EXPECT_TRUE(display->shown.empty());

    // Call 2, the object still: the same box; the search region is the box
    // grown by 40 (60, 40, 120, 110) drawn in red, the match in green.
    image = frame.clone();
    EXPECT_EQ(ActiveTemplateMatching(image, box), box);
    EXPECT_EQ(image.at<cv::Vec3b>(40, 60), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(image.at<cv::Vec3b>(150, 180), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(image.at<cv::Vec3b>(80, 100), cv::Vec3b(0, 255, 0));
    ASSERT_EQ(display->shownIn("Current Template").size(), 1u);
    EXPECT_TRUE(same(display->shownIn("Current Template")[0], firstTemplate));

    // Calls 3 to 11 follow the content moving right by 2 per call; only the
    // template shown from call 7 on (refreshed by call 6) differs.
    cv::Point at = box.tl();
    cv::Mat refreshedTemplate;
    for (int call = 3; call <= 11; ++call) {
        frame = colourNoise(call);
        at += cv::Point(2, 0);
        firstTemplate.copyTo(frame(cv::Rect(at, box.size())));
        if (call == 6) {
            // A mark inside the object that only the refreshed template has.
            frame(cv::Rect(at, cv::Size(3, 3))).setTo(cv::Scalar(0, 0, 0));
            refreshedTemplate = frame(cv::Rect(at, box.size())).clone();
        }
        image = frame.clone();
        EXPECT_EQ(ActiveTemplateMatching(image, box), cv::Rect(at, box.size())) << "call " << call;
        const cv::Mat shown = display->shownIn("Current Template").back();
        EXPECT_TRUE(same(shown, call <= 6 ? firstTemplate : refreshedTemplate)) << "call " << call;
    }

    // Call 12, the object still: an answer box so wide that, at the match,
    // it would leave the search region (118 + 40 - 40 + 90 > 120) leaves the
    // template as it is.
    frame = colourNoise(12);
    refreshedTemplate.copyTo(frame(cv::Rect(at, box.size())));
    image = frame.clone();
    const cv::Rect wide(0, 0, 90, box.height);
    EXPECT_EQ(ActiveTemplateMatching(image, wide), cv::Rect(at, wide.size()));
    image = frame.clone();
    EXPECT_EQ(ActiveTemplateMatching(image, box), cv::Rect(at, box.size()));
    EXPECT_TRUE(same(display->shownIn("Current Template").back(), refreshedTemplate));

    // A search region smaller than the template (here a frame smaller than
    // it): no matching, the answer keeps the last position with the asked size.
    const cv::Point last = at;
    cv::Mat small = colourNoise(14)(cv::Rect(0, 0, 30, 20)).clone();
    EXPECT_EQ(ActiveTemplateMatching(small, box), cv::Rect(last, box.size()));
    cv::Mat empty;
    EXPECT_EQ(ActiveTemplateMatching(empty, box), cv::Rect(last, box.size()));

    // And it picks up again on a full frame.
    frame = colourNoise(16);
    refreshedTemplate.copyTo(frame(cv::Rect(last - cv::Point(5, 0), box.size())));
    image = frame.clone();
    EXPECT_EQ(ActiveTemplateMatching(image, box), cv::Rect(last - cv::Point(5, 0), box.size()));
}
