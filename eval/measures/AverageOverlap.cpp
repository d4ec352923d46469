/*
 * Pools per-frame overlaps as a sum and two counts, from which the mean and the success rate are
 * computed on demand.
 */
#include "eval/measures/AverageOverlap.h"

#include <cmath>
#include <limits>

double OverlapPool::averageOverlap() const
{
    return frames > 0 ? sum / frames : std::numeric_limits<double>::quiet_NaN();
}

double OverlapPool::successRate() const
{
    return frames > 0 ? double(above) / frames : std::numeric_limits<double>::quiet_NaN();
}

// Adding sums and counts, not averages, gives longer sequences more weight.
void OverlapPool::add(const OverlapPool& other)
{
    sum += other.sum;
    frames += other.frames;
    above += other.above;
}

OverlapPool overlapPoolOf(const std::vector<FrameRecord>& frames, const std::vector<Annotation>& truth)
{
    CV_Assert(frames.size() == truth.size());
    OverlapPool pool;
    for (size_t t = 0; t < frames.size(); ++t) {
        if (frames[t].code == FrameCode::Initialised || !truth[t].present) continue;
        // Failed or unanswered frames count as 0: overlaps 0.6 and 0.5 plus one failure give a
        // success rate of 1/3.
        const double overlap =
            frames[t].code == FrameCode::Tracked && !std::isnan(frames[t].overlap) ? frames[t].overlap : 0.0;
        pool.sum += overlap;
        pool.frames += 1;
        if (overlap > 0.5) pool.above += 1;
    }
    return pool;
}
