#include "Display.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <stdexcept>

#include <opencv2/videoio.hpp>

#include "XWindowWatch.h"

namespace {

// A header's frame rate, or 0 when it gives none that a video could have
// (missing, NaN, below one a second, or a time base such as 90000 in its place).
double usableRate(double fps) { return std::isfinite(fps) && fps >= 1 && fps <= 1000 ? fps : 0; }

// OpenCV's capture of a camera or a video file behind the FrameSource interface.
class Capture : public FrameSource {
public:
    explicit Capture(int device) : capture(device), live(true) {}
    // A plain path that names no file is not handed to OpenCV, whose
    // back-ends would each print a warning about it. Image-sequence patterns
    // ('%'), URLs and GStreamer pipelines ('!') name no file themselves.
    explicit Capture(const std::string& path) : live(false), path(path) {
        const bool plain = path.find_first_of("%!") == std::string::npos &&
                           path.find("://") == std::string::npos;
        std::error_code error;
        if (!plain || (std::filesystem::exists(path, error) &&
                       !std::filesystem::is_directory(path, error)))
            capture.open(path);
        if (capture.isOpened()) {
            frameCount = capture.get(cv::CAP_PROP_FRAME_COUNT);
            rate = usableRate(capture.get(cv::CAP_PROP_FPS));
        }
    }
    bool isOpened() const override { return capture.isOpened(); }
    bool isLive() const override { return live; }
    double framesPerSecond() const override { return rate; }
    // A file that stops before the frame count its header gives holds a
    // damaged frame (or was cut short); streams without a count just end.
    bool read(cv::Mat& frame) override {
        if (capture.read(frame) && !frame.empty()) {
            ++framesRead;
            return true;
        }
        frame.release();
        if (!live && framesRead < frameCount)
            throw std::runtime_error("video '" + path + "': frame " +
                                     std::to_string(framesRead + 1) + " of " +
                                     std::to_string(int64_t(frameCount)) + " cannot be read");
        return false;
    }

private:
    cv::VideoCapture capture;
    bool live;
    std::string path;
    double frameCount = 0;  // 0 or less: unknown
    double rate = 0;        // 0: unknown
    int64_t framesRead = 0;
};

// highgui, guarded: Debian's Qt back-end aborts the process on the first
// window when no display exists, so without one windows are skipped with a
// single warning. Qt's wait without time limit goes on after the window
// manager closes a window (Qt only hides it), so that wait is made of short
// ones that look for closed windows in between.
class HighguiBackend : public DisplayBackend {
public:
    void namedWindow(const std::string& name, int flags) override {
        if (!usable()) return;
        cv::namedWindow(name, flags);
        open.insert(name);
    }
    void imshow(const std::string& name, const cv::Mat& image) override {
        if (!usable()) return;
        cv::imshow(name, image);
        open.insert(name);
    }
    int waitKey(int delayMs) override {
        if (!shown) return -1;  // no window: highgui returns at once anyway
        if (delayMs > 0) return keys.translate(cv::waitKey(delayMs));
        for (;;) {
            if (open.empty()) return -1;  // as highgui's own wait does
            const int key = cv::waitKey(kPollMs);
            if (key >= 0) return keys.translate(key);
            for (const std::string& name : open)
                if (windowClosed(name)) return -1;
        }
    }
    bool windowClosed(const std::string& name) override {
        if (!open.count(name)) return false;
        // 0: hidden by the window manager's close; below 0: no such window.
        if (cv::getWindowProperty(name, cv::WND_PROP_VISIBLE) <= 0) return true;
        return xWindows.gone(name);
    }
    void destroyAllWindows() override {
        if (!shown) return;
        cv::destroyAllWindows();
        open.clear();
        xWindows.forget();
    }
    void setMouseCallback(const std::string& name, cv::MouseCallback callback,
                          void* userdata) override {
        if (usable()) cv::setMouseCallback(name, callback, userdata);
    }
    std::unique_ptr<FrameSource> openCamera(int device) override {
        return std::make_unique<Capture>(device);
    }
    std::unique_ptr<FrameSource> openVideo(const std::string& path) override {
        return std::make_unique<Capture>(path);
    }

private:
    bool usable() {
        if (!checked) {
            checked = true;
            available = display::displayAvailable();
            if (!available)
                std::cerr << "warning: no display available; windows are not shown" << std::endl;
        }
        shown = shown || available;
        return available;
    }

    static constexpr int kPollMs = 30;
    bool checked = false, available = false, shown = false;
    QtKeyTranslator keys;
    std::set<std::string> open;  // windows shown and not destroyed by the program
    XWindowWatch xWindows;
};

std::shared_ptr<DisplayBackend>& current() {
    static std::shared_ptr<DisplayBackend> instance = std::make_shared<HighguiBackend>();
    return instance;
}

}  // namespace

int QtKeyTranslator::translate(int rawKey) {
    if (rawKey == 225 || rawKey == 226) {
        shiftPending = true;
        return -1;
    }
    if (rawKey < 0) return rawKey;
    const bool shifted = shiftPending;
    shiftPending = false;
    if (rawKey == 204 && !shifted) return 236;
    if (shifted && rawKey >= 'a' && rawKey <= 'z') return rawKey - 'a' + 'A';
    return rawKey;
}

namespace display {

std::shared_ptr<DisplayBackend> setBackend(std::shared_ptr<DisplayBackend> backend) {
    std::shared_ptr<DisplayBackend> previous = current();
    current() = backend ? std::move(backend) : std::make_shared<HighguiBackend>();
    return previous;
}

DisplayBackend& backend() { return *current(); }

bool displayAvailable() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform) == "offscreen") return true;
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace display
