// Frames per second of Fenwix::track on the benchmark sequences, side by side
// with OpenCV's median-flow tracker on the same in-memory frames, and of the
// fenwix program served over TraX (decoding and protocol included).
//
//   fenwix_bench [data folder] [repetitions]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>

#include "fenwix/Fenwix.h"

#ifdef FENWIX_PROGRAM
#include "trax/Client.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Sequence {
    std::string name, dir;
    std::vector<std::string> paths;
    std::vector<cv::Mat> frames;
    std::vector<float> firstLine;  // the first ground-truth line's numbers
    cv::Rect box;                  // its bounds, as the TraX bridge rounds them
};

int roundHalfAway(double v) { return int(v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)); }

bool loadSequence(const std::filesystem::path& dir, Sequence& sequence) {
    std::ifstream truth(dir / "groundtruth.txt");
    std::string line;
    if (!truth || !std::getline(truth, line)) return false;
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream numbers(line);
    for (float v; numbers >> v;) sequence.firstLine.push_back(v);
    const std::vector<float>& n = sequence.firstLine;
    if (n.size() == 4) {
        sequence.box = cv::Rect(roundHalfAway(n[0]), roundHalfAway(n[1]), roundHalfAway(n[2]),
                                roundHalfAway(n[3]));
    } else if (n.size() == 8) {
        float x0 = n[0], x1 = n[0], y0 = n[1], y1 = n[1];
        for (size_t i = 0; i < 8; i += 2) {
            x0 = std::min(x0, n[i]), x1 = std::max(x1, n[i]);
            y0 = std::min(y0, n[i + 1]), y1 = std::max(y1, n[i + 1]);
        }
        sequence.box = cv::Rect(roundHalfAway(x0), roundHalfAway(y0), roundHalfAway(x1 - x0),
                                roundHalfAway(y1 - y0));
    } else {
        return false;
    }
    sequence.name = dir.filename().string();
    sequence.dir = dir.string();
    for (int i = 1;; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "%08d.jpg", i);
        const std::filesystem::path path = dir / file;
        if (!std::filesystem::exists(path)) break;
        sequence.paths.push_back(path.string());
        sequence.frames.push_back(cv::imread(path.string(), cv::IMREAD_COLOR));
    }
    return sequence.frames.size() > 1;
}

// Seconds spent tracking frames 2..N (the first frame initialises), best of
// `repetitions` runs.
double timeFenwix(const Sequence& sequence, int repetitions) {
    double best = 1e30;
    for (int r = 0; r < repetitions; ++r) {
        Fenwix fenwix;
        fenwix.debug = false;
        fenwix.firstBB = sequence.box;
        fenwix.frame = sequence.frames[0].clone();           // the grid is drawn on it
        std::streambuf* console = std::cout.rdbuf(nullptr);  // the grid's report
        fenwix.track();
        std::cout.rdbuf(console);
        const Clock::time_point start = Clock::now();
        for (size_t i = 1; i < sequence.frames.size(); ++i) {
            fenwix.frame = sequence.frames[i];
            fenwix.track();
        }
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Also counts the frames the tracker reported as found (it stops working
// early on a lost object, which makes those frames cheap).
double timeMedianFlow(const Sequence& sequence, int repetitions, int& found) {
    double best = 1e30;
    for (int r = 0; r < repetitions; ++r) {
        found = 0;
        cv::Ptr<cv::legacy::TrackerMedianFlow> flow = cv::legacy::TrackerMedianFlow::create();
        flow->init(sequence.frames[0], cv::Rect2d(sequence.box));
        cv::Rect2d box;
        const Clock::time_point start = Clock::now();
        for (size_t i = 1; i < sequence.frames.size(); ++i)
            found += flow->update(sequence.frames[i], box) ? 1 : 0;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

#ifdef FENWIX_PROGRAM
// Seconds from the initialisation to the last answer of the fenwix program;
// negative when the session failed.
double timeProgram(const Sequence& sequence) {
    try {
        trax::Client::Options options;
        options.command = {FENWIX_PROGRAM};
        trax::Client client(options);
        std::vector<trax::Point> points;
        const std::vector<float>& n = sequence.firstLine;
        const trax::Region region =
            n.size() == 8 ? trax::Region::createPolygon(
                                {{n[0], n[1]}, {n[2], n[3]}, {n[4], n[5]}, {n[6], n[7]}})
                          : trax::Region::createRectangle(n[0], n[1], n[2], n[3]);
        const Clock::time_point start = Clock::now();
        for (size_t i = 0; i < sequence.paths.size(); ++i) {
            trax::Image image;
            std::string error;
            if (!trax::Image::fromFile(sequence.paths[i], client.imageFormat(), image, error))
                throw std::runtime_error(error);
            if (i == 0)
                client.initialize(image, region);
            else
                client.frame(image);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        client.quit();
        return seconds;
    } catch (const std::exception& e) {
        std::cerr << sequence.name << ": " << e.what() << std::endl;
        return -1;
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    const std::filesystem::path root = argc > 1 ? argv[1] : SHARED_DATA_DIR;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (!std::filesystem::is_directory(root)) {
        std::cerr << "no sequences at " << root << std::endl;
        return 1;
    }
    std::vector<std::filesystem::path> dirs;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.is_directory() && std::filesystem::exists(entry.path() / "groundtruth.txt"))
            dirs.push_back(entry.path());
    std::sort(dirs.begin(), dirs.end());

    std::printf(
        "Tracking frames 2..N of each sequence, frames in memory, one thread, best of %d.\n",
        repetitions);
    std::printf("%-14s %6s %10s %9s | %10s %10s %8s %7s", "sequence", "frames", "image", "box",
                "Fenwix fps", "MedianFlow", "MF found", "ratio");
#ifdef FENWIX_PROGRAM
    std::printf(" | %13s", "fenwix (TraX)");
#endif
    std::printf("\n");

    double worst = 1e30;
    for (const auto& dir : dirs) {
        Sequence sequence;
        if (!loadSequence(dir, sequence)) continue;
        const double tracked = double(sequence.frames.size() - 1);
        const double fenwixFps = tracked / timeFenwix(sequence, repetitions);
        int found = 0;
        const double flowFps = tracked / timeMedianFlow(sequence, repetitions, found);
        worst = std::min(worst, fenwixFps / flowFps);
        const cv::Size image = sequence.frames[0].size();
        std::printf("%-14s %6zu %5dx%-4d %4dx%-4d | %10.0f %10.0f %8d %6.2fx",
                    sequence.name.c_str(), sequence.frames.size(), image.width, image.height,
                    sequence.box.width, sequence.box.height, fenwixFps, flowFps, found,
                    fenwixFps / flowFps);
#ifdef FENWIX_PROGRAM
        const double seconds = timeProgram(sequence);
        if (seconds > 0)
            std::printf(" | %13.0f", double(sequence.frames.size()) / seconds);
        else
            std::printf(" | %13s", "failed");
#endif
        std::printf("\n");
        std::fflush(stdout);
    }
    if (worst < 1e30) std::printf("Lowest Fenwix / MedianFlow ratio: %.2fx\n", worst);
    return 0;
}
