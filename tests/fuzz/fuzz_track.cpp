// libFuzzer target for one tracker's frame operation, as the TraX loop drives
// it (debug off, log level 0, no windows): a small frame (1x1 to 320x320, one
// or three channels) with a picture of a chosen kind, an initial box that may
// be empty, negative, huge or outside the image, and a few frames moving the
// picture. Built once per frame loop (FUZZ_FENWIX, or a Nalvex library).
// Findings: a crash, a sanitizer report, any exception but Log::fatal's, and
// a frame not handed back at its own size as 8-bit BGR.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "FuzzSupport.h"
#include "Helper/helper.h"
#include "Textures.h"
#include "host/Log.h"
#include "ui/RecordingDisplay.h"

#ifdef FUZZ_FENWIX
#include "fenwix/Fenwix.h"
using FuzzedTracker = Fenwix;
#else
#include "nalvex/Nalvex.h"
using FuzzedTracker = Nalvex;
#endif

namespace {

constexpr int kMaxSide = 320;
// The widest coordinate a host hands over: the protocol lets 1e7 through,
// the offline ground-truth reader 2^24.
constexpr int kHuge = 1 << 24;

// One coordinate of the initial box, of a kind chosen by the input.
int boxValue(FuzzedDataProvider& in, int extent) {
    switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0: return in.ConsumeIntegralInRange(0, extent);
    case 1: return in.ConsumeIntegralInRange(-extent, -1);
    case 2: return 0;
    case 3: return in.ConsumeIntegralInRange(1, 4);
    case 4: return extent + in.ConsumeIntegralInRange(0, 64);
    case 5: return in.ConsumeBool() ? kHuge : -kHuge;
    default: return in.ConsumeIntegralInRange(-kHuge, kHuge);
    }
}

cv::Mat picture(FuzzedDataProvider& in, cv::Size size) {
    cv::RNG rng(in.ConsumeIntegral<uint32_t>());
    cv::Mat image;
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        image = texturedBackground(size, rng);
        break;
    case 1:
        image.create(size, CV_8UC3);
        rng.fill(image, cv::RNG::UNIFORM, 0, 256);
        break;
    case 2:
        image = cv::Mat(size, CV_8UC3, cv::Scalar::all(in.ConsumeIntegral<uint8_t>()));
        break;
    default: {
        // The input's own bytes, repeated over the frame.
        const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(64);
        image.create(size, CV_8UC3);
        uint8_t* p = image.ptr<uint8_t>();
        for (size_t i = 0; i < image.total() * 3; ++i) p[i] = bytes.empty() ? 0 : bytes[i % bytes.size()];
        break;
    }
    }
    return image;
}

cv::Mat moved(const cv::Mat& image, cv::Point shift, bool grey) {
    cv::Mat out;
    const cv::Matx23d translation(1, 0, shift.x, 0, 1, shift.y);
    cv::warpAffine(image, out, translation, image.size(), cv::INTER_NEAREST, cv::BORDER_REFLECT);
    if (grey) cv::cvtColor(out, out, cv::COLOR_BGR2GRAY);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cv::setNumThreads(1);
    cv::setRNGSeed(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const cv::Size frameSize(in.ConsumeIntegralInRange(1, kMaxSide),
                             in.ConsumeIntegralInRange(1, kMaxSide));
    const bool grey = in.ConsumeBool();
    const int frames = in.ConsumeIntegralInRange(1, 4);
    // The initial region as a host gives it: a box alone, a box and its
    // corners (the TraX loop), or a polygon and its bounding box (the
    // offline run on polygon ground truth).
    cv::Rect box;
    std::vector<cv::Point2f> corners;
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
    case 1:
        box.x = boxValue(in, frameSize.width);
        box.y = boxValue(in, frameSize.height);
        box.width = boxValue(in, frameSize.width);
        box.height = boxValue(in, frameSize.height);
        if (in.ConsumeBool()) corners = rectToCorners(box);
        break;
    default:
        for (int i = 0; i < 4; ++i)
            corners.emplace_back(float(boxValue(in, frameSize.width)) + in.ConsumeProbability<float>(),
                                 float(boxValue(in, frameSize.height)) + in.ConsumeProbability<float>());
        box = cv::boundingRect(corners);
        break;
    }
    const cv::Point step(in.ConsumeIntegralInRange(-12, 12), in.ConsumeIntegralInRange(-12, 12));
    const cv::Mat base = picture(in, frameSize);

    if (std::getenv("FUZZ_TRACK_VERBOSE"))  // to read a finding: what the input decodes to
        std::fprintf(stderr, "frames %d of %dx%d, %s; box (%d, %d, %d, %d), %zu corners; step (%d, %d)\n",
                     frames, frameSize.width, frameSize.height, grey ? "grey" : "colour", box.x, box.y,
                     box.width, box.height, corners.size(), step.x, step.y);

    fuzz::QuietConsole console;
    ScopedRecordingDisplay display;
    Log::setLevel(0);
    std::unique_ptr<FuzzedTracker> tracker(new FuzzedTracker());
    tracker->debug = false;
    tracker->firstBB = box;
    tracker->firstCorners = corners;

    for (int k = 0; k < frames; ++k) {
        tracker->frame = moved(base, step * k, grey);
        try {
            tracker->track();
        } catch (const std::runtime_error& error) {
            if (!fuzz::isFatalReport(error)) throw;
            return 0;  // the program's fatal end: nothing follows
        }
        fuzz::check(tracker->frameCount == k + 1, "one frame counted per call");
        fuzz::check(tracker->frame.size() == frameSize && tracker->frame.type() == CV_8UC3,
                    "frame handed back at its own size as 8-bit BGR");
    }
    return 0;
}
