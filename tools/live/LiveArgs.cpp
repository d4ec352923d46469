/*
 * Turns the live program's arguments into a LiveArgs, answering each failed check with a message
 * for the operator and success with an empty text. parseLiveArgs walks the arguments once, hands
 * the values of --camera, --fps and --box to small parsers, and checks combinations only after the
 * walk, so the order of options does not matter to them. The number parsers use strtod and strtol
 * and insist that the whole text is consumed. playbackRate is called later, when the file's own
 * rate is known, and relies on an fps of 0 meaning that none was given.
 */
#include "LiveArgs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "trax/opencv.h"

namespace {

const char* const kBoxForms =
    "--box needs X,Y,W,H or the 8 numbers of a polygon, separated by commas or spaces";

// The numbers of `text`, separated by a comma or by white space (surrounding
// white space and spaces around the commas allowed); false when a field is
// empty or not a number.
bool readNumbers(const std::string& text, std::vector<double>& numbers) {
    numbers.clear();
    const char* at = text.c_str();
    const auto skipSpace = [&] {
        while (std::isspace(static_cast<unsigned char>(*at))) ++at;
    };
    skipSpace();
    while (*at) {
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(at, &end);
        // No progress means an empty or non-numeric field: in "1,,2" the second comma stops strtod
        // at once. "nan" and "inf" do get through here, which is why parseBox tests for finite
        // values.
        if (end == at || errno == ERANGE) return false;
        numbers.push_back(value);
        at = end;
        // Remembers where the number ended, so that after skipping white space "1 2" (moved on)
        // can be told from "1x" (did not move).
        const char* field = at;
        skipSpace();
        if (*at == ',') {
            ++at;
            skipSpace();
            // A trailing comma announces a field that is not there; without this check the loop
            // would end and accept "1,2,3,4,".
            if (!*at) return false;
        } else if (*at && at == field) {
            return false;  // a number run into something else
        }
    }
    return !numbers.empty();
}

bool parseCamera(const std::string& text, int& camera) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The empty text needs its own test: strtol gives 0 for it with *end at the terminator, which
    // would pass as camera 0. The range also keeps the cast to int lossless.
    if (text.empty() || *end != '\0' || errno != 0 || value < 0 || value > 1000) return false;
    camera = int(value);
    return true;
}

bool parseRate(const std::string& text, double& rate) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // At least one a second: a longer wait would leave a closed window unnoticed.
    if (text.empty() || *end != '\0' || errno != 0 || !(value >= 1 && value <= 1000)) return false;
    rate = value;
    return true;
}

}  // namespace

std::string parseBox(const std::string& text, cv::Rect& box, std::vector<cv::Point2f>& corners) {
    const std::string quoted = ", not '" + text + "'";
    std::vector<double> v;
    if (!readNumbers(text, v) || (v.size() != 4 && v.size() != 8)) return kBoxForms + quoted;
    for (double x : v) {
        if (!std::isfinite(x)) return "--box needs finite numbers" + quoted;
        // Coordinates far beyond any frame would overflow the box's int corners.
        if (std::abs(x) > 1e6) return "--box needs numbers within 1e6" + quoted;
    }
    // Drops the corners of an earlier --box, since the integer form below returns without touching
    // them.
    corners.clear();
    if (v.size() == 8) {
        for (int i = 0; i < 8; i += 2) corners.emplace_back(float(v[i]), float(v[i + 1]));
        // For float points boundingRect counts the last pixel in: corners spanning x 10 to 30 give
        // a width of 21, so even coinciding corners make a 1x1 box.
        box = cv::boundingRect(corners);
        return "";
    }
    if (!(v[2] > 0 && v[3] > 0)) return "--box needs X,Y,W,H with W and H above 0" + quoted;
    // The values decide, not the spelling: "10,20,30.0,40" takes this integer path, while
    // "10.5,20,30,40" goes on to served_rect.
    if (std::all_of(v.begin(), v.end(), [](double x) { return x == std::floor(x); })) {
        box = cv::Rect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
        return "";
    }
    if (!trax::served_rect(cv::Rect2d(v[0], v[1], v[2], v[3]), box, corners))
        return "--box cannot be sent as a TraX rectangle" + quoted;
    return "";
}

double playbackRate(const LiveArgs& args, double ownRate) {
    if (args.fast) return 0;
    if (args.fps > 0) return args.fps;
    // A negative rate from the source counts as unknown, just like 0.
    return ownRate > 0 ? ownRate : kDefaultFramesPerSecond;
}

// Fields are written as the walk goes, so after an error `parsed` is partly filled; a repeated
// option overrides its earlier value.
std::string parseLiveArgs(const std::vector<std::string>& args, LiveArgs& parsed) {
    bool cameraGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            // Returns before the final checks, so --help works without --tracker; a bad argument
            // ahead of it is still reported instead.
            parsed.help = true;
            return "";
        }
        bool* const flag = arg == "--debug"         ? &parsed.debug
                           : arg == "--fast"        ? &parsed.fast
                           : arg == "--exit-at-end" ? &parsed.exitAtEnd
                                                    : nullptr;
        if (flag) {
            *flag = true;
            continue;
        }
        const bool takesValue = arg == "--tracker" || arg == "--camera" || arg == "--video" ||
                                arg == "--box" || arg == "--output" || arg == "--fps";
        if (!takesValue) return "unknown argument " + arg;
        if (i + 1 >= args.size()) return arg + " needs a value";
        // Whatever follows is the value, even with a leading dash, so that --box can take
        // "-5,10,40,30".
        const std::string& value = args[++i];
        if (arg == "--tracker") {
            // Only emptiness is checked here, below; main() compares the name with the trackers it
            // has.
            parsed.kind = value;
        } else if (arg == "--camera") {
            if (!parseCamera(value, parsed.camera))
                return "--camera needs a device number, not '" + value + "'";
            cameraGiven = true;
        } else if (arg == "--video") {
            if (value.empty()) return "--video needs a file name";
            parsed.video = value;
        } else if (arg == "--box") {
            // parsed.box is optional and is set only after parseBox succeeds, so an unset box
            // keeps meaning that the operator must drag one.
            cv::Rect box;
            const std::string problem = parseBox(value, box, parsed.corners);
            if (!problem.empty()) return problem;
            parsed.box = box;
        } else if (arg == "--fps") {
            if (!parseRate(value, parsed.fps))
                return "--fps needs a number of frames a second from 1 to 1000, not '" +
                       value + "'";
        } else {
            if (value.empty()) return "--output needs a file name";
            parsed.output = value;
        }
    }
    if (parsed.kind.empty()) return "--tracker is required";
    // The flag is needed because camera 0 is both the default and a valid choice, so the number
    // cannot show whether --camera was given.
    if (cameraGiven && !parsed.video.empty()) return "--camera and --video exclude each other";
    if (parsed.video.empty() && (parsed.fps > 0 || parsed.fast || parsed.exitAtEnd))
        return "--fps, --fast and --exit-at-end need a --video (a camera keeps its own pace)";
    if (parsed.fast && parsed.fps > 0) return "--fast and --fps exclude each other";
    return "";
}

std::string liveUsage(const std::vector<std::string>& kinds) {
    std::string text =
        "usage: live --tracker KIND [--camera N | --video FILE [--fps R | --fast]\n"
        "            [--exit-at-end]] [--box X,Y,W,H] [--output FILE] [--debug]\n"
        "Runs a tracker on camera N (default 0) or on a video file (anything OpenCV\n"
        "opens, or numbered images such as 'seq/%08d.jpg', read in grey as the offline\n"
        "run reads them). Drag a box around the object in the \"WebcamInit\" window and\n"
        "press a key; --box gives the box instead and needs no display: a ground-truth\n"
        "line, X,Y,W,H (fractions allowed) or a polygon's 8 numbers, separated by commas\n"
        "or spaces.\n"
        "In \"Tracker\": Escape quits, p pauses until Return is pressed in the terminal.\n"
        "A file plays at its own frame rate (numbered images and files that give none:\n" +
        std::to_string(int(kDefaultFramesPerSecond)) +
        "), at R frames a second with --fps, or as fast as the tracker goes with\n"
        "--fast; its last frame stays until a key, unless --exit-at-end is given.\n"
        "Without a display a file runs as fast as it can and ends at its last frame.\n"
        "--output writes one x,y,w,h line per tracked frame; --debug shows the\n"
        "tracker's own debug views.\n"
        "KIND is one of:";
    for (const std::string& kind : kinds) text += " " + kind;
    return text + "\n";
}
