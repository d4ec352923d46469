#include "Tracker.h"

#include <opencv2/imgproc.hpp>

#include "Display.h"

Tracker::~Tracker() { display::destroyAllWindows(); }

void Tracker::prepare() {
    frameCount += 1;
    if (frame.channels() > 1) {
        if (frame.channels() == 4) cv::cvtColor(frame, frame, cv::COLOR_BGRA2BGR);
        cv::cvtColor(frame, frameGray, cv::COLOR_BGR2GRAY);
    } else {
        frame.copyTo(frameGray);
        cv::cvtColor(frame, frame, cv::COLOR_GRAY2BGR);
    }
}
