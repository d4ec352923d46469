// Where OpenCV's template matching (TM_CCORR_NORMED + minMaxLoc) and the
// exact cell matcher pick different best locations, on the very cells Fenwix
// matches: Fenwix runs over every frame of the shared sequences (debug off,
// first box as in fenwix_bench), and before each frame every cell it is about
// to match is matched both ways; then the frame is tracked as usual.
// Prints a table per sequence (matched cells, cells where OpenCV's argmax
// differs, those whose two locations tie exactly, largest score gaps, OpenCV's
// largest rounding error over all locations and near each cell's best), a line
// per differing cell with OpenCV's float scores and the exact scores at both
// locations, the rounding bounds over every location of every matched cell,
// and a verdict: is every difference within OpenCV's own rounding? One thread.
//
//   argmax_bench [data folder]

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "BenchSequence.h"
#include "Helper/helper.h"
#include "fenwix/CellMatcher.h"
#include "fenwix/Fenwix.h"

namespace {

// Every location's exact integers for one cell: the sum of products c and the
// window energy e; the score is c / sqrt(e_T e), 0 when e_T e is 0.
struct ExactScores {
    int cols = 0, rows = 0;
    int64_t templEnergy = 0;
    std::vector<int64_t> sums, energies;

    long double at(cv::Point p) const {
        const size_t i = index(p);
        const int64_t denominator = templEnergy * energies[i];
        return denominator == 0 ? 0.0L : sums[i] / std::sqrt((long double)denominator);
    }
    // The sign of score(a) - score(b), in integers: c_a^2 e_b against c_b^2 e_a
    // (the template energy is common; a window of zero energy scores 0).
    int compare(cv::Point a, cv::Point b) const {
        using I128 = __int128;
        const auto sum = [&](cv::Point p) { return energies[index(p)] ? sums[index(p)] : 0; };
        const auto energy = [&](cv::Point p) { return std::max<int64_t>(energies[index(p)], 1); };
        const I128 left = I128(sum(a) * sum(a)) * energy(b);
        const I128 right = I128(sum(b) * sum(b)) * energy(a);
        return (left > right) - (left < right);
    }
    // The first location in row-major order of the highest score.
    cv::Point argmax() const {
        cv::Point best(0, 0);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                if (compare(cv::Point(x, y), best) > 0) best = cv::Point(x, y);
        return best;
    }
    size_t index(cv::Point p) const { return size_t(p.y) * cols + p.x; }
};

ExactScores exactScores(const cv::Mat& window, const cv::Mat& templ) {
    ExactScores s;
    s.cols = window.cols - templ.cols + 1;
    s.rows = window.rows - templ.rows + 1;
    std::vector<int32_t> sums(size_t(s.cols) * s.rows, 0);  // below 2^31 for cells up to 181 px
    for (int ty = 0; ty < templ.rows; ++ty)
        for (int tx = 0; tx < templ.cols; ++tx) {
            const int32_t t = templ.at<uint8_t>(ty, tx);
            s.templEnergy += int64_t(t) * t;
            for (int y = 0; y < s.rows; ++y) {
                const uint8_t* w = window.ptr<uint8_t>(y + ty) + tx;
                int32_t* c = sums.data() + size_t(y) * s.cols;
                for (int x = 0; x < s.cols; ++x) c[x] += t * w[x];
            }
        }
    s.sums.assign(sums.begin(), sums.end());
    // Integral of squares, then one box per location.
    const int step = window.cols + 1;
    std::vector<int64_t> squares(size_t(step) * (window.rows + 1), 0);
    for (int y = 0; y < window.rows; ++y)
        for (int x = 0; x < window.cols; ++x) {
            const int64_t v = window.at<uint8_t>(y, x);
            squares[size_t(y + 1) * step + x + 1] = v * v + squares[size_t(y) * step + x + 1] +
                                                    squares[size_t(y + 1) * step + x] -
                                                    squares[size_t(y) * step + x];
        }
    s.energies.resize(s.sums.size());
    for (int y = 0; y < s.rows; ++y)
        for (int x = 0; x < s.cols; ++x) {
            const int64_t* top = squares.data() + size_t(y) * step + x;
            const int64_t* bottom = top + size_t(templ.rows) * step;
            s.energies[size_t(y) * s.cols + x] =
                bottom[templ.cols] - bottom[0] - top[templ.cols] + top[0];
        }
    return s;
}

struct Difference {
    std::string sequence;
    int frame, cell, size;
    cv::Point exact, opencv;                  // the two argmax locations
    float opencvAtOpencv, opencvAtExact;      // OpenCV's score map there
    long double exactAtExact, exactAtOpencv;  // the exact scores there
};

// Locations whose exact score lies this close to their cell's best compete
// for the argmax; OpenCV's rounding among them is reported on its own (dark
// windows, far from the best, round much worse).
constexpr long double kContender = 1e-3L;

struct Tally {
    long matched = 0, differing = 0;
    long ties = 0;           // differing cells whose two locations score exactly the same
    long offBruteForce = 0;  // the matcher's argmax against the brute-force one
    long notFollowed = 0;    // matched cells Fenwix did not move to the exact argmax
    double opencvGap = 0;    // largest OpenCV score gap of a differing cell
    long double exactGap = 0;
    long double rounding = 0;     // largest |OpenCV score - exact score|, every location
    long double topRounding = 0;  // the same over the contenders

    void add(const Tally& t) {
        matched += t.matched, differing += t.differing, ties += t.ties;
        offBruteForce += t.offBruteForce, notFollowed += t.notFollowed;
        opencvGap = std::max(opencvGap, t.opencvGap);
        exactGap = std::max(exactGap, t.exactGap);
        rounding = std::max(rounding, t.rounding);
        topRounding = std::max(topRounding, t.topRounding);
    }
};

// One matched cell compared both ways, the matcher holding the current frame:
// fills `difference` (the exact argmax always, the rest when OpenCV's differs)
// and returns whether it differs.
bool compareCell(CellMatcher& matcher, const cv::Mat& gray, const cv::Rect& window,
                 const cv::Mat& templ, Difference& difference, Tally& tally) {
    const cv::Point exact = matcher.match(window, templ);
    difference.exact = exact;
    cv::Mat scores;
    cv::Point opencv;
    cv::matchTemplate(gray(window), templ, scores, cv::TM_CCORR_NORMED);
    cv::minMaxLoc(scores, nullptr, nullptr, nullptr, &opencv);

    const ExactScores reference = exactScores(gray(window), templ);
    ++tally.matched;
    tally.offBruteForce += reference.argmax() != exact;
    const long double best = reference.at(exact);
    for (int y = 0; y < scores.rows; ++y)
        for (int x = 0; x < scores.cols; ++x) {
            const long double score = reference.at(cv::Point(x, y));
            const long double error = std::fabs(scores.at<float>(y, x) - score);
            tally.rounding = std::max(tally.rounding, error);
            if (score >= best - kContender) tally.topRounding = std::max(tally.topRounding, error);
        }

    if (opencv == exact) return false;
    ++tally.differing;
    difference.opencv = opencv;
    difference.opencvAtOpencv = scores.at<float>(opencv);
    difference.opencvAtExact = scores.at<float>(exact);
    difference.exactAtExact = reference.at(exact);
    difference.exactAtOpencv = reference.at(opencv);
    // Equal exact scores may still differ in their last long double bit.
    const bool tie = reference.compare(exact, opencv) == 0;
    tally.ties += tie;
    if (tie) difference.exactAtOpencv = difference.exactAtExact;
    tally.opencvGap = std::max(
        tally.opencvGap, double(difference.opencvAtOpencv) - double(difference.opencvAtExact));
    tally.exactGap = std::max(tally.exactGap, difference.exactAtExact - difference.exactAtOpencv);
    return true;
}

// Runs Fenwix over the sequence, comparing every cell it matches before each
// frame: the first pass of Fenwix::matchAndVote on 8-bit frames.
Tally runSequence(const Sequence& sequence, std::vector<Difference>& differences) {
    Tally tally;
    Fenwix fenwix;
    startFenwix(fenwix, sequence);
    CellMatcher matcher;
    struct Target {
        size_t cell;
        cv::Point tl;  // where the exact matcher puts the cell
    };
    std::vector<Target> targets;
    for (size_t f = 1; f < sequence.frames.size(); ++f) {
        cv::Mat gray;
        cv::cvtColor(sequence.frames[f], gray, cv::COLOR_BGR2GRAY);
        matcher.setFrame(gray, cv::Rect(0, 0, gray.cols, gray.rows));
        targets.clear();
        for (const size_t k : matchedCells(fenwix, gray)) {
            const LocalTracker& cell = fenwix.trackers[k];
            const cv::Rect window = fenwix.searchWindow(cell);
            Difference d{sequence.name, int(f + 1), int(k), cell.size, {}, {}, 0, 0, 0, 0};
            if (compareCell(matcher, gray, window, fenwix.prevFrameGray(cell.square()), d, tally))
                differences.push_back(d);
            targets.push_back({k, window.tl() + d.exact});
        }
        fenwix.frame = sequence.frames[f];
        fenwix.track();
        for (const Target& t : targets) tally.notFollowed += fenwix.trackers[t.cell].tl != t.tl;
    }
    return tally;
}

void printRow(const char* name, long frames, const Tally& t) {
    std::printf("%-13s %7ld %8ld %7ld %7.3f%% %5ld %11.3g %10.3Lg %10.3Lg %10.3Lg\n", name, frames,
                t.matched, t.differing,
                t.matched ? 100.0 * double(t.differing) / double(t.matched) : 0.0, t.ties,
                t.opencvGap, t.exactGap, t.rounding, t.topRounding);
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    const std::filesystem::path root = argc > 1 ? argv[1] : SHARED_DATA_DIR;
    if (!std::filesystem::is_directory(root)) {
        std::fprintf(stderr, "no sequences at %s\n", root.c_str());
        return 1;
    }
    std::printf(
        "Every cell Fenwix matches on frames 2..N, exact matcher against OpenCV, one thread.\n"
        "ties: differing cells whose two locations have equal exact scores.\n"
        "Gaps: score at OpenCV's argmax minus score at the exact argmax (OpenCV's float map), "
        "and the reverse in exact scores.\n"
        "Rounding: largest |OpenCV score - exact score| over every location of every matched "
        "cell; top: over the locations within %.0Le of their cell's best exact score.\n\n",
        kContender);
    std::printf("%-13s %7s %8s %7s %8s %5s %11s %10s %10s %10s\n", "sequence", "frames",
                "matched", "differ", "share", "ties", "OpenCV gap", "exact gap", "rounding",
                "top");

    Tally all;
    long allFrames = 0;
    std::vector<Difference> differences;
    for (const auto& dir : sequenceDirs(root)) {
        Sequence sequence;
        if (!loadSequence(dir, sequence)) continue;
        const Tally tally = runSequence(sequence, differences);
        printRow(sequence.name.c_str(), long(sequence.frames.size()), tally);
        std::fflush(stdout);
        all.add(tally);
        allFrames += long(sequence.frames.size());
    }
    printRow("all", allFrames, all);

    std::printf("\n%-13s %5s %4s %4s %8s %8s | %11s %11s %9s | %15s %15s %9s\n", "sequence",
                "frame", "cell", "size", "exact", "OpenCV", "OpenCV@OCV", "OpenCV@ex", "gap",
                "exact@ex", "exact@OCV", "gap");
    for (const Difference& d : differences) {
        const std::string exact = std::to_string(d.exact.x) + "," + std::to_string(d.exact.y);
        const std::string opencv = std::to_string(d.opencv.x) + "," + std::to_string(d.opencv.y);
        std::printf("%-13s %5d %4d %4d %8s %8s | %11.9f %11.9f %9.3g | %15.13Lf %15.13Lf %9.3Lg\n",
                    d.sequence.c_str(), d.frame, d.cell, d.size, exact.c_str(), opencv.c_str(),
                    d.opencvAtOpencv, d.opencvAtExact,
                    double(d.opencvAtOpencv) - double(d.opencvAtExact), d.exactAtExact,
                    d.exactAtOpencv, d.exactAtExact - d.exactAtOpencv);
    }

    if (differences.empty()) std::printf("(no differing cells)\n");
    // A differing cell's float gap is at most the two locations' rounding
    // errors (the exact gap goes the other way), so it can never exceed twice
    // the bound; what tells is whether it stays within one rounding error.
    const bool withinRounding = all.opencvGap <= double(all.topRounding);
    std::printf("\nMatched cells: %ld; OpenCV's argmax differs on %ld, %ld of them exact ties.\n",
                all.matched, all.differing, all.ties);
    std::printf("Largest OpenCV score gap among them: %.3g; largest exact score gap: %.3Lg.\n",
                all.opencvGap, all.exactGap);
    std::printf("OpenCV's rounding, measured over every location of all %ld matched cells: "
                "%.3Lg; near each cell's best: %.3Lg.\n",
                all.matched, all.rounding, all.topRounding);
    std::printf("Checks: the matcher's argmax differs from the brute-force exact one on %ld cells; "
                "Fenwix left %ld matched cells off the exact argmax.\n",
                all.offBruteForce, all.notFollowed);
    std::printf("Verdict: %s\n",
                all.differing == 0 ? "OpenCV picks the exact argmax on every matched cell."
                : withinRounding
                    ? "on every differing cell OpenCV's two scores lie within its own rounding "
                      "near the best: its choice differs only by float rounding."
                    : "some differing cell's OpenCV gap exceeds OpenCV's own rounding near the "
                      "best.");
    return 0;
}
