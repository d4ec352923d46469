#pragma once

#include <opencv2/core.hpp>

#include <vector>

// The 21x21 patch a SURF descriptor is computed from: the keypoint's window of
// side W (about 21 times the keypoint scale), rotated to the keypoint angle,
// resampled to 8 bits and reduced by area averaging. The reduction reproduces
// cv::resize(INTER_AREA) exactly while reusing its coefficients for every
// window of the same side.
namespace surf_detail {

const int kPatchSide = 21;

// Coefficients of the area reduction of a W x W window to the patch, W > 21.
struct AreaReduction {
    struct Tap {
        int dst, src;
        float weight;
    };

    explicit AreaReduction(int W);

    int window;
    int blockSide;         // > 0 when W is a whole multiple of the patch side: plain block means
    std::vector<Tap> taps; // otherwise: ordered by destination, then source
    std::vector<int> first; // taps of destination d: [first[d], first[d + 1])
};

// Extracts patches of one image; one object per worker, its buffers reused
// for every keypoint.
class PatchSampler {
public:
    PatchSampler(const cv::Mat& gray, int maxWindow);

    // `reduction` is the one for W (ignored, may be null, when W <= 21).
    void extract(const cv::KeyPoint& kp, int W, bool upright, const AreaReduction* reduction,
                 uchar* patch);

private:
    void rotatedWindow(const cv::KeyPoint& kp, int W);
    void uprightWindow(const cv::KeyPoint& kp, int W);
    void reduce(const AreaReduction& r, uchar* patch);

    cv::Mat gray;
    int stride;                 // window column stride: W rounded up to 8
    std::vector<uchar> window;  // column-major: window(i, j) at [j * stride + i]
    std::vector<float> rowX, rowY, rows;
};

// The vector code paths (AVX2, AVX-512) are used when the processor has them;
// tests switch them off to compare with the portable code.
bool simdAvailable();
void setSimdEnabled(bool on);

} // namespace surf_detail
