// The live run on a frame source, headless: scripted mouse events, keys and
// frames through the recording display.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "OfflineTestSupport.h"
#include "fenwix/Fenwix.h"
#include "host/CameraRunner.h"
#include "ui/RecordingDisplay.h"

using namespace offline_test;

namespace {

const cv::Size kFrameSize(320, 240);

// A recording display that runs a scripted action inside the n-th key wait,
// where highgui delivers the mouse events.
class ScriptedDisplay : public RecordingDisplay {
public:
    int waitKey(int delayMs) override {
        const auto action = actions.find(int(keyWaits.size()));
        if (action != actions.end()) action->second();
        return RecordingDisplay::waitKey(delayMs);
    }
    std::map<int, std::function<void()>> actions;
};

// A camera or a video file of `frames` flat frames whose shade tells their
// number (frameShade), a recording tracker, and the run's console and boxes.
struct LiveRun {
    LiveRun(int frames, bool camera) : display(std::make_shared<ScriptedDisplay>()) {
        for (int i = 1; i <= frames; ++i)
            (camera ? display->cameraFrames : display->videoFrames)
                .push_back(cv::Mat(kFrameSize, CV_8UC3, cv::Scalar::all(frameShade(i))));
        previous = display::setBackend(display);
        source = camera ? display::openCamera(0) : display::openVideo("clip.avi");
        options.sourceName = camera ? "camera 0" : "video 'clip.avi'";
        options.boxes = &boxes;
    }
    ~LiveRun() { display::setBackend(previous); }

    // Press at `from`, a move half way and the release at `to`, all inside wait `n`.
    void dragDuring(int n, cv::Point from, cv::Point to) {
        display->actions[n] = [=] {
            display->fireMouse("WebcamInit", cv::EVENT_LBUTTONDOWN, from.x, from.y);
            display->fireMouse("WebcamInit", cv::EVENT_MOUSEMOVE, (from.x + to.x) / 2,
                               (from.y + to.y) / 2);
            display->fireMouse("WebcamInit", cv::EVENT_LBUTTONUP, to.x, to.y);
        };
    }

    // Runs with the console captured (Return answers every pause).
    void run() {
        ConsoleCapture capture;
        runWebcam(tracker, *source, options);
        console = capture.text();
    }

    std::vector<std::string> boxLines() const {
        std::vector<std::string> lines;
        std::istringstream text(boxes.str());
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    std::shared_ptr<ScriptedDisplay> display;
    std::shared_ptr<DisplayBackend> previous;
    std::unique_ptr<FrameSource> source;
    LiveRunOptions options;
    std::ostringstream boxes;
    cv::Ptr<RecordingTracker> tracker = cv::makePtr<RecordingTracker>();
    std::string console;
};

std::vector<int> shades(const std::vector<cv::Mat>& images) {
    std::vector<int> values;
    for (const cv::Mat& image : images) values.push_back(image.at<cv::Vec3b>(0, 0)[0]);
    return values;
}

std::vector<int> shadesOfFrames(int first, int last) {
    std::vector<int> values;
    for (int i = first; i <= last; ++i) values.push_back(frameShade(i));
    return values;
}

}  // namespace

TEST(LiveRun, ADragInAnyDirectionSelectsTheBoxDrawn) {
    const struct { cv::Point from, to; cv::Rect box; } cases[] = {
        {{100, 80}, {160, 200}, {100, 80, 60, 120}},
        {{160, 200}, {100, 80}, {100, 80, 60, 120}},
        {{160, 80}, {100, 200}, {100, 80, 60, 120}},
        {{100, 200}, {160, 80}, {100, 80, 60, 120}},
        {{300, 200}, {400, 300}, {300, 200, 20, 40}},  // past the frame's corner: clipped
        {{-20, 30}, {40, 70}, {0, 30, 40, 40}},
    };
    for (const auto& c : cases) {
        LiveRun run(3, false);
        run.dragDuring(0, c.from, c.to);
        run.display->keys = {' '};
        run.run();
        ASSERT_EQ(run.tracker->frameCount, 3) << c.from << " to " << c.to;
        EXPECT_EQ(run.tracker->firstBoxes.front(), c.box) << c.from << " to " << c.to;
        EXPECT_TRUE(run.tracker->corners.front().empty());
        const std::string line = std::to_string(c.box.x) + "," + std::to_string(c.box.y) + "," +
                                 std::to_string(c.box.width) + "," + std::to_string(c.box.height);
        EXPECT_EQ(run.boxLines(), std::vector<std::string>(3, line));
    }
}

TEST(LiveRun, AClickOrASmallBoxStartsNothingAndSelectionGoesOn) {
    const cv::Rect next(10, 10, 50, 40);  // the drag that follows a refused one
    const struct { cv::Point from, to; cv::Rect first; bool refused; } cases[] = {
        {{50, 50}, {50, 50}, next, true},           // a click
        {{50, 50}, {54, 90}, next, true},           // 4 pixels wide
        {{90, 50}, {50, 54}, next, true},           // 4 pixels high, drawn backwards
        {{316, 100}, {340, 140}, next, true},       // 4 pixels wide inside the frame
        {{50, 50}, {55, 55}, {50, 50, 5, 5}, false},  // the smallest box a tracker can use
    };
    for (const auto& c : cases) {
        LiveRun run(2, false);
        run.dragDuring(0, c.from, c.to);
        if (c.refused) run.dragDuring(1, next.tl(), next.br());
        run.display->keys = {'a', 'a'};
        run.run();
        ASSERT_EQ(run.tracker->frameCount, 2) << c.from << " to " << c.to;
        EXPECT_EQ(run.tracker->firstBoxes.front(), c.first) << c.from << " to " << c.to;
        EXPECT_EQ(run.console.find("No box selected: drag a box of at least 5x5 pixels") !=
                      std::string::npos,
                  c.refused);
        // A refused selection shows the frame again without the box drawn on it:
        // the frame, the drag's preview, the frame again, the next drag's preview.
        if (c.refused) {
            const std::vector<cv::Mat> shown = run.display->shownIn("WebcamInit");
            ASSERT_EQ(shown.size(), 4u);
            EXPECT_GT(cv::norm(shown[1], shown[0], cv::NORM_INF), 0);
            EXPECT_EQ(cv::norm(shown[2], shown[0], cv::NORM_INF), 0);
        }
    }
}

TEST(LiveRun, AKeyBeforeTheReleaseWaitsForTheRelease) {
    LiveRun run(2, false);
    run.display->actions[0] = [&] {
        run.display->fireMouse("WebcamInit", cv::EVENT_LBUTTONDOWN, 20, 30);
        run.display->fireMouse("WebcamInit", cv::EVENT_MOUSEMOVE, 50, 60);
    };
    run.display->actions[1] = [&] {
        run.display->fireMouse("WebcamInit", cv::EVENT_LBUTTONUP, 70, 90);
    };
    run.display->keys = {'a', 'a'};
    run.run();
    EXPECT_NE(run.console.find("Release the mouse button"), std::string::npos);
    ASSERT_EQ(run.tracker->frameCount, 2);
    EXPECT_EQ(run.tracker->firstBoxes.front(), cv::Rect(20, 30, 50, 60));
}

TEST(LiveRun, AVideoStaysOnItsFirstFrameUntilTrackingStarts) {
    LiveRun run(4, false);
    run.dragDuring(2, {10, 10}, {60, 50});
    run.display->keys = {-1, -1, 'a'};  // two waits end without a key (Shift alone)
    run.run();
    EXPECT_EQ(run.display->keyWaits, (std::vector<int>{0, 0, 0, 1, 1, 1, 1}));
    for (int shade : shades(run.display->shownIn("WebcamInit"))) EXPECT_EQ(shade, frameShade(1));
    EXPECT_EQ(run.tracker->shades, shadesOfFrames(1, 4));  // every frame, the first first
    EXPECT_EQ(run.boxLines().size(), 4u);
}

TEST(LiveRun, ACameraStreamsUntilThePressThenHoldsItsFrame) {
    LiveRun run(5, true);
    run.display->actions[2] = [&] {
        run.display->fireMouse("WebcamInit", cv::EVENT_LBUTTONDOWN, 10, 20);
    };
    run.display->actions[3] = [&] {
        run.display->fireMouse("WebcamInit", cv::EVENT_LBUTTONUP, 50, 60);
    };
    run.display->keys = {-1, -1, -1, 'a'};
    // A camera that stops is an error, unlike the end of a file.
    try {
        run.run();
        ADD_FAILURE() << "the camera's end was not reported";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "camera 0 stopped delivering frames");
    }
    EXPECT_EQ(run.display->keyWaits, (std::vector<int>{1, 1, 1, 0, 1, 1, 1}));
    EXPECT_EQ(shades(run.display->shownIn("WebcamInit")), shadesOfFrames(1, 3));
    EXPECT_EQ(run.tracker->shades, shadesOfFrames(3, 5));
    EXPECT_EQ(run.tracker->firstBoxes.front(), cv::Rect(10, 20, 40, 40));
}

TEST(LiveRun, EscapeEndsTheRunAndPPausesUntilReturn) {
    const struct { std::vector<int> keys; int tracked; bool paused; } cases[] = {
        {{27}, 0, false},                 // during the selection
        {{'a', -1, 27}, 2, false},        // on the second tracked frame
        {{'a', 'p', -1, 27}, 3, true},    // a pause, then Escape
        {{'a', 'P', -1, 27}, 3, false},   // Shift+p does not pause
        {{'a', -1, -1, -1, -1}, 5, false} // the end of the file
    };
    for (const auto& c : cases) {
        LiveRun run(5, false);
        run.dragDuring(0, {10, 10}, {60, 50});
        run.display->keys.assign(c.keys.begin(), c.keys.end());
        run.run();
        EXPECT_EQ(run.tracker->frameCount, c.tracked) << c.keys.size() << " keys";
        EXPECT_EQ(int(run.boxLines().size()), c.tracked);
        EXPECT_EQ(run.console.find("Press Return to continue...") != std::string::npos, c.paused);
    }
}

// With no window left to press Escape in, a closed window ends the run.
TEST(LiveRun, ClosingTheWindowInUseEndsTheRun) {
    const struct { const char* window; bool camera; int closeInWait; int tracked; } cases[] = {
        {"WebcamInit", false, 0, 0},  // a file: the unbounded wait on its first frame
        {"WebcamInit", true, 1, 0},   // a camera streaming before the press
        {"Tracker", false, 4, 2},     // waits 0 to 2 select, 3 and 4 follow tracked frames
    };
    for (const auto& c : cases) {
        LiveRun run(6, c.camera);
        run.dragDuring(1, {10, 10}, {60, 50});
        run.display->keys = {-1, -1, 'a'};
        run.display->actions[c.closeInWait] = [&] { run.display->closeWindow(c.window); };
        run.run();
        EXPECT_EQ(run.tracker->frameCount, c.tracked) << c.window;
        EXPECT_EQ(int(run.boxLines().size()), c.tracked) << c.window;
        EXPECT_NE(run.console.find("The \"" + std::string(c.window) +
                                   "\" window was closed: the run ends\n"),
                  std::string::npos)
            << run.console;
    }
}

// A box that cannot be written is an error, not a run that ends well.
TEST(LiveRun, ALostBoxIsAnError) {
    LiveRun failing(3, false);
    failing.options.box = cv::Rect(10, 20, 30, 40);
    failing.options.boxesName = "boxes.txt";
    failing.boxes.setstate(std::ios::badbit);
    try {
        failing.run();
        ADD_FAILURE() << "a failed write went unnoticed";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write the box of frame 1 to boxes.txt");
    }
    EXPECT_EQ(failing.tracker->frameCount, 1);
}

TEST(LiveRun, AGivenBoxStartsOnTheFirstFrameWithoutSelection) {
    for (const bool camera : {false, true}) {
        LiveRun run(3, camera);
        run.options.box = cv::Rect(10, 20, 30, 40);
        run.options.corners = {{12, 20}, {40, 25}, {38, 60}, {10, 55}};
        if (camera)
            EXPECT_THROW(run.run(), std::runtime_error);  // when the camera stops
        else
            run.run();
        EXPECT_EQ(run.tracker->shades, shadesOfFrames(1, 3));
        EXPECT_EQ(run.tracker->firstBoxes.front(), cv::Rect(10, 20, 30, 40));
        EXPECT_EQ(run.tracker->corners.front(), run.options.corners);
        EXPECT_EQ(run.display->windows.count("WebcamInit"), 0u);
        EXPECT_TRUE(run.display->mouseCallbacks.empty());
        EXPECT_EQ(run.display->keyWaits, std::vector<int>(3, 1));
    }
}

TEST(LiveRun, SourceProblemsAreErrorsNamingTheSource) {
    const struct { bool opens; int frames; std::optional<cv::Rect> box; const char* message; } cases[] = {
        {false, 3, std::nullopt, "cannot open video 'clip.avi'"},
        {true, 0, std::nullopt, "video 'clip.avi' delivered no frame"},
        {true, 3, cv::Rect(318, 10, 20, 20),
         "box 318,10,20,20 keeps less than 5x5 pixels inside the 320x240 frames of video "
         "'clip.avi'"},
        {true, 3, cv::Rect(-30, -30, 20, 20),
         "box -30,-30,20,20 keeps less than 5x5 pixels inside the 320x240 frames of video "
         "'clip.avi'"},
    };
    for (const auto& c : cases) {
        LiveRun run(c.frames, false);
        run.display->videoOpens = c.opens;
        run.source = display::openVideo("clip.avi");
        run.options.box = c.box;
        try {
            run.run();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        EXPECT_EQ(run.tracker->frameCount, 0);
    }
}

// The minimum side of a box: Fenwix's finest grid layer steps 5 pixels, so a
// box with a narrower side gets no cell at all and never moves.
TEST(LiveRun, FenwixNeedsFivePixelsASide) {
    const struct { cv::Rect box; bool cells; } cases[] = {
        {{100, 100, 4, 4}, false}, {{100, 100, 4, 100}, false}, {{100, 100, 100, 4}, false},
        {{100, 100, 5, 5}, true},  {{100, 100, 5, 100}, true},  {{100, 100, 100, 5}, true},
    };
    EXPECT_EQ(LiveRunOptions().minSide, 5);
    cv::Mat noise(240, 320, CV_8UC1);
    cv::randu(noise, 0, 256);
    for (const auto& c : cases) {
        ScopedRecordingDisplay display;
        ConsoleCapture console;
        Fenwix fenwix;
        fenwix.debug = false;
        fenwix.firstBB = c.box;
        fenwix.frame = noise.clone();
        fenwix.track();
        EXPECT_EQ(!fenwix.trackers.empty(), c.cells) << c.box;
    }
}

// Both windows show the frame pixel for pixel: no scaling, no tool bar.
TEST(LiveRun, TheWindowsAreTheFramesSize) {
    LiveRun run(2, false);
    int selectionFlags = -1;
    run.dragDuring(0, {10, 10}, {60, 50});
    run.display->actions[1] = [&] { selectionFlags = run.display->windows.at("WebcamInit"); };
    run.display->keys = {-1, 'a'};
    run.run();
    const int frameSized = cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL;
    EXPECT_EQ(selectionFlags, frameSized);
    EXPECT_EQ(run.display->windows.at("Tracker"), frameSized);
}

TEST(LiveRun, AFileCanHoldItsLastFrameUntilAKeyOrTheClose) {
    const struct { bool hold; std::vector<int> keys; bool close; std::vector<int> waits; } cases[] = {
        {false, {}, false, {1, 1, 1}},
        {true, {-1, -1, -1, 'q'}, false, {1, 1, 1, 0}},
        {true, {-1, -1, -1, -1, 27}, false, {1, 1, 1, 0, 0}},  // Shift alone is no key
        {true, {}, true, {1, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        LiveRun run(3, false);
        run.options.box = cv::Rect(10, 20, 30, 40);
        run.options.holdAtEnd = c.hold;
        run.display->keys.assign(c.keys.begin(), c.keys.end());
        if (c.close) run.display->actions[3] = [&] { run.display->closeWindow("Tracker"); };
        run.run();
        EXPECT_EQ(run.display->keyWaits, c.waits) << c.keys.size() << " keys";
        EXPECT_EQ(run.tracker->frameCount, 3);
        EXPECT_EQ(run.console.find("End of the video: press a key in \"Tracker\" to quit") !=
                      std::string::npos,
                  c.hold);
        EXPECT_EQ(run.console.find("The \"Tracker\" window was closed") != std::string::npos,
                  c.close);
    }
}

// A camera sets its own pace: a rate asked for does not slow it down.
TEST(LiveRun, ACameraIsNeverPaced) {
    LiveRun run(3, true);
    run.options.box = cv::Rect(10, 20, 30, 40);
    run.options.framesPerSecond = 1;
    EXPECT_THROW(run.run(), std::runtime_error);  // when the camera stops
    EXPECT_EQ(run.display->keyWaits, std::vector<int>(3, 1));
}
