/*
 * Runs runWebcam and mouseHandler without a camera or a window: frames and keys are queued on a
 * recording display, and mouse events are fired from inside chosen key waits. CameraRun installs
 * that display and clears the global selection variables, which the runner and the mouse handler
 * share and which would otherwise carry over from test to test. The tests that call runWebcam let
 * it use up the queued frames, then check the boxes the tracker received, the images shown per
 * window and the length of the key waits.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "OfflineTestSupport.h"
#include "host/CameraRunner.h"
#include "ui/RecordingDisplay.h"

using namespace offline_test;

namespace {

// A recording display that runs a scripted action inside the n-th key wait,
// where highgui would deliver the mouse events.
class ScriptedDisplay : public RecordingDisplay {
public:
    int waitKey(int delayMs) override {
        // keyWaits holds the waits already finished, because the base call records this one only
        // afterwards; action 0 therefore runs in the first wait. The action comes before the
        // return, so the caller sees its effect on the selection as soon as waitKey ends.
        const auto action = actions.find(int(keyWaits.size()));
        if (action != actions.end()) action->second();
        return RecordingDisplay::waitKey(delayMs);
    }
    std::map<int, std::function<void()>> actions;
};

// Installs a ScriptedDisplay playing `frames` grey-100 camera frames and
// resets the runner's process-wide selection state.
struct CameraRun {
    explicit CameraRun(int frames) : display(std::make_shared<ScriptedDisplay>()) {
        for (int i = 0; i < frames; ++i)
            display->cameraFrames.push_back(cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(100)));
        // setBackend hands back the backend it replaces; the destructor reinstalls it, so later
        // tests do not draw on this display.
        previous = display::setBackend(display);
        drag = 0;
        webcamPoint1 = webcamPoint2 = cv::Point();
        userRect = cv::Rect();
        webcamFrame.release();
    }
    ~CameraRun() { display::setBackend(previous); }

    // Left press at `from` during wait `pressWait`; move and release at `to`
    // during the following wait (the runner's wait for a key).
    void dragDuring(int pressWait, cv::Point from, cv::Point to) {
        // The coordinates are captured by value because the action runs long after dragDuring has
        // returned. The display is reached through this, so the CameraRun must still exist when
        // the wait happens.
        display->actions[pressWait] = [=] {
            display->fireMouse("WebcamInit", cv::EVENT_LBUTTONDOWN, from.x, from.y);
        };
        // The move goes to the midpoint, (130, 140) for a drag from (100, 80) to (160, 200), so a
        // box that ends at the target can only come from the release.
        display->actions[pressWait + 1] = [=] {
            display->fireMouse("WebcamInit", cv::EVENT_MOUSEMOVE, (from.x + to.x) / 2,
                               (from.y + to.y) / 2);
            display->fireMouse("WebcamInit", cv::EVENT_LBUTTONUP, to.x, to.y);
        };
    }

    std::shared_ptr<ScriptedDisplay> display;
    std::shared_ptr<DisplayBackend> previous;
};

// Counts exact pure red in BGR order on a CV_8UC3 image. The grey and black frames used here
// contain none, so a count above zero means that something was drawn.
int redPixels(const cv::Mat& image) {
    int count = 0;
    for (auto it = image.begin<cv::Vec3b>(); it != image.end<cv::Vec3b>(); ++it)
        count += *it == cv::Vec3b(0, 0, 255);
    return count;
}

}  // namespace

TEST(CameraRunner, DragSelectsTheFirstBox) {
    const struct { cv::Point from, to; cv::Rect box; } cases[] = {
        {{100, 80}, {160, 200}, {100, 80, 60, 120}},
        {{160, 200}, {100, 80}, {160, 200, -60, -120}},  // passed on unnormalised
    };
    for (const auto& c : cases) {
        CameraRun run(4);
        run.dragDuring(0, c.from, c.to);
        // The keys line up with the waits: -1 answers the poll in which the press is fired, the
        // space answers the unbounded wait in which the button is released.
        run.display->keys = {-1, ' '};  // the key that confirms the selection
        cv::Ptr<RecordingTracker> tracker = cv::makePtr<RecordingTracker>();
        ConsoleCapture console;
        runWebcam(tracker);
        EXPECT_EQ(userRect, c.box);
        EXPECT_EQ(webcamPoint1, c.from);
        EXPECT_EQ(webcamPoint2, c.to);
        EXPECT_EQ(drag, 0);
        // The first of the four frames is spent on the selection. A new tracker per case keeps
        // this count and firstBoxes from adding up over the cases.
        ASSERT_EQ(tracker->frameCount, 3);  // frames 2 to 4
        EXPECT_EQ(tracker->firstBoxes.front(), c.box);
        EXPECT_NE(console.text().find("Press any key to continue...\n"), std::string::npos);
        // The wait for a key is unbounded; the per-frame polls take 1 ms.
        EXPECT_EQ(run.display->keyWaits, (std::vector<int>{1, 0, 1, 1, 1}));
        EXPECT_EQ(run.display->shownIn("Tracker").size(), 3u);
    }
}

TEST(CameraRunner, FramesAreOnlyShownBeforeThePress) {
    CameraRun run(5);
    cv::Ptr<RecordingTracker> tracker = cv::makePtr<RecordingTracker>();
    // 99 is an impossible count, so the later check for 0 also fails if the action never ran.
    size_t trackedBeforePress = 99, shownBeforePress = 0;
    // By the third wait frames 1 to 3 have been shown. The press then ends the plain display, the
    // release follows in the fourth wait, and frames 4 and 5 are left for tracking.
    run.display->actions[2] = [&] {
        trackedBeforePress = tracker->shades.size();
        shownBeforePress = run.display->shownIn("WebcamInit").size();
        run.display->fireMouse("WebcamInit", cv::EVENT_LBUTTONDOWN, 10, 20);
    };
    run.display->actions[3] = [&] {
        run.display->fireMouse("WebcamInit", cv::EVENT_LBUTTONUP, 50, 60);
        // The resizable selection window is still open while the runner waits.
        ASSERT_EQ(run.display->windows.count("WebcamInit"), 1u);
        EXPECT_EQ(run.display->windows.at("WebcamInit"), cv::WINDOW_NORMAL);
    };
    run.display->keys = {-1, -1, -1, ' '};
    ConsoleCapture console;
    runWebcam(tracker);
    EXPECT_EQ(trackedBeforePress, 0u);
    EXPECT_EQ(shownBeforePress, 3u);
    EXPECT_EQ(run.display->windows.count("WebcamInit"), 0u);  // destroyed before tracking
    EXPECT_EQ(tracker->frameCount, 2);
    EXPECT_EQ(tracker->firstBoxes.front(), cv::Rect(10, 20, 40, 40));
    EXPECT_EQ(run.display->destroyCalls, 1);
}

TEST(CameraRunner, DragPreviewIsDrawnOnACopy) {
    // One frame for the selection and one to track, so that there is also a tracked image to check
    // for leftovers of the preview.
    CameraRun run(2);
    run.dragDuring(0, {10, 10}, {60, 50});
    run.display->keys = {-1, ' '};
    cv::Ptr<RecordingTracker> tracker = cv::makePtr<RecordingTracker>();
    ConsoleCapture console;
    runWebcam(tracker);
    const std::vector<cv::Mat> selection = run.display->shownIn("WebcamInit");
    ASSERT_EQ(selection.size(), 2u);  // frame 1, then the preview
    EXPECT_EQ(redPixels(selection[0]), 0);
    EXPECT_GT(redPixels(selection[1]), 0);
    EXPECT_EQ(redPixels(run.display->shownIn("Tracker")[0]), 0);
}

TEST(CameraRunner, TrailGrowsOverTheFirstFrames) {
    CameraRun run(10);
    run.dragDuring(0, {100, 80}, {160, 200});
    run.display->keys = {-1, ' '};
    cv::Ptr<RecordingTracker> tracker = cv::makePtr<RecordingTracker>();
    // The box has to move between frames: centres that all fell on one point would give a longer
    // trail no more red pixels to cover.
    tracker->step = cv::Point(3, 1);
    ConsoleCapture console;
    runWebcam(tracker);
    const std::vector<cv::Mat> tracked = run.display->shownIn("Tracker");
    ASSERT_EQ(tracked.size(), 9u);
    // Until six centres are stored, the readings stop before the first two.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(redPixels(tracked[i]), 0) << "tracked frame " << i + 1;
    EXPECT_GT(redPixels(tracked[6]), 0);
    EXPECT_GT(redPixels(tracked[8]), redPixels(tracked[6]));
}

TEST(CameraRunner, KeyBeforeReleaseStartsWithTheSelectionSoFar) {
    CameraRun run(3);
    run.display->actions[0] = [&] {
        run.display->fireMouse("WebcamInit", cv::EVENT_LBUTTONDOWN, 5, 5);
    };
    // Two spaces are needed, because without a release drag stays 1. The three frames give three
    // polls of 1 ms, with an unbounded wait between each two of them.
    run.display->keys = {-1, ' ', -1, ' '};
    cv::Ptr<RecordingTracker> tracker = cv::makePtr<RecordingTracker>();
    ConsoleCapture console;
    runWebcam(tracker);
    // userRect is set on release, so the tracker starts with the empty box that the setup left
    // there.
    EXPECT_EQ(tracker->firstBoxes.front(), cv::Rect());
    EXPECT_EQ(drag, 1);
    // Every following frame asks for a key again.
    EXPECT_EQ(run.display->keyWaits, (std::vector<int>{1, 0, 1, 0, 1}));
}

TEST(CameraRunner, NoCameraIsFatal) {
    CameraRun run(1);
    // A frame is queued all the same, so the error comes from the failed opening and not from a
    // lack of frames.
    run.display->cameraOpens = false;
    ConsoleCapture console;
    try {
        runWebcam(cv::makePtr<RecordingTracker>());
        ADD_FAILURE() << "no fatal";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "[FATAL] Webcam could not be opened");
    }
    EXPECT_EQ(run.display->cameraDevices, std::vector<int>{0});
}

TEST(CameraRunner, MouseHandlerOrderOfCases) {
    CameraRun run(0);
    // The handler is called directly here, without the runner that would supply a frame, and the
    // setup has released webcamFrame; the preview needs an image to draw on.
    webcamFrame = cv::Mat(20, 20, CV_8UC3, cv::Scalar::all(0));
    mouseHandler(cv::EVENT_MOUSEMOVE, 3, 3, 0, nullptr);  // no drag: nothing happens
    EXPECT_TRUE(run.display->shown.empty());
    mouseHandler(cv::EVENT_LBUTTONUP, 3, 3, 0, nullptr);
    EXPECT_EQ(userRect, cv::Rect());
    mouseHandler(cv::EVENT_LBUTTONDOWN, 2, 4, 0, nullptr);
    mouseHandler(cv::EVENT_LBUTTONDOWN, 9, 9, 0, nullptr);  // a second press changes nothing
    EXPECT_EQ(webcamPoint1, cv::Point(2, 4));
    mouseHandler(cv::EVENT_MOUSEMOVE, 12, 14, 0, nullptr);
    EXPECT_EQ(webcamPoint2, cv::Point(12, 14));
    EXPECT_EQ(run.display->shownIn("WebcamInit").size(), 1u);
    EXPECT_EQ(redPixels(webcamFrame), 0);
    // The release point decides the box, not the last move: from (2, 4) to (7, 6) gives 5 x 2,
    // although the move had already set webcamPoint2 to (12, 14).
    mouseHandler(cv::EVENT_LBUTTONUP, 7, 6, 0, nullptr);
    EXPECT_EQ(userRect, cv::Rect(2, 4, 5, 2));
    EXPECT_EQ(drag, 0);
}
