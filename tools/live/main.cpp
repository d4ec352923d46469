// live: runs a tracker on a camera or a video file in a window. The operator
// drags the object's box (or gives it with --box); the tracker's box and a
// trail of its recent centres follow the object in "Tracker".

#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "LiveArgs.h"
#include "SequenceSource.h"
#include "SiblingProgram.h"
#include "TrackerKinds.h"
#include "host/CameraRunner.h"
#include "ui/Display.h"

namespace {

// Every tracker name the program answers to, the sibling's included.
std::vector<std::string> offeredKinds() {
    std::vector<std::string> kinds = trackerKinds();
#ifdef LIVE_SIBLING
    kinds.push_back("nalvex");
#endif
    return kinds;
}

std::unique_ptr<FrameSource> openSource(const LiveArgs& args) {
    if (args.video.empty()) return display::openCamera(args.camera);
    if (validFramePattern(args.video)) return std::make_unique<SequenceSource>(args.video);
    return display::openVideo(args.video);
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    LiveArgs args;
    const std::string problem = parseLiveArgs(std::vector<std::string>(argv + 1, argv + argc), args);
    if (args.help) {
        std::cout << liveUsage(offeredKinds());
        return 0;
    }
    if (!problem.empty()) {
        std::cerr << "live: " << problem << "\n" << liveUsage(offeredKinds());
        return 2;
    }
    const std::vector<std::string> kinds = trackerKinds();
    if (std::find(kinds.begin(), kinds.end(), args.kind) == kinds.end()) {
#ifdef LIVE_SIBLING
        if (args.kind == "nalvex") return runSibling("live-nalvex", argv, "live");
#endif
        std::cerr << "live: unknown tracker '" << args.kind << "'\n" << liveUsage(offeredKinds());
        return 2;
    }

    const bool windows = display::displayAvailable();
    if (!args.box && !windows) {
        std::cerr << "live: selecting the object with the mouse needs a display; without one,"
                     " give its box with --box X,Y,W,H\n";
        return 1;
    }
    std::ofstream output;
    if (!args.output.empty()) {
        output.open(args.output);
        if (!output) {
            std::cerr << "live: cannot write " << args.output << "\n";
            return 1;
        }
    }

    LiveRunOptions options;
    options.sourceName =
        args.video.empty() ? "camera " + std::to_string(args.camera) : "video '" + args.video + "'";
    options.box = args.box;
    options.corners = args.corners;
    options.boxes = args.output.empty() ? nullptr : &output;
    options.boxesName = args.output;
    try {
        cv::Ptr<Tracker> tracker = makeTracker(args.kind);
        tracker->debug = args.debug && windows;
        std::unique_ptr<FrameSource> source = openSource(args);
        // Without a display nobody watches: a file runs as fast as it can and
        // ends at its last frame.
        if (windows && !args.video.empty()) {
            options.framesPerSecond = playbackRate(args, source->framesPerSecond());
            options.holdAtEnd = !args.exitAtEnd;
        }
        runWebcam(tracker, *source, options);
    } catch (const std::exception& error) {
        std::cerr << "live: " << error.what() << std::endl;
        return 1;
    }
    if (output.is_open()) {
        output.close();
        if (!output) {
            std::cerr << "live: cannot write " << args.output << std::endl;
            return 1;
        }
    }
    return 0;
}
