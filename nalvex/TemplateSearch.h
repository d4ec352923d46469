#pragma once
// The lost object's template searched over the whole grey scene: the location
// of the highest normalised cross-correlation score, sum of products over the
// square root of the product of the two energies, decided exactly. Every
// score is compared as its exact integers, equal scores go to the first
// location in row-major order, and a window or a template of zero energy
// scores 0 (as in CellMatcher); so the answer is the formula's own, not one
// rounding's choice among near ties.
//
// How. The sums of products c come from one double-precision complex
// transform of the scene's two halves (PackedCorrelation.h), and every
// computed sum lies within `errorBound` of the exact one, a bound proven from
// the transform's stages and the actual norms of scene and template: below
// 0.5 every rounded sum is the exact integer; otherwise each location whose
// score could still reach the best one's, given the bound, has its sum
// computed exactly in integers (the cell matcher's kernels). Window energies
// are exact sums of integers. The best of the remaining locations is decided
// by double keys c^2 / e and, among those within a margin far above the
// keys' rounding, by exact 128-bit comparisons c1^2 e2 against c2^2 e1.
//
// The template's spectrum is kept while the template and the scene's size
// stay the same (the template changes only on detections); the buffers are
// reused from one search to the next.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "fenwix/CellMatcher.h"
#include "nalvex/PackedCorrelation.h"

class TemplateSearch {
public:
    // The top-left corner of the best match of `templ` over `scene`, both
    // 8-bit with one channel, the template no larger than the scene.
    cv::Point find(const cv::Mat& scene, const cv::Mat& templ);

    // The template whose spectrum is held (empty before the first search).
    const cv::Mat& heldTemplate() const { return correlation.heldTemplate(); }

    // The error bound taken is at least this; a larger one only checks more
    // locations exactly (tests raise it to reach the exact checks, which the
    // proven bound needs only on scenes of many megapixels).
    double leastBound = 0;

    // What the last search did: its error bound and how many locations had
    // their sums computed exactly (none when the bound was below 0.5).
    double errorBound = 0;
    int exactChecks = 0;
    // The cell matcher's kernel that computes the exact sums; also chooses
    // between the portable and the AVX2 row kernels (TemplateSearchRows.h)
    // and transform (FftLanes.h).
    CellMatcher::Kernel kernel = CellMatcher::fastestKernel();

private:
    struct Candidate {
        int x, y;
        double sum;       // the computed sum (exact when the bound is below 0.5)
        uint64_t energy;  // the window's exact energy
    };
    void keepCandidates(const cv::Mat& scene, cv::Size templSize, double bound);
    // Whether the row kernels take their AVX2 form (with every cell matcher
    // kernel but the portable one).
    bool avx2() const { return kernel != CellMatcher::Kernel::Portable; }
    // The exact sums of out.size() locations from (x, y) on along one row.
    void exactSums(const cv::Mat& scene, const cv::Mat& templ, int x, int y,
                   std::vector<int64_t>& out);

    PackedCorrelation correlation;
    // Per result row: column energies over the template's height and
    // window energies.
    std::vector<double> columnEnergy, windowEnergy;
    std::vector<Candidate> candidates;
    std::vector<int64_t> runSums;  // the exact sums of one run of candidates
    // The cell matcher's kernel scratch and output.
    std::vector<int16_t> wideWindow;
    std::vector<int32_t> templatePairs, kernelSums;
    std::vector<int8_t> byteWindow;
    std::vector<uint32_t> templateQuads;
};
