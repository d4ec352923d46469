/*
 * Computes the reset experiment's figures from per-frame records and sequence lengths. For the
 * expected average overlap, eaoSegments cuts a run at its failures, eaoCurve averages the segments
 * by frames since initialisation, and eaoScore takes the mean over an interval, which
 * eaoIntervalOf or editionInterval can supply. eaoIntervalNote applies the same cut at the curve's
 * end as eaoScore, so a change to one must be made in the other. The last three functions relate
 * values to frame counts and give NaN without frames.
 */
#include "eval/measures/ResetMeasures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kIntervalMass = 0.5;  // share of the density the EAO interval holds

double frameOverlap(const FrameRecord& f)
{
    // A non-finite overlap becomes 0 here, since a single NaN would spoil every later running sum
    // of its segment.
    return f.code == FrameCode::Tracked && std::isfinite(f.overlap) ? f.overlap : 0.0;
}

}  // namespace

std::vector<EaoSegment> eaoSegments(const std::vector<FrameRecord>& frames)
{
    std::vector<EaoSegment> segments;
    // Points into segments, which may reallocate when it grows; that is harmless because open is
    // set anew right after each emplace_back. Null means that no segment is being filled, so
    // frames between a failure and the next initialisation are skipped.
    EaoSegment* open = nullptr;
    for (const FrameRecord& f : frames) {
        if (f.code == FrameCode::Initialised) {
            segments.emplace_back();
            open = &segments.back();
        } else if (f.code == FrameCode::Failed && open) {
            // The failure frame adds no overlap of its own. Initialised, 0.8, Failed, Initialised,
            // 0.6 gives {0, 0.8} failed and {0, 0.6} not failed.
            open->failed = true;
            open = nullptr;
            continue;
        }
        if (open) open->overlaps.push_back(frameOverlap(f));
    }
    return segments;
}

std::vector<double> eaoCurve(const std::vector<EaoSegment>& segments)
{
    size_t longest = 0;
    for (const EaoSegment& s : segments) longest = std::max(longest, s.overlaps.size());
    std::vector<double> sum(longest, 0.0), active(longest, 0.0);
    for (const EaoSegment& s : segments) {
        double running = 0;
        for (size_t j = 0; j < longest; ++j) {
            const bool inside = j < s.overlaps.size();
            if (j > 0 && inside) running += s.overlaps[j];
            // What follows the end of an unfailed segment is unknown, so it leaves the average; a
            // failed one goes on with an unchanged sum over a growing j. With {0, 0.8} failed and
            // {0, 0.6, 0.4} not, j = 1 gives (0.8 + 0.6) / 2 = 0.7 and j = 2 gives (0.4 + 0.5) / 2
            // = 0.45.
            if (!s.failed && !inside) break;
            const double average = j == 0 ? (inside ? s.overlaps[0] : 0.0) : running / double(j);
            sum[j] += average;
            active[j] += 1;
        }
    }
    std::vector<double> curve(longest);
    for (size_t j = 0; j < longest; ++j) curve[j] = active[j] > 0 ? sum[j] / active[j] : kNaN;
    return curve;
}

double eaoScore(const std::vector<double>& curve, int low, int high)
{
    CV_Assert(low >= 0 && high >= low);
    // An empty curve makes last -1, which is below any permitted low and so gives NaN.
    const int last = std::min(high, int(curve.size()) - 1);
    if (last < low) return kNaN;
    double sum = 0;
    for (int j = low; j <= last; ++j) sum += curve[j];
    return sum / (last - low + 1);
}

std::string eaoIntervalNote(const std::vector<double>& curve, int low, int high)
{
    if (curve.empty()) return "";
    // Index 0 is the initialisation frame, so a segment of 5 frames reaches only index 4.
    const int last = int(curve.size()) - 1;
    const std::string longest = "the longest segment is " + std::to_string(curve.size()) +
                                " frames (" + std::to_string(last) + " after its initialisation)";
    if (low > last)
        return "n/a: " + longest + ", the interval starts at " + std::to_string(low) +
               "; choose one the segments reach with --eao-range LO,HI (frames after an "
               "initialisation) or an edition's interval (--eao-range vot2015 ... vot2019)";
    if (high > last)
        return "warning: the interval [" + std::to_string(low) + ", " + std::to_string(high) +
               "] runs past the curve's end: " + longest + "; the score averages [" +
               std::to_string(low) + ", " + std::to_string(last) + "]";
    return "";
}

EaoInterval eaoIntervalOf(const std::vector<int>& lengths)
{
    CV_Assert(!lengths.empty());
    const double n = double(lengths.size());
    double mean = 0;
    int longest = 0;
    for (int l : lengths) {
        CV_Assert(l > 0);
        mean += l;
        longest = std::max(longest, l);
    }
    mean /= n;
    double variance = 0;
    for (int l : lengths) variance += (l - mean) * (l - mean);
    variance /= n;

    // Plug-in bandwidth on the standardised lengths (one length, or all equal:
    // no spread to estimate, so a narrow kernel).
    double kernelVariance = 1;
    if (variance > 0) {
        const double sigma = std::sqrt(variance);
        // A squared bandwidth for lengths scaled to unit variance, used to estimate the curvature
        // below.
        const double pilot = std::pow(4.0 / (3.0 * n), 0.4);
        double curvature = 0;
        for (int a : lengths)
            for (int b : lengths) {
                const double d = (a - b) / sigma, m = d * d / pilot;
                const double phi = std::exp(-m / 2) / std::sqrt(2 * CV_PI * pilot);
                // This is the fourth derivative of a Gaussian with variance pilot. Its mean over
                // all pairs, each length with itself included, estimates the integrated squared
                // second derivative of the density, on which the best bandwidth depends.
                curvature += phi * (m * m - 6 * m + 3) / (pilot * pilot);
            }
        curvature /= n * n;
        const double h = std::pow(1.0 / (n * std::sqrt(4 * CV_PI) * curvature), 0.2);
        // h is in standard deviations; the factor variance turns its square back into squared
        // frames.
        kernelVariance = variance * h * h;
    }
    std::vector<double> p(size_t(longest) + 1, 0.0);  // p[x] for x = 1 ... longest
    double total = 0;
    for (int x = 1; x <= longest; ++x) {
        for (int l : lengths) p[x] += std::exp(-(x - l) * double(x - l) / (2 * kernelVariance));
        total += p[x];
    }
    for (double& v : p) v /= total;

    EaoInterval r;
    // The search skips the unused p[0]. Among equal maxima the shortest length wins.
    r.peak = int(std::max_element(p.begin() + 1, p.end()) - p.begin());
    int low = r.peak, high = r.peak;
    double mass = p[r.peak];
    // Adds one length at a time on the denser side, a tie going to the longer one. For the single
    // length 100 the kernel variance is 1 and the peak alone holds about 0.57, so the loop does
    // not run and the interval is 100 ... 100.
    while (mass < kIntervalMass) {
        const bool lowBorder = low - 1 <= 0, highBorder = high + 1 >= longest;
        if (lowBorder && highBorder) {
            low = 1;
            high = longest;
            break;
        }
        // The border tests come first, so that p is not read beyond its ends.
        const bool down = highBorder || (!lowBorder && p[low - 1] > p[high + 1]);
        if (down) mass += p[--low];
        else mass += p[++high];
    }
    r.low = low;
    r.high = high;
    return r;
}

bool editionInterval(const std::string& edition, int& low, int& high)
{
    static const struct {
        const char* name;
        int low, high;
    } editions[] = {{"vot2015", 108, 371}, {"vot2016", 108, 371}, {"vot2017", 100, 356},
                    {"vot2018", 100, 356}, {"vot2019", 46, 291}, {"vot2020", 115, 755},
                    {"vot2021", 115, 755}, {"vot2022", 115, 755}};
    // An unknown name leaves low and high as the caller set them.
    for (const auto& e : editions)
        if (edition == e.name) {
            low = e.low;
            high = e.high;
            return true;
        }
    return false;
}

double lengthWeighted(const std::vector<double>& values, const std::vector<int>& lengths)
{
    CV_Assert(values.size() == lengths.size());
    double sum = 0, frames = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        // Values 0.6 and 0.8 with lengths 100 and 300 give (60 + 240) / 400 = 0.75. A NaN value
        // makes the whole result NaN.
        sum += double(lengths[i]) * values[i];
        frames += lengths[i];
    }
    return frames > 0 ? sum / frames : kNaN;
}

double failureRate(double failures, int frames)
{
    return frames > 0 ? 100.0 * failures / frames : kNaN;
}

double reliability(double failures, int frames)
{
    // One failure in 300 frames gives exp(-30 / 300), about 0.905.
    return frames > 0 ? std::exp(-kReliabilityFrames * failures / frames) : kNaN;
}
