/*
 * Matches two keypoint sets and measures how far the matched points differ. Candidate pairs are
 * collected first, sorted by distance and accepted greedily; each accepted pair then updates the
 * maxima and the counters for three levels of agreement. Descriptor distances are gathered on the
 * way, as their median needs the full list. Row i of a descriptor matrix must belong to keypoint
 * i.
 */
#include "KeypointComparison.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <tuple>

namespace {

// Takes the shorter way round the circle: 359 and 1 differ by 358, so the result is 2.
double angleDifference(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

} // namespace

KeypointComparison compareKeypoints(const std::vector<cv::KeyPoint>& reference,
                                    const cv::Mat& referenceDescriptors,
                                    const std::vector<cv::KeyPoint>& ours,
                                    const cv::Mat& ourDescriptors)
{
    KeypointComparison c;
    c.reference = int(reference.size());
    c.ours = int(ours.size());

    std::vector<std::tuple<float, int, int>> candidates; // distance, reference, ours
    for (int i = 0; i < c.reference; ++i)
        for (int j = 0; j < c.ours; ++j) {
            if (reference[i].octave != ours[j].octave)
                continue;
            const float d = float(cv::norm(reference[i].pt - ours[j].pt));
            if (d <= 1)
                candidates.emplace_back(d, i, j);
        }
    // Tuples sort by distance first, then by the indices, so ties resolve the same way each time.
    // Nearest goes first: with references at x = 0 and 0.6 and ours at 0.5, the second reference
    // wins and the first stays unpaired.
    std::sort(candidates.begin(), candidates.end());
    std::vector<bool> refUsed(reference.size()), ourUsed(ours.size());
    std::vector<double> descriptorDistances;
    for (const auto& [d, i, j] : candidates) {
        if (refUsed[i] || ourUsed[j])
            continue;
        refUsed[i] = ourUsed[j] = true;
        ++c.paired;
        const cv::KeyPoint& r = reference[i];
        const cv::KeyPoint& o = ours[j];
        const double sizeRel = std::abs(r.size - o.size) / r.size;
        const double angle = angleDifference(r.angle, o.angle);
        // The floor avoids a division by zero for a reference response of 0.
        const double responseRel =
            std::abs(r.response - o.response) / std::max(std::abs(r.response), 1e-12f);
        // Stays 0 if either side has no descriptors, so the levels below then rest on the
        // keypoints alone.
        double desc = 0;
        if (!referenceDescriptors.empty() && !ourDescriptors.empty())
            desc = cv::norm(referenceDescriptors.row(i), ourDescriptors.row(j), cv::NORM_L2);
        descriptorDistances.push_back(desc);
        c.maxPosition = std::max(c.maxPosition, double(d));
        c.maxSizeRelative = std::max(c.maxSizeRelative, sizeRel);
        c.maxAngle = std::max(c.maxAngle, angle);
        c.maxResponseRelative = std::max(c.maxResponseRelative, responseRel);
        c.maxDescriptor = std::max(c.maxDescriptor, desc);
        if (d <= 0.5 && sizeRel <= 0.01 && angle <= 2)
            ++c.found;
        // The levels are nested: an identical pair also meets the rounding-level limits, and those
        // in turn meet the limits for found.
        if (d == 0 && sizeRel == 0 && r.angle == o.angle && r.response == o.response &&
            r.class_id == o.class_id && desc == 0)
            ++c.identical;
        if (d <= 1e-4 && sizeRel == 0 && r.class_id == o.class_id && angle <= 0.01 &&
            responseRel <= 1e-5 && desc <= 1e-3)
            ++c.roundingLevel;
    }
    if (!descriptorDistances.empty()) {
        // With an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
        // nth_element reorders the list, which is not used afterwards.
        auto mid = descriptorDistances.begin() + descriptorDistances.size() / 2;
        std::nth_element(descriptorDistances.begin(), mid, descriptorDistances.end());
        c.medianDescriptor = *mid;
    }
    return c;
}

std::ostream& operator<<(std::ostream& os, const KeypointComparison& c)
{
    return os << "reference " << c.reference << ", ours " << c.ours << ", paired "
              << c.paired << ", found " << c.found << " (" << 100 * c.foundShare()
              << " %), extra " << 100 * c.extraShare() << " %, rounding-level "
              << c.roundingLevel << ", identical " << c.identical << "; max |dpos| " << c.maxPosition << " px, size "
              << 100 * c.maxSizeRelative << " %, angle " << c.maxAngle << " deg, response "
              << c.maxResponseRelative << " rel; descriptor L2 median " << c.medianDescriptor
              << ", max " << c.maxDescriptor;
}
