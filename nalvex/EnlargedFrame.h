#pragma once
// A frame enlarged by an integer factor and turned grey, made lazily: only the
// regions asked for are enlarged and converted, the whole frame only when
// asked. Every pixel made is bit-identical to the same pixel of
// cv::resize(frame, Size(), factor, factor, INTER_LINEAR) of the whole frame,
// followed by cv::cvtColor(..., COLOR_RGB2GRAY) for a colour frame. Pixels
// outside the regions made are undefined.

#include <vector>

#include <opencv2/core.hpp>

class EnlargedFrame {
public:
    // Starts a new frame (8-bit, 1, 3 or 4 channels; factor >= 1): nothing
    // is made yet. The buffers of the previous frame are reused unless
    // something else still holds them.
    void reset(const cv::Mat& frame, int factor);

    // Lets go of the frame (and of the buffers that are its pixels, when it
    // is not enlarged); the others stay for the next frame.
    void releaseFrame();

    cv::Size size() const { return enlargedSize; }
    // The grey working frame at its full size, made only where asked; a
    // view into it reads the pixels of the regions made.
    const cv::Mat& grey() const { return greyPixels; }

    // Makes the grey pixels of the region (clipped to the frame) and returns
    // the whole grey frame.
    const cv::Mat& greyRegion(const cv::Rect& region);
    const cv::Mat& wholeGrey();
    // Makes the enlarged pixels of the region (clipped to the frame), in the
    // source's channels, and returns the whole enlarged frame.
    const cv::Mat& colourRegion(const cv::Rect& region);
    const cv::Mat& wholeColour();

private:
    // Per enlarged column (or row): the first source column (row) read, the
    // second, and their fixed-point weights, as cv::resize computes them.
    struct Taps {
        std::vector<int> first, second;
        std::vector<int> weightFirst, weightSecond;
    };
    static void computeTaps(int sourceLength, int factor, Taps& taps);
    static bool covered(const std::vector<cv::Rect>& done, const cv::Rect& region);

    cv::Mat source;
    int factor = 1;
    cv::Size enlargedSize;
    cv::Mat colourPixels, greyPixels;
    std::vector<cv::Rect> colourDone, greyDone;
    cv::Size tapsSource;
    int tapsFactor = 0;
    Taps columns, rows;
    std::vector<int> rowBuffers;  // two horizontally enlarged source rows
};
