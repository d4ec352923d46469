#pragma once
// The one door to windows, key waits, mouse callbacks and the frame sources
// (camera or video file). Programs use OpenCV's highgui through it; tests
// install a recording stand-in so every view and host runs headless and can
// be observed and scripted.

#include <memory>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>

// A source of frames: a camera, a video file, or a stand-in that plays frames.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual bool isOpened() const = 0;
    // True for a camera, which runs on whether it is read or not; false for a
    // file, which waits until the next frame is asked for.
    virtual bool isLive() const = 0;
    // The frame rate a file gives itself; 0 when unknown (a camera, numbered
    // images, a header without a usable rate).
    virtual double framesPerSecond() const { return 0; }
    // Next frame; false and an empty image at the end. A frame that exists
    // but cannot be read (a damaged frame inside a file) is not the end:
    // throws std::runtime_error naming the frame.
    virtual bool read(cv::Mat& frame) = 0;
};

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    virtual void namedWindow(const std::string& name, int flags) = 0;
    virtual void imshow(const std::string& name, const cv::Mat& image) = 0;
    // Key code in the character convention the programs compare against, -1
    // for none. A delay of 0 waits without time limit, but ends (-1) when a
    // window the program shows is closed.
    virtual int waitKey(int delayMs) = 0;
    // True when the operator closed the window `name` that the program shows
    // (the window manager's close button, or a client destroying it).
    virtual bool windowClosed(const std::string& name) = 0;
    virtual void destroyAllWindows() = 0;
    virtual void setMouseCallback(const std::string& name, cv::MouseCallback callback,
                                  void* userdata) = 0;
    virtual std::unique_ptr<FrameSource> openCamera(int device) = 0;
    // A video file, or anything else cv::VideoCapture opens by name.
    virtual std::unique_ptr<FrameSource> openVideo(const std::string& path) = 0;
};

// Brings the key codes of Debian's Qt back-end back to plain characters: Qt
// delivers Shift as a key of its own (225/226) and letters always in lower
// case, and both ì and Ì as 204 (236 is ì).
class QtKeyTranslator {
public:
    // The character code for a raw waitKey result; -1 for none (Shift alone).
    int translate(int rawKey);
    bool shiftPending = false;
};

namespace display {

// Installs a backend and returns the previous one; nullptr restores highgui.
std::shared_ptr<DisplayBackend> setBackend(std::shared_ptr<DisplayBackend> backend);
DisplayBackend& backend();

inline void namedWindow(const std::string& name, int flags) { backend().namedWindow(name, flags); }
inline void imshow(const std::string& name, const cv::Mat& image) { backend().imshow(name, image); }
inline int waitKey(int delayMs) { return backend().waitKey(delayMs); }
inline bool windowClosed(const std::string& name) { return backend().windowClosed(name); }
inline void destroyAllWindows() { backend().destroyAllWindows(); }
inline void setMouseCallback(const std::string& name, cv::MouseCallback callback, void* userdata) {
    backend().setMouseCallback(name, callback, userdata);
}
inline std::unique_ptr<FrameSource> openCamera(int device) { return backend().openCamera(device); }
inline std::unique_ptr<FrameSource> openVideo(const std::string& path) {
    return backend().openVideo(path);
}

// True when a graphical display can be reached (or Qt is told to render off screen).
bool displayAvailable();

}  // namespace display
