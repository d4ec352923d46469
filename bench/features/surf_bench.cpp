// Single-threaded detect+compute time of our SURF (the tracker's settings)
// against the tracker's ORB on the same images in the same run. The SURF/ORB
// time ratio is the hardware-independent figure; the reference column is the
// ratio the reference SURF reached on the project's machine.
#include "features/Surf.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Times each job in short blocks of consecutive runs (warm caches, as in a
// plain timing loop) and alternates the blocks, so that every job sees the
// same machine load on average; returns each job's median in ms.
std::vector<double> alternatingMedians(const std::vector<std::function<void()>>& jobs,
                                       int repeats)
{
    // 30 repeats give 5 blocks of 6 timed runs. Fewer than 5 would give 0 for each block, so at
    // least one is kept; the medians below need a list that is not empty.
    const int blocks = 5, perBlock = std::max(1, repeats / blocks);
    std::vector<std::vector<double>> ms(jobs.size());
    for (int b = 0; b < blocks; ++b)
        for (size_t k = 0; k < jobs.size(); ++k) {
            // Left untimed, because the caches may still hold the data of the job before it.
            jobs[k](); // warm-up of the block
            for (int r = 0; r < perBlock; ++r) {
                const auto t0 = std::chrono::steady_clock::now();
                jobs[k]();
                ms[k].push_back(std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - t0)
                                    .count());
            }
        }
    std::vector<double> medians;
    for (auto& m : ms) {
        // Only the middle element has to be in place, so a partial sort is enough. For an even
        // count this takes the upper of the two middle values: with 30 samples, the 16th smallest.
        std::nth_element(m.begin(), m.begin() + m.size() / 2, m.end());
        medians.push_back(m[m.size() / 2]);
    }
    return medians;
}

// The fixed seed gives the same texture on each run. The blur turns pixel noise into soft blobs
// and flattens the contrast, which the normalization then stretches back to 0..255.
cv::Mat syntheticImage()
{
    cv::Mat noise(480, 640, CV_8U), image;
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(noise, image, cv::Size(0, 0), 2.0);
    cv::normalize(image, image, 0, 255, cv::NORM_MINMAX);
    return image;
}

struct Case {
    std::string name;
    cv::Mat image;
    double referenceRatio; // 0: not measured
};

} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    // Text that is not a number reads as 0 and is raised to 5, one timed run for each block.
    const int repeats = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;

    const std::string dir = std::string(SHARED_DATA_DIR) + "/surf-reference/";
    std::vector<Case> cases;
    const struct {
        const char* file;
        double ratio;
    } files[] = {{"coke_f1.png", 17}, {"ball1_f1_crop200.png", 8}, {"crossing_f1.png", 13},
                 {"tld_david_f100.png", 0}};
    // A missing image is skipped; the generated texture is added regardless, so the table has at
    // least one row.
    for (const auto& f : files)
        if (std::filesystem::exists(dir + f.file))
            cases.push_back({f.file, cv::imread(dir + f.file, cv::IMREAD_UNCHANGED), f.ratio});
    if (cases.empty())
        std::printf("(no reference images under %s: timing a generated texture only)\n",
                    dir.c_str());
    cases.push_back({"generated 640x480 texture", syntheticImage(), 0});

    // These settings are repeated by hand in the heading printed below; change both together.
    cv::Ptr<Surf> surf = Surf::create(200, 2, 2, true, false);
    cv::Ptr<cv::ORB> orb = cv::ORB::create(500, 1.2f, 8, 14, 0, 2, cv::ORB::HARRIS_SCORE, 14, 20);

    std::printf("SURF 200/2/2/extended vs ORB 500/1.2/8/14/0/2/Harris/14/20, detect+compute,\n"
                "median of %d runs in alternating blocks, 1 thread; ratio = SURF ms / ORB ms (lower is better)\n\n",
                repeats);
    std::printf("%-26s %9s %6s %9s %9s %9s %6s %9s %7s %9s\n", "image", "size", "kps",
                "detect", "compute", "SURF", "ORB", "ORB", "ratio", "ref ratio");
    std::printf("%-26s %9s %6s %9s %9s %9s %6s %9s %7s %9s\n", "", "", "", "ms", "ms", "ms",
                "kps", "ms", "", "");
    for (const Case& c : cases) {
        std::vector<cv::KeyPoint> kps, orbKps, given;
        cv::Mat desc, orbDesc;
        // Detected once outside the timing. The compute job copies this list before each run, so
        // it starts from the same keypoints whatever compute did to the last copy.
        surf->detect(c.image, given);
        const std::vector<double> ms = alternatingMedians(
            {[&] { surf->detect(c.image, kps); },
             [&] {
                 kps = given;
                 surf->compute(c.image, kps, desc);
             },
             [&] { surf->detectAndCompute(c.image, cv::noArray(), kps, desc); },
             [&] { orb->detectAndCompute(c.image, cv::noArray(), orbKps, orbDesc); }},
            repeats);
        // The indices follow the order of the jobs above. By now kps holds the result of the third
        // job, the last in each round to write it.
        const double detectMs = ms[0], computeMs = ms[1], surfMs = ms[2], orbMs = ms[3];
        const std::string size =
            std::to_string(c.image.cols) + "x" + std::to_string(c.image.rows);
        // With a reference of 17, 30 ms against 2 ms is a ratio of 15 and prints "17 ok"; 36 ms
        // against 2 ms is 18 and prints "17 SLOWER". This is only printed and leaves the exit
        // status at 0.
        char ref[16] = "-";
        if (c.referenceRatio > 0)
            std::snprintf(ref, sizeof ref, "%.0f%s", c.referenceRatio,
                          surfMs / orbMs <= c.referenceRatio ? " ok" : " SLOWER");
        std::printf("%-26s %9s %6zu %9.2f %9.2f %9.2f %6zu %9.2f %7.2f %9s\n", c.name.c_str(),
                    size.c_str(), kps.size(), detectMs, computeMs, surfMs, orbKps.size(),
                    orbMs, surfMs / orbMs, ref);
    }
    std::printf("\n\"detect\" includes the orientation, \"compute\" describes the detected "
                "keypoints again (orientation included); \"ref ratio\" is the reference SURF's "
                "ratio on the project's machine.\n");
    return 0;
}
