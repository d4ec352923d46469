// One frame's descriptor matching against the training pool, PoolMatcher
// against cv::BFMatcher on the same data in the same run, single-threaded:
// 500 ORB and 300 SURF query descriptors against pools of 5000 to 25000
// keypoints spread over many train images. Descriptors come from the "coke"
// sequence when the shared data is present, from a generated texture otherwise.
#include "features/Surf.h"
#include "matching/PoolMatcher.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// `before`, untimed, runs ahead of every run.
double medianMs(const std::function<void()>& run, int repeats,
                const std::function<void()>& before = [] {}) {
    std::vector<double> ms;
    // The warm-up gets the same preparation as the timed runs, and its time is not recorded. In
    // the loop the clock starts only after `before` returns.
    before();
    run();  // warm-up
    for (int i = 0; i < repeats; ++i) {
        before();
        const auto t0 = std::chrono::steady_clock::now();
        run();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // Only the middle element needs its sorted place: with 9 runs that is index 4, with four
    // faster or equal and four slower or equal. An even count gives the upper of the two middle
    // values, and `repeats` must be at least 1.
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    return ms[ms.size() / 2];
}

// Filled by position in main, so the field order matters. `norm` has to suit the descriptors
// `features` yields: Hamming for ORB's bit strings, L2 for SURF's vectors.
struct Engine {
    const char* name;
    int norm;
    cv::Ptr<cv::Feature2D> features;
    // An upper limit: `query` keeps fewer rows when the frame yields fewer descriptors.
    int queryCount;
    std::vector<cv::Mat> pool;  // one matrix per train image
    cv::Mat query;
    cv::Mat previous;  // the frame before's, searched ahead of every timed search
};

// Frames of the sequence, or shifted views of a generated texture.
class FrameSource {
public:
    FrameSource() {
        const std::filesystem::path folder = std::filesystem::path(SHARED_DATA_DIR) / "coke";
        if (std::filesystem::exists(folder / "00000001.jpg")) sequence = folder.string();
        if (sequence.empty()) {
            cv::Mat noise(1200, 1600, CV_8U);
            // A fixed seed gives the same texture, and so the same views, on every run.
            cv::RNG rng(7);
            rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
            cv::GaussianBlur(noise, texture, cv::Size(0, 0), 2.0);
            for (int i = 0; i < 300; ++i)
                cv::rectangle(texture,
                              cv::Rect(rng.uniform(0, 1500), rng.uniform(0, 1100),
                                       rng.uniform(10, 100), rng.uniform(10, 100)),
                              cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
        }
    }
    const char* describe() const { return sequence.empty() ? "generated texture" : "coke sequence"; }
    int frameCount() const { return sequence.empty() ? 1000 : 291; }
    cv::Mat frame(int index) const {
        if (!sequence.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "/%08d.jpg", index);
            return cv::imread(sequence + name, cv::IMREAD_GRAYSCALE);
        }
        // The offsets stay below 960 and 720, so a 640x480 view always fits the 1600x1200 texture.
        // Successive views shift by 37 and 53 pixels until they wrap: index 999 starts at (483,
        // 387), index 1000 at (520, 440), so the previous frame and the query overlap largely.
        const int x = (index * 37) % 960, y = (index * 53) % 720;
        return texture(cv::Rect(x, y, 640, 480)).clone();
    }

private:
    // Doubles as the mode switch: while it is empty, frames are cut from `texture`; otherwise they
    // are read from this folder and `texture` stays empty.
    std::string sequence;
    cv::Mat texture;
};

// Train images are crops of successive frames, as the pool learns samples.
void fillPools(const FrameSource& source, std::vector<Engine>& engines, int poolRows) {
    cv::RNG rng(1);
    int frameIndex = 1;
    auto rowsOf = [](const Engine& e) {
        int rows = 0;
        for (const cv::Mat& m : e.pool) rows += m.rows;
        return rows;
    };
    // Both engines see the same crops; one that is already full is skipped while the other catches
    // up.
    while (std::any_of(engines.begin(), engines.end(),
                       [&](const Engine& e) { return rowsOf(e) < poolRows; })) {
        const cv::Mat frame = source.frame(frameIndex);
        // Cycles through 1 to frameCount() - 1: with 291 frames, 290 % 290 + 1 returns to 1, so
        // frame 291 never enters a pool.
        frameIndex = frameIndex % (source.frameCount() - 1) + 1;  // the last frame is the query
        // Crop sides reach 259 pixels, so frames must be at least that large both ways.
        const int w = rng.uniform(120, 260), h = rng.uniform(120, 260);
        const cv::Mat crop =
            frame(cv::Rect(rng.uniform(0, frame.cols - w), rng.uniform(0, frame.rows - h), w, h));
        for (Engine& e : engines) {
            const int missing = poolRows - rowsOf(e);
            if (missing <= 0) continue;
            std::vector<cv::KeyPoint> keypoints;
            cv::Mat descriptors;
            e.features->detectAndCompute(crop, cv::noArray(), keypoints, descriptors);
            // Capping at `missing` makes the pool end on exactly `poolRows`: at 24950 of 25000
            // rows, a crop offering 120 adds just 50.
            const int rows = std::min({descriptors.rows, missing, rng.uniform(40, 200)});
            // The clone keeps only the chosen rows, not the whole descriptor matrix behind them.
            // Crops without descriptors add no empty image.
            if (rows > 0) e.pool.push_back(descriptors.rowRange(0, rows).clone());
        }
    }
}

// Order counts, and distances are compared bit for bit, so even a last-bit rounding difference
// fails.
bool identical(const std::vector<cv::DMatch>& a, const std::vector<cv::DMatch>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].queryIdx != b[i].queryIdx || a[i].trainIdx != b[i].trainIdx ||
            a[i].imgIdx != b[i].imgIdx ||
            std::memcmp(&a[i].distance, &b[i].distance, sizeof(float)) != 0)
            return false;
    return true;
}

}  // namespace

int main() {
    cv::setNumThreads(1);
    const FrameSource source;
    std::vector<Engine> engines;
    engines.push_back({"ORB", cv::NORM_HAMMING,
                       cv::ORB::create(500, 1.2f, 8, 14, 0, 2, cv::ORB::HARRIS_SCORE, 14), 500, {}, {}, {}});
    engines.push_back({"SURF", cv::NORM_L2, Surf::create(200, 2, 2, true, false), 300, {}, {}, {}});

    const int poolSizes[] = {5000, 12500, 25000};
    // Filled once for the largest size; the smaller pools are prefixes of it, so the largest size
    // must stay last in `poolSizes`.
    fillPools(source, engines, poolSizes[2]);
    const cv::Mat queryFrame = source.frame(source.frameCount());
    const cv::Mat previousFrame = source.frame(source.frameCount() - 1);
    for (Engine& e : engines) {
        std::vector<cv::KeyPoint> keypoints;
        e.features->detectAndCompute(queryFrame, cv::noArray(), keypoints, e.query);
        // The minimum keeps rowRange within the matrix when fewer descriptors were found than
        // asked for.
        e.query = e.query.rowRange(0, std::min(e.queryCount, e.query.rows));
        e.features->detectAndCompute(previousFrame, cv::noArray(), keypoints, e.previous);
    }

    std::printf("Descriptors from the %s; one thread; median of 9 runs.\n", source.describe());
    std::printf("%-5s %6s %7s %6s %12s %12s %8s %10s %10s\n", "engine", "pool", "images",
                "query", "BFMatcher ms", "PoolMatcher", "speed-up", "identical", "rebuild ms");
    bool allIdentical = true;
    for (const Engine& e : engines) {
        for (int poolRows : poolSizes) {
            std::vector<cv::Mat> images;
            int rows = 0;
            for (const cv::Mat& m : e.pool) {
                if (rows >= poolRows) break;
                // The last image is cut to hit the size exactly: at 4930 of 5000 rows, a 120-row
                // image contributes 70. These are views into `e.pool`, not copies.
                images.push_back(m.rowRange(0, std::min(m.rows, poolRows - rows)));
                rows += images.back().rows;
            }
            cv::BFMatcher reference(e.norm, false);
            PoolMatcher ours(e.norm);
            // Learned one sample at a time, as the tracker does.
            for (const cv::Mat& m : images) {
                // Both matchers receive the images in the same order, which makes their `imgIdx`
                // values comparable.
                reference.add(std::vector<cv::Mat>{m});
                ours.add(std::vector<cv::Mat>{m});
            }
            std::vector<cv::DMatch> expected, got;
            const double bfMs = medianMs([&] { reference.match(e.query, expected); }, 9);
            // Each search follows one of other rows, as a frame's follows the
            // last frame's.
            const double poolMs = medianMs([&] { ours.match(e.query, got); }, 9,
                                           [&] { ours.match(e.previous, got); });
            // Clear and refill from the pool, as after pruning.
            const double rebuildMs = medianMs(
                [&] {
                    // The refill keeps the order of `images`, so image indices still agree with
                    // the reference afterwards.
                    ours.clear();
                    ours.add(images);
                    ours.train();
                },
                9);
            // Matches again after the rebuilds, so the comparison below checks the refilled
            // matcher, not the one grown image by image.
            ours.match(e.query, got);
            const bool same = identical(got, expected);
            allIdentical = allIdentical && same;
            std::printf("%-6s %6d %7zu %6d %12.2f %12.2f %7.1fx %10s %10.2f\n", e.name, rows,
                        images.size(), e.query.rows, bfMs, poolMs, bfMs / poolMs,
                        same ? "yes" : "NO", rebuildMs);
        }
    }
    // A single differing match in any row of the table makes the exit code 1.
    return allIdentical ? 0 : 1;
}
