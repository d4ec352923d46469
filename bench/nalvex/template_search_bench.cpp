// The keypoint tracker's template recovery before (cv::matchTemplate with
// TM_CCORR_NORMED, then cv::minMaxLoc) and after (TemplateSearch, exact), in
// milliseconds per search, and where the two pick different locations.
//
//   template_search_bench[_hybrid] [--data DIR] [--generated] [--sequence NAME]...
//                                  [--repeat R] [--skip-synthetic]
//
// First a synthetic table: a blurred random scene and a template cut from it,
// 1280x720 with 150x150 and two taller templates on 1280x960; every method
// timed R times (default 5) in alternation, the fastest run kept; "after" with
// the template's spectrum held (as on a stretch of lost frames), "first" the
// call that computes it.
// Then the lost frames of real or generated sequences: the loop of the linked
// program (template_search_bench: nalvex; template_search_bench_hybrid:
// nalvex-hybrid) runs each sequence in process as the TraX loop serves it; on
// every frame where it recovered the object by its template, the scene and
// the template it searched are rebuilt (the unscaled frame enlarged and made
// grey as the loop does; "= loop" counts the frames where the exact answer on
// the rebuilt scene is the loop's answer), both methods search them R times,
// and the frames where OpenCV's location differs from the exact one are
// listed with both exact scores. One searcher serves the whole sequence, as
// in the loop: on frames where the template was renewed since the last lost
// frame it holds the previous template before each timed search, so that the
// search computes the new template's spectrum.
// One thread; pin the program with taskset on a busy machine.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "SequenceGenerator.h"
#include "eval/sequences/Sequence.h"
#include "Helper/helper.h"
#include "eval/session/TraxSession.h"
#include "host/Log.h"
#include "nalvex/Nalvex.h"
#include "trax/opencv.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string data = SHARED_DATA_DIR;
    bool generated = false;
    std::vector<std::string> only;
    int repeat = 5;
    bool synthetic = true;
};

double milliseconds(const std::function<void()>& run) {
    const Clock::time_point start = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

cv::Point opencvArgmax(const cv::Mat& scene, const cv::Mat& templ) {
    cv::Mat scores;
    cv::matchTemplate(scene, templ, scores, cv::TM_CCORR_NORMED);
    cv::Point location;
    cv::minMaxLoc(scores, nullptr, nullptr, nullptr, &location);
    return location;
}

// The exact score c / sqrt(e_T e) at one location, in long double from the
// exact integers.
long double exactScore(const cv::Mat& scene, const cv::Mat& templ, cv::Point at) {
    int64_t sum = 0, energy = 0, templEnergy = 0;
    for (int r = 0; r < templ.rows; ++r)
        for (int c = 0; c < templ.cols; ++c) {
            const int64_t s = scene.at<uint8_t>(at.y + r, at.x + c), t = templ.at<uint8_t>(r, c);
            sum += s * t;
            energy += s * s;
            templEnergy += t * t;
        }
    return energy * templEnergy == 0 ? 0.0L : sum / std::sqrt((long double)energy * templEnergy);
}

void syntheticTable(const Options& o) {
    const struct {
        cv::Size scene, templ;
    } cases[] = {{{1280, 720}, {150, 150}}, {{1280, 960}, {80, 200}}, {{1280, 960}, {120, 280}}};
    std::printf("## Synthetic scenes (best of %d)\n\n", o.repeat);
    std::printf("| scene | template | before ms | after ms | after/before | first ms | bound | "
                "exact checks | same location |\n");
    std::printf("|---|---|--:|--:|--:|--:|--:|--:|---|\n");
    for (const auto& c : cases) {
        cv::Mat scene(c.scene, CV_8UC1);
        cv::RNG(1).fill(scene, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(scene, scene, cv::Size(9, 9), 3);
        const cv::Mat templ = scene(cv::Rect(cv::Point(300, 200), c.templ)).clone();
        TemplateSearch held;
        cv::Point before, after;
        double first = 1e9, beforeMs = 1e9, afterMs = 1e9;
        for (int i = 0; i < o.repeat; ++i) {
            TemplateSearch cold;
            first = std::min(first, milliseconds([&] { cold.find(scene, templ); }));
            beforeMs = std::min(beforeMs, milliseconds([&] { before = opencvArgmax(scene, templ); }));
            afterMs = std::min(afterMs, milliseconds([&] { after = held.find(scene, templ); }));
        }
        std::printf("| %dx%d | %dx%d | %.2f | %.2f | %.2f | %.2f | %.3g | %d | %s |\n",
                    c.scene.width, c.scene.height, c.templ.width, c.templ.height, beforeMs,
                    afterMs, afterMs / beforeMs, first, held.errorBound, held.exactChecks,
                    before == after ? "yes" : "no");
    }
    std::printf("\n");
}

struct LostFrame {
    int frame;  // 1-based image number
    cv::Size scene, templ;
    double beforeMs, afterMs;
    bool renewed, reproduced;
    cv::Point opencv, exact;
    long double opencvScore, exactScore;
};

// Runs the linked loop over the sequence as the TraX loop serves it and
// measures the template search on every frame where it recovered the object.
std::vector<LostFrame> lostFrames(const Sequence& sequence, int repeat) {
    std::vector<LostFrame> lost;
    trax::Region region;
    std::string error;
    if (sequence.truth.empty() ||
        !trax::Region::decode(
            toRegion(sequence.truth[0]).convert(trax::TRAX_REGION_RECTANGLE).encode(), region, error))
        return lost;
    Log::setLevel(0);
    Nalvex tracker;
    tracker.firstBB = trax::region_to_rect(region);
    tracker.firstCorners = trax::region_to_points(region);
    tracker.debug = false;
    std::ostringstream quiet;
    std::streambuf* console = std::cout.rdbuf(quiet.rdbuf());
    TemplateSearch held;
    cv::Mat lastTemplate;
    for (size_t i = 1; i < sequence.frames.size(); ++i) {
        const cv::Mat image = trax::image_to_mat(trax::Image::createPath(sequence.frames[i]));
        if (image.empty()) break;
        const bool fenwixAnswers = tracker.frameCount > 0 && tracker.useFenwix;
        tracker.frame = image;
        tracker.track();
        quiet.str("");
        const cv::Mat& templ = tracker.objectTemplate;
        // A recovery: lost (no detection counted) yet found, with a box of
        // the template's size; a rejected small box is smaller than any template.
        const bool recovered = !fenwixAnswers && tracker.frameCount > 100 && !templ.empty() &&
                               tracker.objectFound && tracker.consecutiveDetections == 0 &&
                               tracker.objectBB.size() == templ.size() &&
                               rectSizeCheck(tracker.objectBB, tracker.minObjectSide);
        if (!recovered) continue;
        cv::Mat enlarged = tracker.originalFrame, scene;
        if (tracker.frameScale > 1)
            cv::resize(enlarged, enlarged, cv::Size(), tracker.frameScale, tracker.frameScale,
                       cv::INTER_LINEAR);
        if (enlarged.channels() > 1)
            cv::cvtColor(enlarged, scene, cv::COLOR_RGB2GRAY);
        else
            scene = enlarged;
        LostFrame f{};
        f.frame = int(i) + 1;
        f.scene = scene.size();
        f.templ = templ.size();
        f.renewed = lastTemplate.empty() || lastTemplate.size() != templ.size() ||
                    cv::norm(lastTemplate, templ, cv::NORM_INF) != 0;
        lastTemplate = templ.clone();
        f.beforeMs = f.afterMs = 1e9;
        const cv::Mat previous = held.heldTemplate();
        for (int r = 0; r < repeat; ++r) {
            f.beforeMs = std::min(f.beforeMs, milliseconds([&] { f.opencv = opencvArgmax(scene, templ); }));
            // A renewed template: the searcher holds the previous one, as in the loop.
            if (f.renewed && !previous.empty() && previous.cols <= scene.cols &&
                previous.rows <= scene.rows)
                held.find(scene, previous);
            f.afterMs = std::min(f.afterMs, milliseconds([&] { f.exact = held.find(scene, templ); }));
        }
        f.reproduced = f.exact == tracker.objectBB.tl();
        if (f.opencv != f.exact) {
            f.opencvScore = exactScore(scene, templ, f.opencv);
            f.exactScore = exactScore(scene, templ, f.exact);
        }
        lost.push_back(f);
    }
    std::cout.rdbuf(console);
    return lost;
}

std::vector<Sequence> gatherSequences(const Options& o) {
    std::vector<Sequence> sequences;
    std::vector<std::string> folders;
    if (!o.generated && findSequences(o.data, folders).empty())
        for (const std::string& folder : folders) {
            Sequence s;
            if (loadSequence(folder, s).empty()) sequences.push_back(s);
        }
    if (sequences.empty()) {
        const std::string scratch =
            (std::filesystem::temp_directory_path() / "template_search_bench").string();
        for (const std::string& preset : presetNames()) {
            SequenceOptions options;
            presetOptions(preset, options);
            const std::string folder = scratch + "/" + preset;
            generateSequence(options, folder);
            Sequence s;
            if (loadSequence(folder, s).empty()) sequences.push_back(s);
        }
    }
    if (!o.only.empty())
        sequences.erase(std::remove_if(sequences.begin(), sequences.end(),
                                       [&](const Sequence& s) {
                                           return std::find(o.only.begin(), o.only.end(), s.name) ==
                                                  o.only.end();
                                       }),
                        sequences.end());
    return sequences;
}

void sequenceTable(const Options& o) {
    std::printf("## Lost frames of the %s loop (best of %d per frame)\n\n",
                NALVEX_FENWIX_FALLBACK ? "nalvex-hybrid" : "nalvex", o.repeat);
    std::printf("| sequence | frames | lost frames | scene | templates | renewed | before ms/frame "
                "| after ms/frame | after/before | same location | = loop |\n");
    std::printf("|---|--:|--:|---|---|--:|--:|--:|--:|--:|--:|\n");
    std::vector<std::string> differing;
    for (const Sequence& s : gatherSequences(o)) {
        const std::vector<LostFrame> lost = lostFrames(s, o.repeat);
        double before = 0, after = 0;
        int same = 0, reproduced = 0, renewed = 0;
        cv::Size smallest, largest, scene;
        for (const LostFrame& f : lost) {
            before += f.beforeMs;
            after += f.afterMs;
            same += f.opencv == f.exact;
            reproduced += f.reproduced;
            renewed += f.renewed;
            scene = f.scene;
            if (smallest.empty() || f.templ.area() < smallest.area()) smallest = f.templ;
            if (f.templ.area() > largest.area()) largest = f.templ;
            if (f.opencv != f.exact) {
                char line[256];
                std::snprintf(line, sizeof line,
                              "| %s | %d | (%d, %d) | %.12Lf | (%d, %d) | %.12Lf |", s.name.c_str(),
                              f.frame, f.opencv.x, f.opencv.y, f.opencvScore, f.exact.x, f.exact.y,
                              f.exactScore);
                differing.push_back(line);
            }
        }
        const int n = int(lost.size());
        if (n == 0) {
            std::printf("| %s | %zu | 0 | | | | | | | | |\n", s.name.c_str(), s.frames.size());
            continue;
        }
        std::printf("| %s | %zu | %d | %dx%d | %dx%d to %dx%d | %d | %.2f | %.2f | %.2f | %d of %d | "
                    "%d of %d |\n",
                    s.name.c_str(), s.frames.size(), n, scene.width, scene.height, smallest.width,
                    smallest.height, largest.width, largest.height, renewed, before / n, after / n,
                    after / before, same, n, reproduced, n);
    }
    std::printf("\n");
    if (differing.empty()) {
        std::printf("OpenCV's location is the exact one on every lost frame.\n");
        return;
    }
    std::printf("Frames where OpenCV's location differs (exact scores at both):\n\n");
    std::printf("| sequence | frame | OpenCV | its score | exact | its score |\n");
    std::printf("|---|--:|---|--:|---|--:|\n");
    for (const std::string& line : differing) std::printf("%s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data" && i + 1 < argc) {
            o.data = argv[++i];
        } else if (a == "--generated") {
            o.generated = true;
        } else if (a == "--sequence" && i + 1 < argc) {
            o.only.push_back(argv[++i]);
        } else if (a == "--repeat" && i + 1 < argc) {
            o.repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--skip-synthetic") {
            o.synthetic = false;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--data DIR] [--generated] [--sequence NAME]... [--repeat R] "
                         "[--skip-synthetic]\n",
                         argv[0]);
            return 2;
        }
    }
    if (o.synthetic) syntheticTable(o);
    sequenceTable(o);
    return 0;
}
