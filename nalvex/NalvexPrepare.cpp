// Frame preparation (enlargement of small objects' frames, the working box)
// and the mapping of the working box back to the host's frame.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>

#include <opencv2/imgproc.hpp>

#include "Helper/helper.h"
#include "host/Log.h"
#include "nalvex/Nalvex.h"

namespace {

// Margin added at the top and left of the working box.
const int kBoxMargin = 7;
// The enlarged frame is kept within this many pixels: a tiny box on a large
// frame would otherwise ask for gigabytes per frame. The bound still lets a
// 10-pixel object on a 1920x1080 frame be enlarged by its full factor of 4.
const int64_t kMaxWorkingPixels = int64_t(1920) * 1080 * 4 * 4;
// Box corners beyond this distance lie outside any frame; holding them there
// keeps every later sum of a corner and a side within int.
const int64_t kFarAway = int64_t(1) << 29;

int64_t farAway(int64_t v) { return std::clamp(v, -kFarAway, kFarAway); }

cv::Rect boxFromCorners(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    x0 = farAway(x0);
    y0 = farAway(y0);
    return cv::Rect(int(x0), int(y0), int(farAway(x1) - x0), int(farAway(y1) - y0));
}

int scaled(int v, int factor) { return cv::saturate_cast<int>(int64_t(v) * factor); }

bool fitsEnlarged(cv::Size size, int factor) {
    return int64_t(size.width) * size.height * factor * factor <= kMaxWorkingPixels;
}

// The largest factor, at most `wanted` and at least 1, that keeps a frame of
// this size within kMaxWorkingPixels once enlarged.
int largestFactor(cv::Size size, int wanted) {
    int factor = wanted;
    while (factor > 1 && !fitsEnlarged(size, factor)) --factor;
    return factor;
}

// One line on standard error, written at once so that it stays whole.
void reportTooLarge(int frameNumber, cv::Size size, int factor) {
    const std::string line = "Nalvex: frame " + std::to_string(frameNumber) + " (" +
                             std::to_string(size.width) + "x" + std::to_string(size.height) +
                             ") enlarged by " + std::to_string(factor) + " would pass " +
                             std::to_string(kMaxWorkingPixels) +
                             " pixels; not tracked, answering with the last box\n";
    std::cerr << line << std::flush;
}

}  // namespace

bool hasPositiveArea(const cv::Rect& box) { return box.width > 0 && box.height > 0; }

bool Nalvex::prepare() {
    frameCount += 1;
    if (frameCount == 1) {
        originalFirstBB = firstBB;
        frameScale = 1;
        if (hasPositiveArea(firstBB)) {
            const int side = std::min(firstBB.width, firstBB.height);
            if (side <= 39) {
                frameScale = int(std::ceil(40.0f / float(side)));
                const int largest = largestFactor(frame.size(), frameScale);
                if (frameScale > largest) {
                    Log::warning("Frame enlargement limited to " + toString(largest) +
                                 " by the frame size");
                    frameScale = largest;
                }
            }
            if (frameScale > 1) {
                Log(0) << "Scale to be applied: " << frameScale << std::endl;
                firstBB = cv::Rect(scaled(firstBB.x, frameScale), scaled(firstBB.y, frameScale),
                                   scaled(firstBB.width, frameScale),
                                   scaled(firstBB.height, frameScale));
                Log(1) << "Scaled first BB: " << firstBB << std::endl;
            }
            objectBB = boxFromCorners(int64_t(firstBB.x) - kBoxMargin,
                                      int64_t(firstBB.y) - kBoxMargin,
                                      int64_t(firstBB.x) + firstBB.width,
                                      int64_t(firstBB.y) + firstBB.height);
        }
    }

    // The factor stays fixed for the sequence; a later frame larger than the
    // first may not fit the bound once enlarged by it. Frames that are not
    // enlarged are never refused.
    if (frameScale > 1 && !fitsEnlarged(frame.size(), frameScale)) {
        reportTooLarge(frameCount, frame.size(), frameScale);
        return false;
    }
    originalFrame = frame.clone();
    // The first frame's learning reads much of the frame, and drawings need
    // all of it: the whole working frame is made at once (its grey before
    // anything is drawn). Other frames make what they read.
    enlargedFrame.reset(frame, frameScale);
    drawingOnFrame = frameCount == 1 || drawsOnFrame();
    if (drawingOnFrame) {
        frame = enlargedFrame.wholeColour();
        enlargedFrame.wholeGrey();
    }

    if (frameCount == 1) {
        firstFrame = frame;
        Log(1) << "Frame size: " << frame.size() << std::endl;
        loadTrainingImages();
    }
    return true;
}

bool Nalvex::drawsOnFrame() const {
    return debug || drawKeyPoint || drawKPNegativeDiscarded || houghDebug || debugScale;
}

cv::Rect Nalvex::getObjectROI() {
    const cv::Rect r(objectBB.x + kBoxMargin, objectBB.y + kBoxMargin, objectBB.width - kBoxMargin,
                     objectBB.height - kBoxMargin);
    return cv::Rect(r.x / frameScale, r.y / frameScale, r.width / frameScale,
                    r.height / frameScale);
}
