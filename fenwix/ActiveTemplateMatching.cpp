#include "fenwix/ActiveTemplateMatching.h"

#include <opencv2/imgproc.hpp>

#include "Helper/helper.h"

namespace {

// Margin added on every side of the last box to form the search region.
constexpr int searchGrowth = 40;
// The template is refreshed from the match on every call whose number is a
// multiple of this.
constexpr int refreshEvery = 6;

}  // namespace

cv::Rect ActiveTemplateMatching(cv::Mat image, cv::Rect box) {
    static cv::Mat reference;
    static cv::Rect activeTemplateROI;
    static int activeTemplateFrameCount = 0;

    ++activeTemplateFrameCount;
    if (activeTemplateFrameCount == 1) {
        // Only pixels inside the image can become the template; a box that
        // lies wholly outside leaves it empty and the object is never found.
        cv::Rect inside = box;
        rectInsideImage(image, inside);
        reference = image(inside).clone();
        activeTemplateROI = box;
        return box;
    }

    cv::Rect searchRegion = rectSum2(activeTemplateROI, searchGrowth);
    rectInsideImage(image, searchRegion);
    // The working copy is taken before anything is drawn on the caller's image.
    const cv::Mat region = image(searchRegion).clone();

    drawRect(image, searchRegion, cv::Scalar(0, 0, 255), 1);
    if (!reference.empty()) showImage(reference, "Current Template");

    if (reference.empty() || reference.cols > region.cols || reference.rows > region.rows ||
        reference.type() != region.type()) {
        activeTemplateROI = cv::Rect(activeTemplateROI.tl(), box.size());
        return activeTemplateROI;
    }

    cv::Mat scores;
    cv::matchTemplate(region, reference, scores, cv::TM_CCOEFF_NORMED);
    cv::Point location;
    cv::minMaxLoc(scores, nullptr, nullptr, nullptr, &location);

    activeTemplateROI = cv::Rect(searchRegion.tl() + location, box.size());
    drawRect(image, activeTemplateROI, cv::Scalar(0, 255, 0), 1);

    if (activeTemplateFrameCount % refreshEvery == 0) {
        // An empty answer box would leave nothing to follow.
        const cv::Rect match(location, box.size());
        if (!match.empty() && rectInsideImageCheck(region, match))
            reference = region(match).clone();
    }
    return activeTemplateROI;
}
