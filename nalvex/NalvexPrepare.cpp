// Frame preparation (enlargement of small objects' frames, the working box)
// and the mapping of the working box back to the host's frame.

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "Helper/helper.h"
#include "host/Log.h"
#include "nalvex/Nalvex.h"

namespace {

// Margin added at the top and left of the working box.
const int kBoxMargin = 7;

}  // namespace

bool hasPositiveArea(const cv::Rect& box) { return box.width > 0 && box.height > 0; }

void Nalvex::prepare() {
    frameCount += 1;
    if (frameCount == 1) {
        originalFirstBB = firstBB;
        frameScale = 1;
        if (hasPositiveArea(firstBB)) {
            const int side = std::min(firstBB.width, firstBB.height);
            if (side <= 39) {
                frameScale = int(std::ceil(40.0f / float(side)));
                Log(0) << "Scale to be applied: " << frameScale << std::endl;
                firstBB = cv::Rect(firstBB.x * frameScale, firstBB.y * frameScale,
                                   firstBB.width * frameScale, firstBB.height * frameScale);
                Log(1) << "Scaled first BB: " << firstBB << std::endl;
            }
            objectBB = cv::Rect(firstBB.x - kBoxMargin, firstBB.y - kBoxMargin,
                                firstBB.width + kBoxMargin, firstBB.height + kBoxMargin);
        }
    }

    originalFrame = frame.clone();
    if (frameScale > 1)
        cv::resize(frame, frame, cv::Size(), frameScale, frameScale, cv::INTER_LINEAR);

    if (frameCount == 1) {
        firstFrame = frame;
        Log(1) << "Frame size: " << frame.size() << std::endl;
        loadTrainingImages();
    }
}

cv::Rect Nalvex::getObjectROI() {
    const cv::Rect r(objectBB.x + kBoxMargin, objectBB.y + kBoxMargin, objectBB.width - kBoxMargin,
                     objectBB.height - kBoxMargin);
    return cv::Rect(r.x / frameScale, r.y / frameScale, r.width / frameScale,
                    r.height / frameScale);
}
