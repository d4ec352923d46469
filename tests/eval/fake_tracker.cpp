// A tiny TraX tracker for the evaluation and trax-run tests: each mode misbehaves (or
// behaves) in one known way, so the client's scores, failure counts and error
// reports can be checked against numbers worked out by hand.
//
// fake_tracker [--version N] [--regions LIST] [--images LIST] [--at N]
//              [--log FILE] MODE [VALUE]
//   static        answers the initialisation box on every frame
//   shift DX      the box moves DX pixels right per frame since the initialisation
//   point         a box of no size, (cx, cy, 0, 0), at the initialisation box's centre
//   detect        the bounding box of the pixels brighter than 128
//   slow MS       like static, sleeping MS milliseconds per frame
//   late MS       like slow, and as slow to answer the initialisation
//   far X         the initialisation box moved to x = X (any number the message can carry)
//   crash         like static; aborts on frame --at (SIGABRT)
//   exit          like static; exits with status 3 on frame --at
//   hang          like static; stops answering on frame --at
//   garbage       like static; answers frame --at with the region "1,2"
//   quit          like static; ends the session on frame --at
//   answer-quit   like static; answers the client's quit with its own quit a
//                 little later, written unprotected (a closed pipe kills it)
//   linger        like static; never ends after the client's quit
// Frames are counted per process, from 1 for the first frame message.
// --log appends "init <pid> <image> <region>" / "frame <pid> <image>" lines,
// one per request.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

#include "trax/Server.h"

namespace {

int listFlags(const std::string& list, bool regions)
{
    int flags = 0;
    if (regions) {
        if (list.find("rectangle") != std::string::npos) flags |= trax::TRAX_REGION_RECTANGLE;
        if (list.find("polygon") != std::string::npos) flags |= trax::TRAX_REGION_POLYGON;
    } else {
        if (list.find("path") != std::string::npos) flags |= trax::TRAX_IMAGE_PATH;
        if (list.find("memory") != std::string::npos) flags |= trax::TRAX_IMAGE_MEMORY;
        if (list.find("buffer") != std::string::npos) flags |= trax::TRAX_IMAGE_BUFFER;
    }
    return flags;
}

cv::Mat toGrey(const trax::Image& image)
{
    switch (image.type()) {
    case trax::TRAX_IMAGE_PATH:
        return cv::imread(image.path(), cv::IMREAD_GRAYSCALE);
    case trax::TRAX_IMAGE_BUFFER:
        return cv::imdecode(image.data(), cv::IMREAD_GRAYSCALE);
    case trax::TRAX_IMAGE_MEMORY: {
        const bool rgb = image.format() == trax::TRAX_IMAGE_MEMORY_RGB;
        cv::Mat wrapped(image.height(), image.width(), rgb ? CV_8UC3 : CV_8UC1,
                        const_cast<uint8_t*>(image.data().data()));
        cv::Mat grey;
        if (rgb) cv::cvtColor(wrapped, grey, cv::COLOR_RGB2GRAY);
        else grey = wrapped.clone();
        return grey;
    }
    default:
        return cv::Mat();
    }
}

std::string describe(const trax::Image& image)
{
    switch (image.type()) {
    case trax::TRAX_IMAGE_PATH: return "path:" + image.path();
    case trax::TRAX_IMAGE_MEMORY:
        return "memory:" + std::to_string(image.width()) + "x" + std::to_string(image.height());
    case trax::TRAX_IMAGE_BUFFER: return "buffer:" + image.mime();
    default: return "other";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    trax::Metadata metadata(trax::TRAX_REGION_RECTANGLE,
                            trax::TRAX_IMAGE_PATH | trax::TRAX_IMAGE_MEMORY | trax::TRAX_IMAGE_BUFFER,
                            "fake");
    int at = 0;
    std::string mode, logPath;
    double value = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--version" && hasValue) metadata.version = std::atoi(argv[++i]);
        else if (a == "--regions" && hasValue) metadata.regionFormats = listFlags(argv[++i], true);
        else if (a == "--images" && hasValue) metadata.imageFormats = listFlags(argv[++i], false);
        else if (a == "--at" && hasValue) at = std::atoi(argv[++i]);
        else if (a == "--log" && hasValue) logPath = argv[++i];
        else if (mode.empty()) mode = a;
        else value = std::atof(a.c_str());
    }

    // Garbage needs the raw protocol descriptor, so this mode serves on
    // copies of the standard streams instead of the channel the environment names.
    int rawOut = -1, quitOut = -1;  // quitOut outlives the server's own descriptor
    std::unique_ptr<trax::Server> server;
    if (mode == "garbage" || mode == "answer-quit") {
        const int in = ::dup(0);
        rawOut = ::dup(1);
        quitOut = ::dup(rawOut);
        ::dup2(2, 1);
        server = std::make_unique<trax::Server>(metadata, trax::trax_no_log, in, rawOut);
    } else {
        server = std::make_unique<trax::Server>(metadata, trax::trax_no_log);
    }

    std::ofstream log;
    if (!logPath.empty()) log.open(logPath, std::ios::app);
    trax::Rectangle init;
    int frames = 0, sinceInit = 0;
    while (true) {
        trax::Image image;
        trax::Region region;
        trax::Properties properties;
        const int request = server->wait(image, region, properties);
        if (request == trax::TRAX_INITIALIZE) {
            init = region.bounds();
            sinceInit = 0;
            if (log.is_open())
                log << "init " << ::getpid() << " " << describe(image) << " " << region.encode()
                    << std::endl;
            if (mode == "late") std::this_thread::sleep_for(std::chrono::milliseconds(int(value)));
            server->reply(trax::Region::createRectangle(init.x, init.y, init.width, init.height));
            continue;
        }
        if (request == trax::TRAX_QUIT && mode == "answer-quit") {
            std::signal(SIGPIPE, SIG_DFL);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const char bye[] = "@@TRAX:quit \n";
            return ::write(quitOut, bye, sizeof bye - 1) < 0 ? 1 : 0;
        }
        if (request == trax::TRAX_QUIT && mode == "linger")
            std::this_thread::sleep_for(std::chrono::hours(1));
        if (request != trax::TRAX_FRAME) break;
        ++frames;
        ++sinceInit;
        if (log.is_open()) log << "frame " << ::getpid() << " " << describe(image) << std::endl;
        if (frames == at) {
            if (mode == "crash") std::abort();
            if (mode == "exit") std::_Exit(3);
            if (mode == "hang") std::this_thread::sleep_for(std::chrono::hours(1));
            if (mode == "quit") break;
            if (mode == "garbage" || mode == "answer-quit") {
                const char bad[] = "@@TRAX:state \"1,2\" \n";
                if (::write(rawOut, bad, sizeof bad - 1) < 0) return 1;
                continue;  // the server still waits for its reply; the client must not
            }
        }
        trax::Rectangle box = init;
        if (mode == "shift") box.x += float(value * sinceInit);
        if (mode == "far") box.x = float(value);
        if (mode == "point") box = {init.x + init.width / 2, init.y + init.height / 2, 0, 0};
        if (mode == "slow" || mode == "late") std::this_thread::sleep_for(std::chrono::milliseconds(int(value)));
        if (mode == "detect") {
            const cv::Mat grey = toGrey(image);
            if (grey.empty()) return 4;
            const cv::Rect found = cv::boundingRect(grey > 128);
            box = {float(found.x), float(found.y), float(found.width), float(found.height)};
        }
        server->reply(trax::Region::createRectangle(box.x, box.y, box.width, box.height));
    }
    return 0;
}
