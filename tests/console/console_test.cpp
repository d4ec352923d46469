/*
 * Checks the keyboard handler, the display functions and the Qt key translation without a screen.
 * Most display tests script keys, camera frames or window closings on a recording display, call
 * the code that asks for them, and compare the results and recorded calls. Escape and the missing
 * display are tried in child processes, because the first ends the process and the second changes
 * its environment.
 */
#include <gtest/gtest.h>

#include "host/Console.h"
#include "ui/RecordingDisplay.h"

TEST(KeyboardManagerStandard, KeysOtherThanEscapeReturnTrue) {
    // -1 is a wait that ended without a key. Upper-case P must not pause, while 'p' | 0x100 must,
    // so bits above the low byte may not hide the key.
    const struct { int key; bool pauses; } cases[] = {
        {-1, false}, {'P', false}, {'p', true}, {'p' | 0x100, true}, {'a', false}, {13, false}};
    for (const auto& c : cases) {
        ScopedRecordingDisplay display;
        display->keys = {c.key};
        // One newline answers the pause prompt, which would otherwise wait for the operator.
        std::istringstream in("\n");
        std::ostringstream out;
        auto* oldIn = std::cin.rdbuf(in.rdbuf());
        auto* oldOut = std::cout.rdbuf(out.rdbuf());
        const bool result = keyboardManagerStandard(1);
        // Both buffers go back before the checks and the end of the pass; std::cin and std::cout
        // would otherwise point into destroyed local streams.
        std::cin.rdbuf(oldIn);
        std::cout.rdbuf(oldOut);
        EXPECT_TRUE(result);
        // One wait, with the caller's delay handed on unchanged.
        EXPECT_EQ(display->keyWaits, std::vector<int>{1});
        EXPECT_EQ(out.str().find("Press Return") != std::string::npos, c.pauses) << c.key;
    }
}

TEST(KeyboardManagerStandardDeathTest, EscapeEndsTheProcessWithStatusZero) {
    // The pattern demands empty stderr. Should the handler return, the message and the abort make
    // both the output and the exit status wrong.
    EXPECT_EXIT(
        {
            ScopedRecordingDisplay display;
            display->keys = {27};
            keyboardManagerStandard(1);
            std::fprintf(stderr, "still running");
            std::abort();
        },
        testing::ExitedWithCode(0), "^$");
}

// waitKey(0) has no time limit, so reaching std::exit at all shows that it returned; status 0
// further requires that it reported no key.
TEST(DisplayLayer, WithoutADisplayWindowsAreSkipped) {
    // In a child: the real backend must neither abort nor block without a display.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("QT_QPA_PLATFORM");
            display::setBackend(nullptr);
            display::namedWindow("Tracker", 0);
            display::imshow("Tracker", cv::Mat(4, 4, CV_8UC3));
            display::imshow("Other", cv::Mat(4, 4, CV_8UC3));
            const int key = display::waitKey(0);
            display::destroyAllWindows();
            std::exit(key == -1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "no display available; windows are not shown\n$");
}

TEST(RecordingDisplay, CameraAndMouse) {
    ScopedRecordingDisplay display;
    display->cameraFrames = {cv::Mat(2, 2, CV_8UC3, cv::Scalar(7))};
    auto camera = display::openCamera(0);
    cv::Mat frame;
    EXPECT_TRUE(camera->isOpened());
    EXPECT_TRUE(camera->read(frame));
    EXPECT_EQ(frame.at<cv::Vec3b>(0, 0)[0], 7);
    // The single scripted frame is used up, so this read fails and also empties the caller's Mat.
    EXPECT_FALSE(camera->read(frame));
    EXPECT_TRUE(frame.empty());

    int seen = 0;
    display::setMouseCallback(
        "WebcamInit", [](int event, int x, int, int, void* data) { *(int*)data = event * 100 + x; },
        &seen);
    // The user pointer carries the result out of the captureless lambda: event 1 and x 42 give 1 *
    // 100 + 42 = 142.
    EXPECT_TRUE(display->fireMouse("WebcamInit", 1, 42, 0));
    EXPECT_EQ(seen, 142);
    // No callback was set for this window, so there is nothing to fire.
    EXPECT_FALSE(display->fireMouse("Tracker", 1, 0, 0));
}

// A wait without time limit that nothing would end fails the test instead of
// hanging it; a window closed by the operator ends one such wait.
TEST(RecordingDisplay, AnUnboundedWaitNeedsAKeyOrAClose) {
    ScopedRecordingDisplay display;
    display->keys = {'a', -1};
    EXPECT_EQ(display::waitKey(0), 'a');
    EXPECT_EQ(display::waitKey(0), -1);  // scripted: a wait that ends without a key
    // The script is empty by now: a wait with a limit simply times out, whereas the unlimited one
    // below throws.
    EXPECT_EQ(display::waitKey(5), -1);
    EXPECT_THROW(display::waitKey(0), UnscriptedWait);
    display::imshow("Tracker", cv::Mat(4, 4, CV_8UC3));
    EXPECT_FALSE(display::windowClosed("Tracker"));
    display->closeWindow("Tracker");
    EXPECT_TRUE(display::windowClosed("Tracker"));
    EXPECT_EQ(display::waitKey(0), -1);
    EXPECT_THROW(display::waitKey(0), UnscriptedWait);  // a program that waits on regardless
    display::destroyAllWindows();
    // Destroying the windows also clears the record that this one was closed.
    EXPECT_FALSE(display::windowClosed("Tracker"));
}

TEST(QtKeyTranslator, RestoresShiftedLettersAndIGrave) {
    // 225 and 226 act as Shift: they yield -1 themselves and change the next real key. Code 204
    // becomes 236, its lower-case form, unless Shift is pending.
    const struct { std::vector<int> raw, out; } cases[] = {
        {{'p'}, {'p'}},
        {{225, 'p'}, {-1, 'P'}},
        {{226, 'a', 'a'}, {-1, 'A', 'a'}},  // Shift applies to one key only
        {{225, -1, 'p'}, {-1, -1, 'P'}},    // still pending after an empty wait
        {{204}, {236}},
        {{225, 204}, {-1, 204}},
        {{27, 13, 39}, {27, 13, 39}},
    };
    for (const auto& c : cases) {
        // A pending Shift is kept between calls, so each case needs a fresh translator.
        QtKeyTranslator keys;
        std::vector<int> out;
        for (int k : c.raw) out.push_back(keys.translate(k));
        EXPECT_EQ(out, c.out);
    }
}
