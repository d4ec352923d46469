// The working frame is made lazily, region by region, unless the frame takes
// drawings: a tracker that draws (and so enlarges every frame whole) and one
// that does not must answer and learn alike, frame after frame, through
// frames that shrink and grow, a loss and its template search, one- and
// three-channel frames. Built into both test programs, as both loops share it.

#include <vector>

#include <gtest/gtest.h>

#include "NalvexTestSupport.h"

using namespace nalvextest;

namespace {

// A textured 30x30 object (enlarged by 2) drifting over a textured
// background; frame sizes change along the sequence and the object is
// hidden for a few frames after frame 100.
std::vector<cv::Mat> drifting(int frames) {
    cv::RNG rng(7);
    const cv::Mat object = texturedObject({30, 30}, rng);
    const cv::Mat background = texturedBackground({260, 200}, rng);
    std::vector<cv::Mat> sequence;
    for (int i = 0; i < frames; ++i) {
        const cv::Size size = i < 40 ? cv::Size(200, 150)
                              : i < 70 ? cv::Size(150, 110)
                              : i < 90 ? cv::Size(260, 200)
                                       : cv::Size(210, 160);
        cv::Mat frame = background(cv::Rect(cv::Point(), size)).clone();
        const cv::Point at(60 + (i % 30), 50 + (i % 20) / 2);
        const bool hidden = i >= 103 && i < 107;
        if (!hidden) object.copyTo(frame(cv::Rect(at, object.size())));
        if (i % 17 == 5) cv::cvtColor(frame, frame, cv::COLOR_BGR2GRAY);
        sequence.push_back(frame);
    }
    return sequence;
}

}  // namespace

TEST(NalvexLazyFrame, AnswersAndLearnsAsTheWholeFrame) {
    const std::vector<cv::Mat> frames = drifting(125);
    Nalvex lazy, whole;
    for (Nalvex* t : {&lazy, &whole}) {
        t->debug = false;
        t->firstBB = cv::Rect(60, 50, 30, 30);
    }
    whole.drawKPNegativeDiscarded = true;  // draws on the frame: enlarged whole
    ConsoleCapture console;
    int recovered = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        for (Nalvex* t : {&lazy, &whole}) {
            t->frame = frames[i].clone();
            t->track();
        }
        ASSERT_EQ(lazy.frameScale, 2);
        ASSERT_EQ(lazy.currentBB, whole.currentBB) << "frame " << i + 1;
        ASSERT_EQ(lazy.objectFound, whole.objectFound) << "frame " << i + 1;
        ASSERT_EQ(lazy.objectBB, whole.objectBB) << "frame " << i + 1;
        ASSERT_EQ(lazy.trainingPool.size(), whole.trainingPool.size()) << "frame " << i + 1;
        ASSERT_EQ(lazy.totalKeypoints, whole.totalKeypoints) << "frame " << i + 1;
        EXPECT_EQ(lazy.frame.size(), frames[i].size());
        EXPECT_EQ(lazy.frame.type(), CV_8UC3);
        if (i + 1 > 100 && lazy.objectFound && lazy.consecutiveDetections == 0) ++recovered;
    }
    for (size_t s = 0; s < lazy.trainingPool.size(); ++s) {
        const MultiImage &a = lazy.trainingPool[s], &b = whole.trainingPool[s];
        EXPECT_EQ(cv::norm(a.image, b.image, cv::NORM_INF), 0) << "sample " << s;
        for (size_t e = 0; e < a.descriptors.size(); ++e)
            EXPECT_EQ(cv::norm(a.descriptors[e], b.descriptors[e], cv::NORM_INF), 0)
                << "sample " << s << ", engine " << e;
    }
    EXPECT_FALSE(lazy.useFenwix) << "the sequence is tracked by keypoints";
    EXPECT_GT(lazy.negativeSampleCount, 1) << "the sequence learns negatives";
    EXPECT_GT(recovered, 0) << "the sequence searches a lost object by its template";
}
