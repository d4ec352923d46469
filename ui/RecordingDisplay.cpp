/*
 * Stands in for a real display by logging calls and answering them from scripted members. Opening
 * a camera or video hands a copy of the frame list to a PlayedFrames, which then runs on its own
 * position. Shown images, key waits and opened devices accumulate until the recorder dies, while
 * destroyAllWindows resets just the window and close state. ScopedRecordingDisplay swaps a
 * recorder in as backend and puts the old one back.
 */
#include "RecordingDisplay.h"

namespace {

class PlayedFrames : public FrameSource {
public:
    PlayedFrames(std::vector<cv::Mat> frames, bool opened, bool live)
        : frames(std::move(frames)), opened(opened), live(live) {}
    bool isOpened() const override { return opened; }
    bool isLive() const override { return live; }
    bool read(cv::Mat& frame) override {
        if (!opened || next >= frames.size()) {
            frame.release();
            return false;
        }
        // Copying the vector shares pixel data, so without clone() a caller drawing on its frame
        // would alter the script that a later open replays.
        frame = frames[next++].clone();
        return true;
    }

private:
    std::vector<cv::Mat> frames;
    bool opened;
    bool live;
    size_t next = 0;
};

}  // namespace

void RecordingDisplay::namedWindow(const std::string& name, int flags) {
    windows.emplace(name, flags);
}

void RecordingDisplay::imshow(const std::string& name, const cv::Mat& image) {
    // emplace leaves an existing entry alone, so flags given to namedWindow survive; a window
    // first seen here gets 0.
    windows.emplace(name, 0);
    shown.push_back({name, image.clone()});
}

int RecordingDisplay::waitKey(int delayMs) {
    keyWaits.push_back(delayMs);
    if (keys.empty()) {
        // Example: after closeWindow with no keys left, waitKey(5) gives -1 and keeps closeUnseen,
        // waitKey(0) gives -1 and clears it, and a second waitKey(0) throws.
        if (delayMs > 0) return -1;
        if (!closeUnseen) throw UnscriptedWait();
        closeUnseen = false;
        return -1;
    }
    const int key = keys.front();
    keys.pop_front();
    return key;
}

void RecordingDisplay::closeWindow(const std::string& window) {
    closed.insert(window);
    closeUnseen = true;
}

void RecordingDisplay::destroyAllWindows() {
    ++destroyCalls;
    windows.clear();
    closed.clear();
    closeUnseen = false;
}

void RecordingDisplay::setMouseCallback(const std::string& name, cv::MouseCallback callback,
                                        void* userdata) {
    mouseCallbacks[name] = {callback, userdata};
}

std::unique_ptr<FrameSource> RecordingDisplay::openCamera(int device) {
    cameraDevices.push_back(device);
    return std::make_unique<PlayedFrames>(cameraFrames, cameraOpens, true);
}

std::unique_ptr<FrameSource> RecordingDisplay::openVideo(const std::string& path) {
    videoPaths.push_back(path);
    return std::make_unique<PlayedFrames>(videoFrames, videoOpens, false);
}

bool RecordingDisplay::fireMouse(const std::string& window, int event, int x, int y, int flags) {
    const auto it = mouseCallbacks.find(window);
    if (it == mouseCallbacks.end() || !it->second.first) return false;
    it->second.first(event, x, y, flags, it->second.second);
    return true;
}

std::vector<cv::Mat> RecordingDisplay::shownIn(const std::string& window) const {
    std::vector<cv::Mat> images;
    for (const Shown& s : shown)
        if (s.window == window) images.push_back(s.image);
    return images;
}

// The recorder must be declared before previous in the class, since members initialise in that
// order and setBackend needs it built.
ScopedRecordingDisplay::ScopedRecordingDisplay()
    : recorder(std::make_shared<RecordingDisplay>()), previous(display::setBackend(recorder)) {}

ScopedRecordingDisplay::~ScopedRecordingDisplay() { display::setBackend(previous); }
