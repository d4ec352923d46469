// Per-frame time, accuracy and memory of the keypoint tracker (the loop of
// the nalvex program) run in process over generated sequences and the real
// benchmark sequences. The memory columns compare what the learned samples
// hold (compact crops) with what they would keep alive if every crop still
// viewed the frame it was cut from.
//
//   nalvex_bench [data folder] [max frames per sequence] [bf]
//
// With "bf" the engines match with cv::BFMatcher instead of the default
// matcher, for a before/after comparison of matching speed.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <cstdio>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "SequenceGenerator.h"
#include "SequenceRenderer.h"
#include "eval/sequences/Sequence.h"
#include "host/Log.h"
#include "nalvex/Nalvex.h"

namespace {

using Clock = std::chrono::steady_clock;

double iou(const cv::Rect2d& a, const cv::Rect2d& b) {
    const double inter = (a & b).area();
    const double uni = a.area() + b.area() - inter;
    return uni > 0 ? inter / uni : 0;
}

long residentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// Frames come from a callback so that generated sequences need no files.
struct Run {
    std::string name;
    int frames = 0;
    cv::Rect firstBox;
    std::vector<cv::Rect2d> truth;  // per frame; empty area: no object
    std::function<cv::Mat(int)> frame;  // 0-based
};

void runOne(const Run& run, int maxFrames, bool bruteForce) {
    Nalvex t;
    t.debug = false;
    if (bruteForce) {
        t.engines[0].matcher = cv::makePtr<cv::BFMatcher>(cv::NORM_HAMMING, false);
        t.engines[1].matcher = cv::makePtr<cv::BFMatcher>(cv::NORM_L2, false);
    }
    // The tracker's own console lines would break the table.
    std::ostringstream quiet;
    std::streambuf* console = std::cout.rdbuf(quiet.rdbuf());
    t.firstBB = run.firstBox;
    double seconds = 0, overlapSum = 0;
    int scored = 0, tracked = 0;
    size_t peakSamples = 0;
    int peakKeypoints = 0;
    std::set<int> learningFrames;
    size_t compactBytes = 0, sceneBytes = 0;
    const int last = std::min(run.frames, maxFrames);
    // The initialisation image is not tracked: the first frame message is image 2.
    for (int i = 1; i < last; ++i) {
        t.frame = run.frame(i);
        const auto start = Clock::now();
        t.track();
        quiet.str("");
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++tracked;
        peakSamples = std::max(peakSamples, t.trainingPool.size());
        peakKeypoints = std::max(peakKeypoints, t.totalKeypoints);
        if (run.truth[size_t(i)].area() > 0) {
            overlapSum += iou(cv::Rect2d(t.currentBB), run.truth[size_t(i)]);
            ++scored;
        }
        if (i == 1) sceneBytes = size_t(t.frame.total()) * size_t(t.frameScale * t.frameScale);
    }
    std::cout.rdbuf(console);
    for (const MultiImage& s : t.trainingPool) {
        compactBytes += s.image.total() * s.image.elemSize();
        learningFrames.insert(s.addedAt);
    }
    std::printf("| %-14s | %5d | %7.2f | %5.3f | %7zu | %8d | %9.1f | %9.1f | %8.1f |\n",
                run.name.c_str(), tracked, 1000.0 * seconds / std::max(tracked, 1),
                scored ? overlapSum / scored : 0.0, peakSamples, peakKeypoints,
                compactBytes / 1048576.0, learningFrames.size() * sceneBytes / 1048576.0,
                residentKiB() / 1024.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    Log::setLevel(-1);
    const std::string data = argc > 1 ? argv[1] : SHARED_DATA_DIR;
    const int maxFrames = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const bool bruteForce = argc > 3 && std::string(argv[3]) == "bf";

    std::printf("| sequence       | frames | ms/frame | overlap | samples | keypoints | pool MiB | shared MiB | RSS MiB |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const char* preset : {"translate", "rotate", "scale", "lowtexture", "small"}) {
        SequenceOptions options;
        presetOptions(preset, options);
        auto renderer = std::make_shared<SequenceRenderer>(options);
        Run run;
        run.name = preset;
        run.frames = options.frames;
        run.firstBox = renderer->truth[0].box;
        for (const FrameTruth& f : renderer->truth) run.truth.emplace_back(f.box);
        run.frame = [renderer](int i) {
            cv::Mat frame;
            renderer->render(i + 1, frame);
            return frame;
        };
        runOne(run, maxFrames, bruteForce);
    }

    std::vector<std::string> folders;
    if (!findSequences(data, folders).empty()) return 0;
    for (const std::string& folder : folders) {
        Sequence sequence;
        if (!loadSequence(folder, sequence).empty() || sequence.truth.empty()) continue;
        Run run;
        run.name = sequence.name;
        run.frames = int(sequence.frames.size());
        const cv::Rect2d& b = sequence.truth[0].box;
        run.firstBox = cv::Rect(int(std::lround(b.x)), int(std::lround(b.y)),
                                int(std::lround(b.width)), int(std::lround(b.height)));
        for (const Annotation& a : sequence.truth) run.truth.push_back(a.present ? a.box : cv::Rect2d());
        run.frame = [paths = sequence.frames](int i) { return cv::imread(paths[size_t(i)]); };
        runOne(run, maxFrames, bruteForce);
    }
    return 0;
}
