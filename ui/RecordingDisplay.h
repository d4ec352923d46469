#pragma once
// A display stand-in for tests and headless tools: records every window and
// image shown, answers key waits from a script, lets a test fire mouse events
// at a window's callback and close windows as an operator would, and plays
// lists of frames as the camera and as a video file.

#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Display.h"

// Thrown by a wait without time limit that nothing would ever end: no key is
// scripted for it and no window was closed. With a real display the program
// would hang there.
struct UnscriptedWait : std::logic_error {
    UnscriptedWait()
        : std::logic_error("a key wait without time limit found no scripted key and no closed "
                           "window: the program would hang here") {}
};

class RecordingDisplay : public DisplayBackend {
public:
    struct Shown {
        std::string window;
        cv::Mat image;  // a copy, as it was when shown
    };

    void namedWindow(const std::string& name, int flags) override;
    void imshow(const std::string& name, const cv::Mat& image) override;
    // Pops the next scripted key (-1 stands for a wait that ends without a
    // key, such as Shift alone). With an empty script a bounded wait gives
    // -1, and so does the first unbounded wait after closeWindow (the close
    // ends it); any other unbounded wait throws UnscriptedWait.
    int waitKey(int delayMs) override;
    bool windowClosed(const std::string& name) override { return closed.count(name) > 0; }
    void destroyAllWindows() override;
    void setMouseCallback(const std::string& name, cv::MouseCallback callback,
                          void* userdata) override;
    // Plays `cameraFrames` in order (cameraOpens false: a camera that fails to open).
    std::unique_ptr<FrameSource> openCamera(int device) override;
    // Plays `videoFrames` in order (videoOpens false: a file that cannot be opened).
    std::unique_ptr<FrameSource> openVideo(const std::string& path) override;

    // Calls the mouse callback registered for `window`; false when there is none.
    bool fireMouse(const std::string& window, int event, int x, int y, int flags = 0);
    // The operator closes `window` (until the program destroys all windows).
    void closeWindow(const std::string& window);
    // Images shown in one window, in order.
    std::vector<cv::Mat> shownIn(const std::string& window) const;

    std::map<std::string, int> windows;  // name -> flags
    std::vector<Shown> shown;
    std::deque<int> keys;
    std::vector<int> keyWaits;  // the delay of every waitKey call
    int destroyCalls = 0;
    std::set<std::string> closed;  // windows closed by closeWindow
    bool closeUnseen = false;      // a close that no unbounded wait has ended on yet
    std::map<std::string, std::pair<cv::MouseCallback, void*>> mouseCallbacks;
    std::vector<cv::Mat> cameraFrames;
    bool cameraOpens = true;
    std::vector<int> cameraDevices;  // every device asked for
    std::vector<cv::Mat> videoFrames;
    bool videoOpens = true;
    std::vector<std::string> videoPaths;  // every file asked for
};

// Installs a RecordingDisplay for the lifetime of the guard and restores the
// previous backend afterwards.
class ScopedRecordingDisplay {
public:
    ScopedRecordingDisplay();
    ~ScopedRecordingDisplay();
    ScopedRecordingDisplay(const ScopedRecordingDisplay&) = delete;
    ScopedRecordingDisplay& operator=(const ScopedRecordingDisplay&) = delete;

    RecordingDisplay* operator->() { return recorder.get(); }
    RecordingDisplay& operator*() { return *recorder; }

private:
    std::shared_ptr<RecordingDisplay> recorder;
    std::shared_ptr<DisplayBackend> previous;
};
