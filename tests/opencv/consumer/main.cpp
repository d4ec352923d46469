// Follows a textured square moving right with each installed tracker.

#include <iostream>

#include <opencv2/core.hpp>

#include <NalvexTrackers.h>

int main() {
    cv::Mat texture(120, 120, CV_8UC3);
    // A fixed seed gives the same texture on every run.
    cv::theRNG().state = 7;
    cv::randu(texture, 0, 256);
    const cv::Ptr<cv::Tracker> trackers[] = {TrackerFenwix::create(), TrackerNalvexHybrid::create(),
                                             TrackerNalvex::create()};
    int status = 0;
    for (const cv::Ptr<cv::Tracker>& tracker : trackers) {
        cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(90));
        texture.copyTo(frame(cv::Rect(200, 150, 120, 120)));
        tracker->init(frame, cv::Rect(200, 150, 120, 120));
        frame.setTo(cv::Scalar::all(90));
        texture.copyTo(frame(cv::Rect(204, 150, 120, 120)));
        cv::Rect box;
        const bool ok = tracker->update(frame, box);
        std::cout << "update: " << ok << " " << box << std::endl;
        // The box must cover at least 7200 of the square's 14400 pixels, so one of the right size
        // passes up to 60 pixels off sideways. One failure sets the status for good, but the
        // remaining trackers still run.
        if (!ok || (box & cv::Rect(204, 150, 120, 120)).area() < 120 * 120 / 2) status = 1;
    }
    return status;
}
