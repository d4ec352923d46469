#include "CameraRunner.h"

#include <iostream>

#include <opencv2/imgproc.hpp>

#include "Console.h"
#include "Log.h"
#include "Helper/helper.h"
#include "ui/Display.h"

int drag = 0;
cv::Point webcamPoint1;
cv::Point webcamPoint2;
cv::Rect userRect;
cv::Mat webcamFrame;

namespace {

const char* const kSelectionWindow = "WebcamInit";
const cv::Scalar kRed(0, 0, 255);
constexpr int kTrailCapacity = 60;
constexpr int kTrailReadings = kTrailCapacity - 5;

void drawTrail(cv::Mat& image, CircularBuffer<cv::Point2f>& trail) {
    cv::Point previous(0, 0);
    for (int i = 0; i < kTrailReadings; ++i) {
        const cv::Point reading(trail.get());
        if (reading != cv::Point(0, 0) && previous != cv::Point(0, 0))
            cv::line(image, previous, reading, kRed, 3, cv::LINE_8);
        previous = reading;
    }
}

}  // namespace

void mouseHandler(int event, int x, int y, int, void*) {
    if (event == cv::EVENT_LBUTTONDOWN && drag == 0) {
        webcamPoint1 = cv::Point(x, y);
        drag = 1;
    }
    if (event == cv::EVENT_MOUSEMOVE && drag == 1) {
        cv::Mat preview = webcamFrame.clone();
        webcamPoint2 = cv::Point(x, y);
        if (!preview.empty()) {
            cv::rectangle(preview, webcamPoint1, webcamPoint2, kRed, 3, cv::LINE_8);
            display::imshow(kSelectionWindow, preview);
        }
    }
    if (event == cv::EVENT_LBUTTONUP && drag == 1) {
        webcamPoint2 = cv::Point(x, y);
        userRect = cv::Rect(webcamPoint1.x, webcamPoint1.y, x - webcamPoint1.x, y - webcamPoint1.y);
        drag = 0;
    }
}

void runWebcam(cv::Ptr<Tracker> tracker) {
    CV_Assert(tracker);
    std::unique_ptr<FrameSource> camera = display::openCamera(0);
    if (!camera || !camera->isOpened()) Log::fatal("Webcam could not be opened");

    display::namedWindow(kSelectionWindow, cv::WINDOW_NORMAL);
    display::setMouseCallback(kSelectionWindow, mouseHandler, nullptr);
    bool started = false;
    CircularBuffer<cv::Point2f> trail(kTrailCapacity);

    for (;;) {
        // A fresh buffer per frame: the tracker shares the previous frame's
        // pixels, and a camera may otherwise refill them in place.
        webcamFrame.release();
        camera->read(webcamFrame);
        if (webcamFrame.empty()) {
            // A camera that stops delivering (unplugged, end of stream) would
            // otherwise hand empty frames to the tracker and the windows.
            Log::warning("Webcam delivered no frame; the camera runner stops");
            return;
        }
        if (drag == 1) {
            std::cout << "Press any key to continue..." << std::endl;
            display::waitKey(0);  // the drag is finished during this wait
            started = true;
        }
        if (started) {
            if (tracker->frameCount == 0) {
                // The selection window is the only window before the first track().
                display::destroyAllWindows();
                tracker->firstBB = userRect;
            }
            tracker->frame = webcamFrame;
            tracker->track();
            drawTrail(tracker->frame, trail);
            tracker->showFrame();
            trail.append(rectCenter(tracker->currentBB));
        } else {
            showImage(webcamFrame, kSelectionWindow);
        }
        keyboardManagerStandard(1);
    }
}
