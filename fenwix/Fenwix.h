#pragma once
// The displacement-flow tracker: a multi-size grid of small cells covers the
// object box; each frame the inlier cells vote on the object's translation,
// disagreeing cells are disabled and brought back later.

#include <vector>

#include <opencv2/core.hpp>

#include "fenwix/CellMatcher.h"
#include "fenwix/LocalTracker.h"
#include "host/Tracker.h"

class Fenwix : public Tracker {
public:
    Fenwix() = default;

    // Builds the grid on the first frame (the answer is firstBB itself);
    // afterwards moves currentBB by the best-supported cell displacement.
    void track() override;

    // Lays the grid layers over currentBB, keeping the cells whose top-left or
    // top-right corner lies in the firstCorners region; draws them on frame.
    // Needs the initial box in currentBB and the first grey frame in frameGray.
    void initMultiSizeTrackers();
    // Appends a cell at box top-left + offset, inlier when its square lies in
    // the image, otherwise outlier.
    void addTracker(const cv::Mat& image, const cv::Rect& box, const cv::Point& offset,
                    const int& size, bool context);
    // Re-enables, at their grid positions in currentBB, the cells disabled more
    // than minDisabledFrames frames ago; they need neededFrames agreeing
    // frames before voting (0: vote at once). Negative values: the defaults.
    void disabledTrackersToTransitionIndipendently(int minDisabledFrames, int neededFrames);

    // The cell's search window in the current frame: its square grown by
    // searchMargin on every side.
    cv::Rect searchWindow(const LocalTracker& cell) const;

    int searchMargin = 20;          // pixels around a cell searched in the next frame
    int maxDisplacementDiff = 7;    // per-axis disagreement that still keeps a cell enabled
    int voteQuantum = 1;            // displacement / voteQuantum is the vote key
    int transitionFrames = 3;       // default agreeing frames before a re-enabled cell votes
    int reinitAfterFrames = 20;     // periodic re-enabling takes cells disabled longer than this
    std::vector<int> cellSizes;     // layer plan: cell side per layer,
    std::vector<int> cellSpacings;  // and gap between neighbouring cells (negative: overlap)
    cv::Mat prevFrameGray;          // grey frame of the previous call; the templates' source
    std::vector<LocalTracker> trackers;

private:
    void computeLayerPlan();
    // Matches every enabled cell and collects the inlier votes; returns the
    // highest vote total on one key and leaves its displacement in `best`.
    int matchAndVote(cv::Point& best);
    // The part of the current frame that the search windows of the enabled
    // cells cover: what the matcher sums energies over.
    cv::Rect windowsBound() const;
    // Disables the cells that disagree with `chosen`, promotes the transition
    // cells that agreed long enough; counts inliers and outliers.
    void judgeCells(const cv::Point& chosen, int& inliers, int& outliers, int& disabled);

    // Per-frame scratch, kept to avoid allocating in the frame loop.
    std::vector<int> votes;  // dense vote table over the keys of +-searchMargin
    std::vector<int> votesX, votesY;
    CellMatcher matcher;
    cv::Mat scores;  // float frames' score map
};
