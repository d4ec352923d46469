#pragma once
// Exact template matching for the Fenwix cells: the location of the highest
// normalised cross-correlation score (sum of products over the square root of
// the two energies) of a small 8-bit template over a search window, computed
// in integers, so the winner is the formula's own and the same on every
// processor. Equal scores go to the first location in row-major order; a
// window or a template of zero energy scores 0.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

class CellMatcher {
public:
    // The correlation kernel; every kernel gives the same sums.
    enum class Kernel { Portable, Avx2, Avx512Vnni };
    // Whether this processor runs the kernel.
    static bool runs(Kernel kernel);
    // The fastest kernel this processor runs.
    static Kernel fastestKernel();
    // Every kernel this processor runs, the portable one first.
    static std::vector<Kernel> runnableKernels();
    // Templates up to this many pixels keep every sum within 32 bits.
    static constexpr int maxTemplatePixels = 33025;

    explicit CellMatcher(Kernel kernel = fastestKernel());

    // Takes a view of `gray` (8-bit, one channel) and sums its squares over
    // `region` (clipped to the image) for the window energies of the matches
    // that follow, until the next call.
    void setFrame(const cv::Mat& gray, const cv::Rect& region);
    // The best location of `templ` (8-bit, one channel, at most
    // maxTemplatePixels) over `window`, a rectangle of the frame inside the
    // region at least as large as the template: the top-left corner of the
    // best match, in window coordinates.
    cv::Point match(const cv::Rect& window, const cv::Mat& templ);

    Kernel kernel;
    // Kernel scratch, grown once; each kernel but the portable one fills
    // only its own: the AVX2 kernel the first two, the VNNI kernel the others.
    std::vector<int16_t> wideWindow;
    std::vector<int32_t> templatePairs;
    std::vector<int8_t> byteWindow;
    std::vector<uint32_t> templateQuads;

private:
    cv::Mat frame;
    cv::Rect region;
    std::vector<uint32_t> squares;      // integral of squares over region, modulo 2^32
    std::vector<int32_t> correlation;   // sums of products, one row per result row
    std::vector<float> keys;            // approximate squared scores
};

// The best location of `templ` over all of `window` with a matcher of the
// given kernel: the convenience form for one match.
cv::Point matchCellExact(const cv::Mat& window, const cv::Mat& templ,
                         CellMatcher::Kernel kernel = CellMatcher::fastestKernel());
