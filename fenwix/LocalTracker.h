#pragma once
// One square cell of the Fenwix grid: a patch of the object that follows its
// own content from frame to frame, and the small state machine that decides
// whether its displacement votes for the object's motion.

#include <ostream>

#include <opencv2/core.hpp>

class LocalTracker {
public:
    // Values of `state`.
    static constexpr int Inlier = 1;      // matched, votes with its weight
    static constexpr int Outlier = 2;     // disabled: not matched, no vote, not drawn
    static constexpr int Transition = 3;  // matched, no vote, proving itself

    // `state` and `weight` get their first values from reinit(), which the
    // grid builder calls right after construction.
    LocalTracker(const cv::Point& offset, int size, bool context);

    void setStateInlier();
    void setStateOutlier(int frame);
    void setStateTransition();
    // Moves the cell: prevTL = tl, tl = point, displacement = tl - prevTL.
    void updateTL(const cv::Point& point);
    // Puts the cell back at its grid position inside `box`; a square that is
    // not wholly inside `image` makes it outlier with disabledFrame 0.
    void reinit(const cv::Mat& image, const cv::Rect& box, int newState, int neededFrames);
    // Green inlier, yellow transition, blue context cell; outliers are not drawn.
    void draw(cv::Mat image) const;

    // The cell's square on the frame.
    cv::Rect square() const { return cv::Rect(tl.x, tl.y, size, size); }

    cv::Point tl;
    cv::Point prevTL;
    int state = Inlier;
    cv::Point displacement;
    int weight = 0;             // consecutive frames agreeing with the chosen displacement
    cv::Point offset;           // top-left offset inside the object box (grid position)
    int size;                   // side of the square in pixels
    bool context;               // re-initialisation always puts it into transition
    int disabledFrame = -10;    // frame it was last disabled at; 0: left search area or image
    int transitionFrames = -1;  // agreeing frames needed in transition; -1: the tracker's
};

// " [Tracker] tl: [x, y], prevTL: ..., weight: w" without a line end.
std::ostream& operator<<(std::ostream& stream, const LocalTracker& cell);
