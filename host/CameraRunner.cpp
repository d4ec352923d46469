#include "CameraRunner.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "Console.h"
#include "FramePacer.h"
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
const char* const kTrackerWindow = "Tracker";
const cv::Scalar kRed(0, 0, 255);
// The live run's windows show the frame pixel for pixel, without a tool or
// status bar, so that a box is dragged on the frame's own pixels.
constexpr int kFrameSizedWindow = cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL;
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

// Tracks webcamFrame and shows it with the box and the trail.
void trackAndShow(Tracker& tracker, CircularBuffer<cv::Point2f>& trail) {
    tracker.frame = webcamFrame;
    tracker.track();
    drawTrail(tracker.frame, trail);
    tracker.showFrame();
    trail.append(rectCenter(tracker.currentBB));
}

// Key code of a wait, low byte only; -1 for none.
int waitForKey(int delayMs) {
    const int key = display::waitKey(delayMs);
    return key < 0 ? -1 : key & 0xFF;
}

// The operator's drag as a box: its corners in either order, clipped to the frame.
cv::Rect selectedBox(const cv::Rect& drawn, const cv::Size& frame) {
    return cv::Rect(drawn.tl(), drawn.br()) & cv::Rect(cv::Point(), frame);
}

void resetSelection() {
    drag = 0;
    webcamPoint1 = webcamPoint2 = cv::Point();
    userRect = cv::Rect();
}

// True (with a note) when the operator closed `window`: with no window left
// to press Escape in, the run ends as if Escape had been pressed.
bool closedByOperator(const char* window) {
    if (!display::windowClosed(window)) return false;
    std::cout << "The \"" << window << "\" window was closed: the run ends" << std::endl;
    return true;
}

// Appends the tracker's box to the box output; losing one is an error.
void writeBox(const cv::Rect& box, const LiveRunOptions& options, int frame) {
    errno = 0;
    *options.boxes << box.x << "," << box.y << "," << box.width << "," << box.height << std::endl;
    if (*options.boxes) return;
    throw std::runtime_error("cannot write the box of frame " + std::to_string(frame) + " to " +
                             options.boxesName + (errno ? std::string(": ") + std::strerror(errno) : ""));
}

// The next frame into a fresh webcamFrame (the tracker shares the previous
// frame's pixels, which a camera may otherwise refill in place). False at the
// end of a file; a camera that stops is an error, and so is a damaged frame
// (the source throws).
bool readFrame(FrameSource& source, const LiveRunOptions& options) {
    webcamFrame.release();
    source.read(webcamFrame);
    if (!webcamFrame.empty()) return true;
    if (source.isLive())
        throw std::runtime_error(options.sourceName + " stopped delivering frames");
    return false;
}

// Lets the operator drag the object's box over the shown frame and confirm
// it with a key. False when Escape ends the run first.
bool selectObject(FrameSource& source, const LiveRunOptions& options, cv::Rect& box) {
    display::namedWindow(kSelectionWindow, kFrameSizedWindow);
    display::setMouseCallback(kSelectionWindow, mouseHandler, nullptr);
    resetSelection();
    std::cout << "Drag a box around the object in \"" << kSelectionWindow
              << "\", then press a key (Escape quits)" << std::endl;
    bool shown = false;
    for (;;) {
        if (!shown) showImage(webcamFrame, kSelectionWindow);
        shown = true;
        // A file, and a camera from the button press on, hold the frame: the
        // wait has no time limit and the drag is finished inside it.
        const bool hold = !source.isLive() || drag == 1 || userRect != cv::Rect();
        const int key = waitForKey(hold ? 0 : 1);
        if (key == 27 || closedByOperator(kSelectionWindow)) return false;
        if (!hold) {
            if (key == 'p') sp();
            // A press inside this wait holds the frame it was made on.
            if (drag == 0 && userRect == cv::Rect()) {
                if (!readFrame(source, options)) return false;
                shown = false;
            }
            continue;
        }
        // No key from an unbounded wait: Shift alone was pressed.
        if (key < 0) {
            shown = false;
            continue;
        }
        if (drag == 0) {
            box = selectedBox(userRect, webcamFrame.size());
            if (rectSizeCheck(box, options.minSide)) return true;
            std::cout << "No box selected: drag a box of at least " << options.minSide << "x"
                      << options.minSide << " pixels around the object, then press a key"
                      << std::endl;
            resetSelection();
            shown = false;
        } else {
            std::cout << "Release the mouse button to finish the box, then press a key"
                      << std::endl;
        }
    }
}

// Keeps the last frame of a file on screen until a key (Shift alone is none)
// or the window's close.
void holdLastFrame() {
    std::cout << "End of the video: press a key in \"" << kTrackerWindow << "\" to quit"
              << std::endl;
    while (waitForKey(0) < 0)
        if (closedByOperator(kTrackerWindow)) return;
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
            trackAndShow(*tracker, trail);
        } else {
            showImage(webcamFrame, kSelectionWindow);
        }
        keyboardManagerStandard(1);
    }
}

void runWebcam(cv::Ptr<Tracker> tracker, FrameSource& source, const LiveRunOptions& options) {
    CV_Assert(tracker && tracker->frameCount == 0 && options.minSide > 0);
    if (!source.isOpened()) throw std::runtime_error("cannot open " + options.sourceName);
    webcamFrame.release();
    source.read(webcamFrame);
    if (webcamFrame.empty()) throw std::runtime_error(options.sourceName + " delivered no frame");

    cv::Rect box;
    if (options.box) {
        box = *options.box;
        if (!rectSizeCheck(selectedBox(box, webcamFrame.size()), options.minSide)) {
            std::ostringstream text;
            text << "box " << box.x << "," << box.y << "," << box.width << "," << box.height
                 << " keeps less than " << options.minSide << "x" << options.minSide
                 << " pixels inside the " << webcamFrame.cols << "x" << webcamFrame.rows
                 << " frames of " << options.sourceName;
            throw std::runtime_error(text.str());
        }
    } else {
        if (!selectObject(source, options, box)) return;
        // The selection window is the only window before the first track().
        display::destroyAllWindows();
    }

    tracker->firstBB = box;
    tracker->firstCorners = options.box ? options.corners : std::vector<cv::Point2f>();
    // Made before showFrame() would make it resizable.
    display::namedWindow(kTrackerWindow, kFrameSizedWindow);
    CircularBuffer<cv::Point2f> trail(kTrailCapacity);
    FramePacer pacer(source.isLive() ? 0 : options.framesPerSecond);
    pacer.start();
    do {
        trackAndShow(*tracker, trail);
        if (options.boxes) writeBox(tracker->currentBB, options, tracker->frameCount);
        const int key = waitForKey(pacer.remainingMs());
        if (key == 27 || closedByOperator(kTrackerWindow)) return;
        if (key == 'p') sp();
        pacer.next();
    } while (readFrame(source, options));
    if (options.holdAtEnd) holdLastFrame();
}
