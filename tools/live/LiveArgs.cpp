#include "LiveArgs.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include <opencv2/imgproc.hpp>

namespace {

// The comma-separated numbers of `text`; false when any is not a finite number.
bool readNumbers(const std::string& text, std::vector<double>& numbers) {
    numbers.clear();
    std::stringstream fields(text);
    for (std::string field; std::getline(fields, field, ',');) {
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(field.c_str(), &end);
        if (field.empty() || *end != '\0' || errno != 0 || !std::isfinite(value)) return false;
        numbers.push_back(value);
    }
    return !text.empty() && text.back() != ',';
}

bool parseCamera(const std::string& text, int& camera) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < 0 || value > 1000) return false;
    camera = int(value);
    return true;
}

}  // namespace

bool parseBox(const std::string& text, cv::Rect& box, std::vector<cv::Point2f>& corners) {
    std::vector<double> v;
    if (!readNumbers(text, v)) return false;
    // Coordinates far beyond any frame would overflow the box's int corners.
    for (double x : v)
        if (std::abs(x) > 1e6) return false;
    corners.clear();
    if (v.size() == 4) {
        for (double x : v)
            if (x != std::floor(x)) return false;
        if (v[2] <= 0 || v[3] <= 0) return false;
        box = cv::Rect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
        return true;
    }
    if (v.size() != 8) return false;
    for (int i = 0; i < 8; i += 2) corners.emplace_back(float(v[i]), float(v[i + 1]));
    box = cv::boundingRect(corners);
    return true;
}

std::string parseLiveArgs(const std::vector<std::string>& args, LiveArgs& parsed) {
    bool cameraGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            parsed.help = true;
            return "";
        }
        if (arg == "--debug") {
            parsed.debug = true;
            continue;
        }
        const bool takesValue = arg == "--tracker" || arg == "--camera" || arg == "--video" ||
                                arg == "--box" || arg == "--output";
        if (!takesValue) return "unknown argument " + arg;
        if (i + 1 >= args.size()) return arg + " needs a value";
        const std::string& value = args[++i];
        if (arg == "--tracker") {
            parsed.kind = value;
        } else if (arg == "--camera") {
            if (!parseCamera(value, parsed.camera))
                return "--camera needs a device number, not '" + value + "'";
            cameraGiven = true;
        } else if (arg == "--video") {
            if (value.empty()) return "--video needs a file name";
            parsed.video = value;
        } else if (arg == "--box") {
            cv::Rect box;
            if (!parseBox(value, box, parsed.corners))
                return "--box needs X,Y,W,H (integers, W and H above 0) or the 8 numbers of a "
                       "polygon, not '" + value + "'";
            parsed.box = box;
        } else {
            if (value.empty()) return "--output needs a file name";
            parsed.output = value;
        }
    }
    if (parsed.kind.empty()) return "--tracker is required";
    if (cameraGiven && !parsed.video.empty()) return "--camera and --video exclude each other";
    return "";
}

std::string liveUsage(const std::vector<std::string>& kinds) {
    std::string text =
        "usage: live --tracker KIND [--camera N | --video FILE] [--box X,Y,W,H]\n"
        "            [--output FILE] [--debug]\n"
        "Runs a tracker on camera N (default 0) or on a video file (anything OpenCV\n"
        "opens, or numbered images such as 'seq/%08d.jpg', read in grey as the offline\n"
        "run reads them). Drag a box around the object in the \"WebcamInit\" window and\n"
        "press a key; --box gives the box instead (also as an 8-number polygon line of\n"
        "a ground-truth file) and needs no display. In \"Tracker\": Escape quits, p\n"
        "pauses until Return is pressed in the terminal. --output writes one x,y,w,h\n"
        "line per tracked frame; --debug shows the tracker's own debug views.\n"
        "KIND is one of:";
    for (const std::string& kind : kinds) text += " " + kind;
    return text + "\n";
}
