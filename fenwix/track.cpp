// Frame tracking: template matching of every enabled cell, displacement
// voting, judging the cells against the chosen displacement, and the two
// re-enabling regimes for disabled cells.

#include <algorithm>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "Helper/helper.h"
#include "fenwix/Fenwix.h"
#include "host/Log.h"

namespace {

// Vote weight of an inlier cell from its run of agreeing frames: 1 up to 9
// frames, then one more per ten frames, at most 5.
int voteWeight(int weight) { return weight > 9 ? std::min(1 + weight / 10, 5) : 1; }

}  // namespace

void Fenwix::track() {
    prepare();

    if (frameCount == 1) {
        currentBB = firstBB;
        if (firstCorners.empty()) firstCorners = rectToCorners(firstBB);
        initMultiSizeTrackers();
        Log(0) << "Total final trackers: " << trackers.size() << std::endl << std::endl;
        if (debug) showImage(frame, "Tracker");
        prevFrameGray = frameGray.clone();
        return;
    }

    cv::Point chosen;
    const int maxVotes = matchAndVote(chosen);
    if (maxVotes <= 39) chosen = cv::Point(medianVector(votesX), medianVector(votesY));

    int inliers = 0, outliers = 0, disabled = 0;
    judgeCells(chosen, inliers, outliers, disabled);

    rectUpdate(currentBB, chosen);
    rectInsideImage(frameGray, currentBB);

    const int total = int(trackers.size());
    Log(2) << "Trackers: " << total << ", inlier: " << inliers
           << ", transition: " << (total - inliers - outliers) << ", disabled now: " << disabled
           << std::endl;
    Log(2) << "BestDisplacement: " << chosen << ", with votes: " << maxVotes << std::endl;

    // With no cells the ratio is not a number and neither regime runs.
    if (total > 0) {
        const float ratio = float(inliers) / float(total);
        if (ratio < 0.15f) disabledTrackersToTransitionIndipendently(1, 1);
        if (frameCount % 15 == 0 && ratio < 0.45f)
            disabledTrackersToTransitionIndipendently(-1, -1);
    }

    if (debug)
        for (const LocalTracker& cell : trackers) cell.draw(frame);

    cv::swap(prevFrameGray, frameGray);
}

int Fenwix::matchAndVote(cv::Point& best) {
    CV_Assert(searchMargin >= 0 && voteQuantum >= 1);
    const int keyRange = searchMargin / voteQuantum;
    const int keySide = 2 * keyRange + 1;
    votes.assign(size_t(keySide) * keySide, 0);
    votesX.clear();
    votesY.clear();

    // 8-bit frames are matched exactly, up to the exact matcher's largest
    // template; larger cells and float frames through OpenCV. Cells of a
    // frame that cannot be matched against the previous one stay unmatched.
    const bool exact = frameGray.type() == CV_8UC1 && prevFrameGray.type() == CV_8UC1;
    const bool comparable = exact || (frameGray.type() == CV_32FC1 &&
                                      prevFrameGray.type() == CV_32FC1);
    if (exact) matcher.setFrame(frameGray, windowsBound());
    const cv::Rect searchArea = rectScale(currentBB, 1.5f);
    int maxVotes = 0;
    best = cv::Point(0, 0);

    for (LocalTracker& cell : trackers) {
        if (cell.state == LocalTracker::Outlier) continue;
        if (!searchArea.contains(cell.tl)) {
            cell.setStateOutlier(0);
            continue;
        }
        // Both the window and the template must lie in their frames: after a
        // frame of another size the previous frame may not hold the square.
        const cv::Rect window = searchWindow(cell);
        if (!comparable || !rectInsideImageCheck(frameGray, window) ||
            !rectInsideImageCheck(prevFrameGray, cell.square()))
            continue;

        const cv::Mat templ = prevFrameGray(cell.square());
        cv::Point location;
        if (exact && templ.total() <= size_t(CellMatcher::maxTemplatePixels)) {
            location = matcher.match(window, templ);
        } else {
            cv::matchTemplate(frameGray(window), templ, scores, cv::TM_CCORR_NORMED);
            cv::minMaxLoc(scores, nullptr, nullptr, nullptr, &location);
        }
        cell.updateTL(window.tl() + location);

        if (cell.state != LocalTracker::Inlier) continue;
        const int weight = voteWeight(cell.weight);
        const cv::Point key(cell.displacement.x / voteQuantum, cell.displacement.y / voteQuantum);
        int& total = votes[size_t(key.y + keyRange) * keySide + (key.x + keyRange)];
        total += weight;
        if (total > maxVotes) {
            maxVotes = total;
            best = cell.displacement;
        }
        votesX.insert(votesX.end(), weight, cell.displacement.x);
        votesY.insert(votesY.end(), weight, cell.displacement.y);
    }
    return maxVotes;
}

cv::Rect Fenwix::searchWindow(const LocalTracker& cell) const {
    return cv::Rect(cell.tl.x - searchMargin, cell.tl.y - searchMargin,
                    cell.size + 2 * searchMargin, cell.size + 2 * searchMargin);
}

cv::Rect Fenwix::windowsBound() const {
    cv::Rect bound;
    for (const LocalTracker& cell : trackers)
        if (cell.state != LocalTracker::Outlier) bound |= searchWindow(cell);
    return bound & cv::Rect(0, 0, frameGray.cols, frameGray.rows);
}

void Fenwix::judgeCells(const cv::Point& chosen, int& inliers, int& outliers, int& disabled) {
    for (LocalTracker& cell : trackers) {
        if (cell.state != LocalTracker::Outlier) {
            const cv::Point diff = cell.displacement - chosen;
            if (std::abs(diff.x) > maxDisplacementDiff || std::abs(diff.y) > maxDisplacementDiff) {
                cell.setStateOutlier(frameCount);
                ++disabled;
                if (debug) drawRect(frame, cell.square(), cv::Scalar(0, 0, 255), 1);
            } else {
                ++cell.weight;
                if (cell.state == LocalTracker::Transition) {
                    const int needed =
                        cell.transitionFrames == -1 ? transitionFrames : cell.transitionFrames;
                    if (cell.weight >= needed) cell.setStateInlier();
                }
            }
        }
        if (cell.state == LocalTracker::Outlier) ++outliers;
        if (cell.state == LocalTracker::Inlier) ++inliers;
    }
}

void Fenwix::disabledTrackersToTransitionIndipendently(int minDisabledFrames, int neededFrames) {
    if (minDisabledFrames < 0) minDisabledFrames = reinitAfterFrames;
    if (neededFrames < 0) neededFrames = transitionFrames;
    const int newState = neededFrames != 0 ? LocalTracker::Transition : LocalTracker::Inlier;
    int count = 0;
    for (LocalTracker& cell : trackers) {
        if (cell.state != LocalTracker::Outlier ||
            frameCount - cell.disabledFrame <= minDisabledFrames)
            continue;
        ++count;
        cell.reinit(frameGray, currentBB, newState, neededFrames);
    }
    Log(2) << "Reinitialized: " << count << std::endl;
}
