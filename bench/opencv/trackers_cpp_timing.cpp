// trackers_cpp_timing KIND FOLDER [FRAMES]: one run of a tracker class over a
// sequence folder (%08d.jpg, polygon groundtruth.txt), frames decoded in colour
// beforehand, on one thread, after an untimed warm-up. Prints "seconds S frames N box X Y W H": the
// processor time spent in init and update, and the last box. overhead.py runs
// it beside the same run from Python.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "NalvexTrackers.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: trackers_cpp_timing fenwix|nalvex-hybrid|nalvex FOLDER [FRAMES]\n";
        return 2;
    }
    const std::string kind = argv[1], folder = std::string(argv[2]) + "/";
    const int limit = argc == 4 ? std::stoi(argv[3]) : 1 << 30;
    cv::setNumThreads(1);

    const auto create = [&kind]() -> cv::Ptr<cv::Tracker> {
        if (kind == "fenwix") return TrackerFenwix::create();
        if (kind == "nalvex-hybrid") return TrackerNalvexHybrid::create();
        if (kind == "nalvex") return TrackerNalvex::create();
        return nullptr;
    };
    if (!create()) {
        std::cerr << "trackers_cpp_timing: unknown tracker " << kind << "\n";
        return 2;
    }

    std::ifstream gt(folder + "groundtruth.txt");
    std::vector<cv::Point2f> corners(4);
    char comma;
    for (cv::Point2f& p : corners) gt >> p.x >> comma >> p.y >> comma;
    std::vector<cv::Mat> frames;
    for (int i = 1; i <= limit; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%08d.jpg", i);
        if (!std::filesystem::exists(folder + name)) break;
        frames.push_back(cv::imread(folder + name));
    }
    if (!gt || frames.empty()) {
        std::cerr << "trackers_cpp_timing: no frames or ground truth in " << folder << "\n";
        return 1;
    }

    const cv::Rect first = cv::boundingRect(corners);
    cv::Rect box;
    // A warm-up on the first frames, untimed, as overhead.py does it too: the
    // first run in a process pays for loading and first-touch allocations.
    const cv::Ptr<cv::Tracker> warmup = create();
    warmup->init(frames[0], first);
    for (size_t i = 1; i < std::min<size_t>(frames.size(), 5); ++i) warmup->update(frames[i], box);

    const cv::Ptr<cv::Tracker> tracker = create();
    const std::clock_t start = std::clock();
    tracker->init(frames[0], first);
    for (size_t i = 1; i < frames.size(); ++i) tracker->update(frames[i], box);
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    std::cout << "seconds " << seconds << " frames " << frames.size() << " box " << box.x << " "
              << box.y << " " << box.width << " " << box.height << std::endl;
    return 0;
}
