// Helper of the tests in a real X server: writes a generated sequence as a
// video file with its boxes, cuts window screenshots out of Xvfb's
// framebuffer file, finds the frame and the tracker's green box in them,
// scores a run's boxes against the truth, and asks a window to close as a
// window manager's close button does.

#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <xcb/xcb.h>

#include "SeqgenArgs.h"
#include "SequenceGenerator.h"

namespace {

int usage() {
    std::cerr << "usage: live_test_tool video OUT-DIR [seqgen options]\n"
                 "         writes OUT-DIR/seq, OUT-DIR/video.avi (MJPG) and OUT-DIR/truth.txt\n"
                 "       live_test_tool shot FRAMEBUFFER X,Y,W,H OUT.png\n"
                 "       live_test_tool image-rect SHOT.png FRAME-W FRAME-H\n"
                 "       live_test_tool green-box SHOT.png IMAGE-RECT FRAME-W FRAME-H BOX\n"
                 "       live_test_tool overlap BOXES TRUTH MINIMUM\n"
                 "       live_test_tool wm-close WINDOW-ID\n";
    // Exit status 2 stands for misuse or an error, as in main's catch. The checking commands
    // return 1 when they ran but did not find what they look for, so a caller can tell the two
    // apart.
    return 2;
}

// The extra %c catches anything after the fourth number: "1,2,3,4" converts four fields and
// passes, "1,2,3,4x" converts five and "1,2,3" three, and both throw. Negative sizes are let
// through.
cv::Rect parseRect(const std::string& text) {
    cv::Rect r;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &r.x, &r.y, &r.width, &r.height, &tail) != 4)
        throw std::runtime_error("not a box x,y,w,h: '" + text + "'");
    return r;
}

std::string formatRect(const cv::Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

// Line i holds the box of frame i, so a blank line is not skipped: parseRect throws on it. An
// empty file gives an empty vector.
std::vector<cv::Rect> readBoxes(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::vector<cv::Rect> boxes;
    for (std::string line; std::getline(file, line);) boxes.push_back(parseRect(line));
    return boxes;
}

int video(const std::vector<std::string>& args) {
    SeqgenCommand command;
    const std::string problem = parseSeqgenArgs(args, command);
    if (!problem.empty()) throw std::runtime_error(problem);
    const std::string dir = command.outDir;
    generateSequence(command.options, dir + "/seq");
    const std::vector<FrameTruth> truth = sequenceGroundTruth(command.options);
    // The colour flag has to agree with the channels of the frames written below; IMREAD_UNCHANGED
    // keeps a one-channel JPEG one-channel for the grey case.
    cv::VideoWriter writer(dir + "/video.avi", cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                           command.options.frameSize, !command.options.grey);
    if (!writer.isOpened()) throw std::runtime_error("cannot write " + dir + "/video.avi");
    std::ofstream boxes(dir + "/truth.txt");
    char name[32];
    for (size_t i = 0; i < truth.size(); ++i) {
        // File names count from 1 and truth from 0: truth[0] belongs to /seq/00000001.jpg.
        std::snprintf(name, sizeof name, "/seq/%08d.jpg", int(i + 1));
        writer.write(cv::imread(dir + name, cv::IMREAD_UNCHANGED));
        boxes << formatRect(truth[i].box) << "\n";
    }
    return 0;
}

// Xvfb's -fbdir file is the screen as an X window dump: a header of 32-bit
// big-endian fields, the colour map, then the pixels.
int shot(const std::string& framebuffer, const cv::Rect& window, const std::string& out) {
    std::ifstream file(framebuffer, std::ios::binary);
    // A file that cannot be opened leaves data empty, and field(0) then throws.
    const std::vector<char> data((std::istreambuf_iterator<char>(file)), {});
    // Word i of the header lies at byte 4 * i, so field(19) needs at least 80 bytes. ntohl turns
    // the big-endian value into the host's order.
    const auto field = [&](int i) {
        uint32_t v = 0;
        if (size_t(i + 1) * 4 > data.size()) throw std::runtime_error("short " + framebuffer);
        std::memcpy(&v, &data[size_t(i) * 4], 4);
        return ntohl(v);
    };
    const uint32_t headerSize = field(0), width = field(4), height = field(5),
                   bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    // A colour map entry takes 12 bytes, so 256 entries put the pixels 3072 bytes after the
    // header. The size check below must pass before the address of data[offset] is taken.
    const size_t offset = headerSize + size_t(colours) * 12;
    if (bitsPerPixel != 32 || data.size() < offset + size_t(bytesPerLine) * height)
        throw std::runtime_error(framebuffer + " is not a 32-bit screen dump");
    // screen borrows data's bytes instead of copying them, with bytesPerLine as the stride because
    // a line may be longer than its pixels. The const_cast only satisfies the constructor; nothing
    // writes through screen.
    const cv::Mat screen(int(height), int(width), CV_8UC4, const_cast<char*>(&data[offset]),
                         bytesPerLine);
    // A window partly off the screen is cut to its visible part: 200 pixels wide at x = 1200 on a
    // 1280-pixel screen leaves 80. Without this, taking the region of screen would throw.
    const cv::Rect inside = window & cv::Rect(0, 0, int(width), int(height));
    if (inside.empty()) throw std::runtime_error("window " + formatRect(window) + " is off screen");
    cv::Mat bgr;
    cv::cvtColor(screen(inside), bgr, cv::COLOR_BGRA2BGR);
    if (!cv::imwrite(out, bgr)) throw std::runtime_error("cannot write " + out);
    return 0;
}

// The frame inside a window screenshot: the largest region that differs
// from the window's own background (its bottom-left pixel). Its aspect ratio
// must be the frame's; the window may scale the frame.
int imageRect(const std::string& path, const cv::Size& frame) {
    const cv::Mat image = cv::imread(path);
    if (image.empty()) throw std::runtime_error("cannot read " + path);
    const cv::Vec3b background = image.at<cv::Vec3b>(image.rows - 1, 0);
    cv::Mat differs;
    // Equal bounds mark exactly the background colour; the inversion then leaves every other pixel
    // non-zero, as the labelling needs.
    cv::inRange(image, cv::Scalar(background), cv::Scalar(background), differs);
    cv::bitwise_not(differs, differs);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(differs, labels, stats, centroids, 4);
    int best = 0, bestArea = 0;
    // Label 0 is the background, so the search starts at 1 and best == 0 means that nothing
    // differs from it. Regions compare by bounding rectangle, not by pixel count, so holes of the
    // background colour inside the frame do not count against it.
    for (int i = 1; i < count; ++i) {
        const int area = stats.at<int>(i, cv::CC_STAT_WIDTH) * stats.at<int>(i, cv::CC_STAT_HEIGHT);
        if (area > bestArea) best = i, bestArea = area;
    }
    if (best == 0) return 1;
    const cv::Rect r(stats.at<int>(best, cv::CC_STAT_LEFT), stats.at<int>(best, cv::CC_STAT_TOP),
                     stats.at<int>(best, cv::CC_STAT_WIDTH), stats.at<int>(best, cv::CC_STAT_HEIGHT));
    const double ratio = double(r.width) / r.height, wanted = double(frame.width) / frame.height;
    // For a 640x480 frame, wanted is 1.333 and the tolerance 0.04: a 320x240 region passes,
    // 320x250 (1.28) does not, nor does anything narrower than 160.
    if (r.width < frame.width / 4 || std::abs(ratio - wanted) > 0.03 * wanted) return 1;
    std::cout << formatRect(r) << "\n";
    return 0;
}

// The tracker's box, drawn 4 pixels wide in pure green, seen on each of its
// four sides where `box` (frame coordinates) falls in the screenshot.
int greenBox(const std::string& path, const cv::Rect& shown, const cv::Size& frame,
             const cv::Rect& box) {
    const cv::Mat image = cv::imread(path);
    if (image.empty()) throw std::runtime_error("cannot read " + path);
    const double sx = double(shown.width) / frame.width, sy = double(shown.height) / frame.height;
    // With a 640x480 frame shown at 100,50,320,240 both scales are 0.5, so the box 200,100,80,60
    // has its sides at x = 200 and 240, y = 100 and 130.
    const int x0 = shown.x + cvRound(box.x * sx), x1 = shown.x + cvRound(box.br().x * sx);
    const int y0 = shown.y + cvRound(box.y * sy), y1 = shown.y + cvRound(box.br().y * sy);
    cv::Mat green;
    // The bounds are in BGR order: blue and red up to 110, green from 170.
    cv::inRange(image, cv::Scalar(0, 170, 0), cv::Scalar(110, 255, 110), green);
    // Share of the positions along one side with green within 4 pixels across it.
    const auto side = [&](bool vertical, int at, int from, int to) {
        int seen = 0;
        for (int p = from; p < to; ++p) {
            bool found = false;
            for (int d = -4; d <= 4 && !found; ++d) {
                const cv::Point q = vertical ? cv::Point(at + d, p) : cv::Point(p, at + d);
                // Positions beyond the screenshot count as not green, so a box that reaches
                // outside it loses share.
                found = cv::Rect(0, 0, green.cols, green.rows).contains(q) && green.at<uchar>(q);
            }
            seen += found;
        }
        // A side of no length scores 0, which makes a box of zero width or height fail.
        return to > from ? double(seen) / (to - from) : 0.0;
    };
    const double shares[] = {side(false, y0, x0, x1), side(false, y1, x0, x1),
                             side(true, x0, y0, y1), side(true, x1, y0, y1)};
    std::cout << "green along the box's sides: " << shares[0] << " " << shares[1] << " "
              << shares[2] << " " << shares[3] << "\n";
    // Each side must pass by itself: 32 green positions of 40 give 0.8 and are enough, 31 are not,
    // however complete the other three sides are.
    for (double share : shares)
        if (share < 0.8) return 1;
    return 0;
}

int overlap(const std::string& boxesPath, const std::string& truthPath, double minimum) {
    const std::vector<cv::Rect> boxes = readBoxes(boxesPath), truth = readBoxes(truthPath);
    if (boxes.size() != truth.size()) {
        std::cout << boxes.size() << " boxes for " << truth.size() << " frames\n";
        return 1;
    }
    double sum = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Intersection over union: 0,0,10,10 and 5,0,10,10 share 50 pixels of 150 and score 0.33.
        // Boxes that do not meet score 0.
        const double common = (boxes[i] & truth[i]).area();
        sum += common / (boxes[i].area() + truth[i].area() - common);
    }
    const double mean = sum / double(truth.size());
    std::cout << "mean overlap " << mean << " over " << truth.size() << " frames\n";
    // Two empty files give 0 / 0, a NaN, which compares false and so returns 1.
    return mean >= minimum ? 0 : 1;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// The message a window manager sends when its close button is pressed
// (WM_DELETE_WINDOW of the WM_PROTOCOLS), sent to the window itself.
int wmClose(const std::string& window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) throw std::runtime_error("cannot connect to the X server");
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    // Base 0 takes the id as decimal or, with a 0x prefix, as hexadecimal.
    event.window = xcb_window_t(std::stoul(window, nullptr, 0));
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window. The checked request is waited for here, so the server has handled it before the
    // connection closes, and a bad window id comes back as an error.
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_send_event_checked(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                  reinterpret_cast<const char*>(&event)));
    std::free(error);
    xcb_disconnect(c);
    if (error) throw std::runtime_error("no window " + window);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // A known command with the wrong number of arguments matches no branch and ends in usage().
    // Numbers that std::stoi or std::stod cannot read throw and end in the catch.
    try {
        const std::string what = args.empty() ? "" : args[0];
        if (what == "video" && args.size() >= 2)
            return video(std::vector<std::string>(args.begin() + 1, args.end()));
        if (what == "shot" && args.size() == 4) return shot(args[1], parseRect(args[2]), args[3]);
        if (what == "image-rect" && args.size() == 4)
            return imageRect(args[1], cv::Size(std::stoi(args[2]), std::stoi(args[3])));
        if (what == "green-box" && args.size() == 6)
            return greenBox(args[1], parseRect(args[2]),
                            cv::Size(std::stoi(args[3]), std::stoi(args[4])), parseRect(args[5]));
        if (what == "wm-close" && args.size() == 2) return wmClose(args[1]);
        if (what == "overlap" && args.size() == 4)
            return overlap(args[1], args[2], std::stod(args[3]));
        return usage();
    } catch (const std::exception& error) {
        std::cerr << "live_test_tool: " << error.what() << "\n";
        return 2;
    }
}
