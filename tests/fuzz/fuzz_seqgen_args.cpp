// libFuzzer target for the sequence generator's command line: the input is
// split at NUL bytes into arguments and parsed. An accepted command must be
// one the generator can make: its options pass validation, and the first
// frames (at most three, frames of up to 640x480) render at the asked size
// with every ground-truth box inside the frame. Findings: a crash, a sanitizer
// report, an exception, an accepted command the generator cannot make.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "FuzzSupport.h"
#include "SeqgenArgs.h"
#include "SequenceRenderer.h"

namespace {

constexpr size_t kMaxArgs = 32;
constexpr int kMaxRendered = 3;
constexpr int kMaxRenderedArea = 640 * 480;

std::vector<std::string> splitArgs(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (size_t i = 0; i < size && args.size() < kMaxArgs; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += char(data[i]);
        }
    }
    if (!current.empty() && args.size() < kMaxArgs) args.push_back(current);
    return args;
}

// The first frames of an accepted sequence: a prefix of a valid sequence
// is valid (occlusion cut at the new end).
SequenceOptions firstFrames(SequenceOptions options) {
    options.frames = std::min(options.frames, kMaxRendered);
    if (options.occludeLast > options.frames) {
        options.occludeFirst = std::min(options.occludeFirst, options.frames);
        options.occludeLast = options.frames;
    }
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cv::setNumThreads(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SeqgenCommand command;
    const std::string problem = parseSeqgenArgs(splitArgs(data, size), command);
    if (!problem.empty() || command.help) return 0;
    fuzz::check(!command.outDir.empty(), "an accepted command names its folder");
    fuzz::check(validateOptions(command.options).empty(), "accepted options are valid");

    const SequenceOptions options = firstFrames(command.options);
    fuzz::check(validateOptions(options).empty(), "the first frames of a valid sequence are valid");
    if (options.frameSize.area() > kMaxRenderedArea) return 0;

    const SequenceRenderer renderer(options);
    const cv::Rect image(cv::Point(0, 0), options.frameSize);
    fuzz::check(int(renderer.truth.size()) == options.frames, "one truth per frame");
    for (int index = 1; index <= options.frames; ++index) {
        cv::Mat frame, coverage;
        renderer.render(index, frame, &coverage);
        fuzz::check(frame.size() == options.frameSize, "frame of the asked size");
        fuzz::check(frame.type() == (options.grey ? CV_8UC1 : CV_8UC3), "frame of the asked kind");
        fuzz::check(coverage.size() == options.frameSize && coverage.type() == CV_8UC1,
                    "coverage of the frame's size");
        const cv::Rect box = renderer.truth[index - 1].box;
        fuzz::check((box & image) == box && box.area() > 0, "object box inside the frame");
    }
    return 0;
}
