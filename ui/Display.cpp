#include "Display.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <opencv2/videoio.hpp>

namespace {

// OpenCV's capture of a camera or a video file behind the FrameSource interface.
class Capture : public FrameSource {
public:
    explicit Capture(int device) : capture(device), live(true) {}
    // A plain path that names no file is not handed to OpenCV, whose
    // back-ends would each print a warning about it. Image-sequence patterns
    // ('%'), URLs and GStreamer pipelines ('!') name no file themselves.
    explicit Capture(const std::string& path) : live(false) {
        const bool plain = path.find_first_of("%!") == std::string::npos &&
                           path.find("://") == std::string::npos;
        std::error_code error;
        if (!plain || (std::filesystem::exists(path, error) &&
                       !std::filesystem::is_directory(path, error)))
            capture.open(path);
    }
    bool isOpened() const override { return capture.isOpened(); }
    bool isLive() const override { return live; }
    bool read(cv::Mat& frame) override { return capture.read(frame); }

private:
    cv::VideoCapture capture;
    bool live;
};

// highgui, guarded: Debian's Qt back-end aborts the process on the first
// window when no display exists, so without one windows are skipped with a
// single warning.
class HighguiBackend : public DisplayBackend {
public:
    void namedWindow(const std::string& name, int flags) override {
        if (usable()) cv::namedWindow(name, flags);
    }
    void imshow(const std::string& name, const cv::Mat& image) override {
        if (usable()) cv::imshow(name, image);
    }
    int waitKey(int delayMs) override {
        if (!shown) return -1;  // no window: highgui returns at once anyway
        return keys.translate(cv::waitKey(delayMs));
    }
    void destroyAllWindows() override {
        if (shown) cv::destroyAllWindows();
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

    bool checked = false, available = false, shown = false;
    QtKeyTranslator keys;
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
