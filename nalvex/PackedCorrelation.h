#pragma once
// The sums of products of an 8-bit template at every location of an 8-bit
// scene, sum_ij scene(y + i, x + j) templ(i, j), from one complex transform
// of about half the scene: the scene's top and bottom parts (or left and
// right, whichever makes the smaller transform), overlapping by the
// template's extent, are the real and the imaginary part of one complex
// image. The template is real, so the inverse transform of the product of
// the spectra holds the top part's sums in its real part and the bottom
// part's in its imaginary part. Transforms run down blocks of columns and
// along strips of rows turned on their side (FftLanes.h); the product and
// the row transforms back are done strip by strip while the strip is in
// cache. `errorBound` bounds |computed - exact| of every sum.

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "nalvex/FftPlan.h"

class PackedCorrelation {
public:
    // Lays the transform out for this scene size and, when the template or
    // the layout changed, computes the template's spectrum; returns whether
    // it did. Both 8-bit, one channel, the template no larger than the scene.
    bool prepare(cv::Size scene, const cv::Mat& templ, bool avx2);

    // The sums of the prepared template over `scene` (of the prepared size).
    void correlate(const cv::Mat& scene, bool avx2);

    // The computed sums of result row y, for x below scene.cols - templ.cols
    // + 1; the row may be changed in place.
    double* row(int y);

    // A bound on |computed - exact| over all sums of the last correlation.
    double errorBound() const;

    // The transform's size (columns, rows) and whether the scene was split
    // into top and bottom (else left and right).
    cv::Size transformSize() const { return cv::Size(cols, rows); }
    bool splitsRows() const { return byRows; }

    // The template whose spectrum is held (empty before the first prepare).
    const cv::Mat& heldTemplate() const { return held; }

private:
    // The column transforms of every block of kBlock columns, the planes'
    // top-left rows x cols, read from `scene`/`templ` when given (8-bit).
    void columnPass(const cv::Mat* image, bool packed, bool avx2);
    // Every strip's row transform; then either the spectrum kept as the
    // template's (scaled by 1 / n), or the product with the template's
    // conjugate spectrum transformed back.
    void stripPass(bool keepAsTemplate, bool avx2);
    double* scratch(int i) { return work.ptr<double>(i); }

    cv::Size sceneSize, templSize;
    bool byRows = true;
    int rows = 0, cols = 0;  // the transform's size
    int shift = 0;           // where the second part starts in the scene
    std::unique_ptr<FftPlan> rowPlan, colPlan;  // lengths cols and rows
    // The planes: real and imaginary, rows padded to whole strips and
    // columns to whole blocks.
    cv::Mat re, im;
    cv::Mat work;  // four scratch planes, one per row
    // The template's spectrum scaled by 1 / n, strip by strip, each strip
    // cols x kStrip, real and imaginary.
    cv::Mat templRe, templIm;
    cv::Mat held;
    double templSum = 0, templNorm = 0, sceneSum = 0, sceneNorm = 0;
    std::vector<double> assembled;  // one result row of a left-right split
};
