/*
 * Makes repeatable noise images, shifts their content by known amounts and feeds them to a tracker
 * frame by frame. startFenwix comes first, because its track() call sets up the box and grey frame
 * that addCellAt relies on; trackFrame then supplies the later frames. Standard output is captured
 * around each track() call.
 */
#include <gtest/gtest.h>

#include "frames.h"
#include "host/Log.h"

cv::Mat noiseFrame(cv::Size size, int seed) {
    cv::Mat frame(size, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
    return frame;
}

cv::Mat movedBands(const cv::Mat& previous, const std::vector<Band>& bands, int seed) {
    const cv::Mat fresh = noiseFrame(previous.size(), seed);
    cv::Mat next = previous.clone();
    for (const Band& band : bands)
        for (int y = 0; y < next.rows; ++y)
            for (int x = band.x0; x < band.x1; ++x) {
                // Works backwards from the target: with shift (3, -2), pixel (10, 10) is read from
                // (7, 12) of the untouched previous frame. Where bands overlap, the later one
                // wins.
                const int sx = x - band.shift.x, sy = y - band.shift.y;
                const bool inside = sx >= 0 && sy >= 0 && sx < next.cols && sy < next.rows;
                next.at<uchar>(y, x) = inside ? previous.at<uchar>(sy, sx) : fresh.at<uchar>(y, x);
            }
    return next;
}

cv::Mat moved(const cv::Mat& previous, cv::Point shift, int seed) {
    return movedBands(previous, {{0, previous.cols, shift}}, seed);
}

void startFenwix(Fenwix& fenwix, const cv::Mat& first, const cv::Rect& box, bool ownCells) {
    // These must be set before track(), whose first call lays the grid from them.
    fenwix.debug = false;
    fenwix.firstBB = box;
    fenwix.frame = first.clone();
    testing::internal::CaptureStdout();
    fenwix.track();
    testing::internal::GetCapturedStdout();
    if (ownCells) fenwix.trackers.clear();
}

LocalTracker& addCellAt(Fenwix& fenwix, cv::Point tl, int size, int weight) {
    // The cell is stored by its offset from the current box, hence the subtraction.
    fenwix.addTracker(fenwix.frameGray, fenwix.currentBB, tl - fenwix.currentBB.tl(), size, false);
    fenwix.trackers.back().weight = weight;
    return fenwix.trackers.back();
}

std::string trackFrame(Fenwix& fenwix, const cv::Mat& frame, int logLevel) {
    fenwix.frame = frame.clone();
    Log::setLevel(logLevel);
    testing::internal::CaptureStdout();
    fenwix.track();
    // The level is global, so it goes back to 0 for whatever runs next.
    Log::setLevel(0);
    return testing::internal::GetCapturedStdout();
}

int countColour(const cv::Mat& image, const cv::Vec3b& colour) {
    int count = 0;
    for (auto it = image.begin<cv::Vec3b>(); it != image.end<cv::Vec3b>(); ++it)
        count += *it == colour;
    return count;
}
