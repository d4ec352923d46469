// Time per cell of the exact cell matcher (each kernel) against OpenCV's
// matchTemplate (TM_CCORR_NORMED) + minMaxLoc, for the grid's cell sizes and
// the default search margin, on windows of a real frame (or of noise when
// the shared data is absent), one thread.
//
//   cell_match_bench [image] [matches per size]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchSequence.h"
#include "fenwix/CellMatcher.h"

namespace {

using Clock = std::chrono::steady_clock;

// One search: `window` is in frame coordinates, while `templ` is a cv::Mat header over pixels of
// the frame it was cut from, not a copy. The frame's pixels must therefore stay unchanged while
// the jobs are in use.
struct Job {
    cv::Rect window;
    cv::Mat templ;
};

using Method = std::function<void(const Job&)>;

// The median over seven rounds of each method's mean time per job, in
// microseconds; every round runs all methods one after the other, so a slow
// spell of the machine hits them alike.
std::vector<double> microsPerJob(const std::vector<Job>& jobs, const std::vector<Method>& methods) {
    std::vector<std::vector<double>> rounds(methods.size());
    for (int round = 0; round < 7; ++round)
        for (size_t m = 0; m < methods.size(); ++m) {
            const Clock::time_point start = Clock::now();
            // One clock pair spans the whole batch, so the clock's own cost is spread over all
            // jobs. The division below needs `jobs` to be non-empty.
            for (const Job& job : jobs) methods[m](job);
            rounds[m].push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                double(jobs.size()));
        }
    std::vector<double> medians;
    for (std::vector<double>& times : rounds) {
        // Index 3 is the middle of seven sorted times, so it has to change together with the round
        // count.
        std::nth_element(times.begin(), times.begin() + 3, times.end());
        medians.push_back(times[3]);
    }
    return medians;
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    pinToOneCore();
    const std::string image = argc > 1 ? argv[1] : SHARED_DATA_DIR "/coke/00000001.jpg";
    // atoi gives 0 for text that is not a number; the clamp to 1 keeps at least one job to average
    // over.
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    cv::Mat gray = cv::imread(image, cv::IMREAD_GRAYSCALE);
    if (gray.empty()) {
        std::printf("(%s not readable: noise frame instead)\n", image.c_str());
        gray.create(480, 640, CV_8UC1);
        cv::randu(gray, 0, 256);
    }
    const int margin = 20;
    std::printf("Per cell, search margin %d (41x41 scores), %d windows of %dx%d, one thread.\n",
                margin, count, gray.cols, gray.rows);
    const CellMatcher::Kernel kinds[] = {CellMatcher::Kernel::Portable, CellMatcher::Kernel::Avx2,
                                         CellMatcher::Kernel::Avx512Vnni};
    std::printf("(OpenCV's argmax compared with the exact one on every window.)\n");
    const char* const names[] = {"portable", "AVX2", "AVX-512 VNNI"};
    std::printf("%5s | %10s", "cell", "OpenCV us");
    for (const char* name : names) std::printf(" | %12s us  speed", name);
    std::printf(" | same argmax as OpenCV\n");

    // The fixed seed draws the same windows and shifts on every run over the same image.
    cv::RNG rng(1);
    for (int size : {7, 10, 16, 18, 20}) {
        // The margin on both sides gives 41 positions per axis whatever the cell size: for size 7,
        // side is 47 and 47 - 7 + 1 = 41.
        const int side = size + 2 * margin;
        std::vector<Job> jobs;
        for (int i = 0; i < count; ++i) {
            // The upper bounds are exclusive, which keeps the window inside the frame. The frame
            // must measure at least 60 pixels each way, the side for size 20.
            const cv::Rect window(rng.uniform(0, gray.cols - side), rng.uniform(0, gray.rows - side),
                                  side, side);
            // Each shift is -3 to 3, so the template's own pixels lie in the window at margin +
            // shift: a shift of (2, -1) puts them at (22, 19).
            const cv::Point shift(rng.uniform(-3, 4), rng.uniform(-3, 4));
            jobs.push_back({window, gray(cv::Rect(window.tl() + cv::Point(margin, margin) + shift,
                                                  cv::Size(size, size)))});
        }
        cv::Mat scores;
        cv::Point location;
        std::vector<Method> methods{[&](const Job& job) {
            cv::matchTemplate(gray(job.window), job.templ, scores, cv::TM_CCORR_NORMED);
            cv::minMaxLoc(scores, nullptr, nullptr, nullptr, &location);
        }};
        std::vector<CellMatcher> matchers;
        for (CellMatcher::Kernel kind : kinds)
            if (CellMatcher::runs(kind)) {
                matchers.emplace_back(kind);
                matchers.back().setFrame(gray, cv::Rect(0, 0, gray.cols, gray.rows));
            }
        // The lambdas keep references into `matchers`, so they are made only after the vector has
        // stopped growing; a later reallocation would leave them dangling.
        for (CellMatcher& matcher : matchers)
            methods.push_back([&matcher](const Job& job) { matcher.match(job.window, job.templ); });
        const std::vector<double> times = microsPerJob(jobs, methods);

        // A separate untimed pass, so comparing the locations adds nothing to the measured times.
        int same = 0;
        for (const Job& job : jobs) {
            cv::matchTemplate(gray(job.window), job.templ, scores, cv::TM_CCORR_NORMED);
            cv::minMaxLoc(scores, nullptr, nullptr, nullptr, &location);
            same += matchers[0].match(job.window, job.templ) == location;
        }
        std::printf("%2dx%-2d | %10.2f", size, size, times[0]);
        // `times` has OpenCV at 0 and then only the kernels that ran, so `m` advances separately
        // from `k`. If AVX2 is skipped, AVX-512 VNNI reads times[2], not times[3].
        for (size_t k = 0, m = 1; k < 3; ++k) {
            if (!CellMatcher::runs(kinds[k])) {
                std::printf(" | %12s %9s", "not run", "");
                continue;
            }
            // The ratio is OpenCV's time over the kernel's: 8 us against 2 us prints 4.0x.
            std::printf(" | %15.2f %5.1fx", times[m], times[0] / times[m]);
            ++m;
        }
        std::printf(" | %d of %zu\n", same, jobs.size());
    }
    return 0;
}
