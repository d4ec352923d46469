/*
 * Keeps one cell's position and voting state. A cell sits at a fixed offset from the object box;
 * reinit puts it back there through updateTL, then picks its state, while the setters change state
 * alone. Leaving the inliers also clears the weight.
 */
#include "fenwix/LocalTracker.h"

#include "Helper/helper.h"

LocalTracker::LocalTracker(const cv::Point& offset, int size, bool context)
    : offset(offset), size(size), context(context) {}

void LocalTracker::setStateInlier() { state = Inlier; }

void LocalTracker::setStateOutlier(int frame) {
    disabledFrame = frame;
    state = Outlier;
    weight = 0;
}

void LocalTracker::setStateTransition() {
    state = Transition;
    weight = 0;
}

// prevTL must be saved before tl is overwritten: moving from (10, 5) to (13, 4) leaves
// displacement (3, -1).
void LocalTracker::updateTL(const cv::Point& point) {
    prevTL = tl;
    tl = point;
    displacement = tl - prevTL;
}

void LocalTracker::reinit(const cv::Mat& image, const cv::Rect& box, int newState,
                          int neededFrames) {
    weight = 0;
    transitionFrames = neededFrames;
    updateTL(box.tl() + offset);
    // Lying outside the image overrides everything, and a context cell goes to Transition whatever
    // newState asks.
    if (!rectInsideImageCheck(image, square()))
        setStateOutlier(0);
    else if (context)
        setStateTransition();
    else
        state = newState;
}

// The Mat parameter shares its pixels with the caller's image, so the square appears there; the
// context colour replaces the state colour.
void LocalTracker::draw(cv::Mat image) const {
    if (state == Outlier) return;
    cv::Scalar colour(0, 255, 0);
    if (state == Transition) colour = cv::Scalar(0, 255, 255);
    if (context) colour = cv::Scalar(255, 0, 0);
    drawRect(image, square(), colour, 1);
}

std::ostream& operator<<(std::ostream& stream, const LocalTracker& cell) {
    return stream << " [Tracker] tl: " << cell.tl << ", prevTL: " << cell.prevTL
                  << ", displacement: " << cell.displacement << ", size: " << cell.size
                  << ", state: " << cell.state << ", context: " << (cell.context ? 1 : 0)
                  << ", weight: " << cell.weight;
}
