// Long run of one tracker program over TraX: serves every frame of a sequence
// in the benchmark layout (frames "%08d.jpg" and "groundtruth.txt", whose
// first line gives the initial box) and, every N frames, prints the tracker
// process's resident memory (VmRSS) and its peak so far (VmHWM), so that a
// person or a script can see whether memory levels off. It has levelled off
// when the peak grew by at most 10 % (and at least 8 MB may always be added)
// over the second half of the run; otherwise the exit status is 3.
// With REINIT_EVERY = K > 0 the tracker is initialised again on the same
// connection every K frames, on that frame's ground-truth box, as a toolkit
// does after a failure: each of those starts a new tracker in the process.
// The tracker's standard error, where its prints go, is then dropped: it
// prints a few lines on every start.
//
//   reliability_soak PROGRAM SEQUENCE_DIR [REPORT_EVERY [REINIT_EVERY]]

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "trax/Client.h"

namespace {

// The child of this process running the tracker (the client starts exactly one).
pid_t trackerPid() {
    DIR* proc = ::opendir("/proc");
    pid_t found = -1;
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: comm may hold blanks, so start after its ')'.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == ::getpid()) found = pid;
    }
    if (proc) ::closedir(proc);
    return found;
}

// A "VmRSS:" or "VmHWM:" line of /proc/PID/status in megabytes; -1 when absent.
double statusMegabytes(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size()) / 1024.0;
    return -1;
}

// One line of "groundtruth.txt": x, y, width, height or polygon corners.
bool parseRegion(const std::string& line, trax::Region& region) {
    std::vector<trax::Point> points;
    std::istringstream in(line);
    float x, y;
    char comma;
    while (in >> x) {
        in >> comma;
        if (!(in >> y)) return false;
        points.push_back({x, y});
        in >> comma;
    }
    if (points.size() == 2) {  // x, y, width, height
        region = trax::Region::createRectangle(points[0].x, points[0].y, points[1].x, points[1].y);
        return true;
    }
    if (points.size() < 3) return false;
    region = trax::Region::createPolygon(points);
    return true;
}

// Every line of "groundtruth.txt", frame 1 first; empty regions where a line is unusable.
std::vector<trax::Region> groundTruth(const std::string& dir) {
    std::ifstream truth(dir + "/groundtruth.txt");
    std::vector<trax::Region> regions;
    for (std::string line; std::getline(truth, line);) {
        regions.emplace_back();
        if (!parseRegion(line, regions.back())) regions.back() = trax::Region();
    }
    return regions;
}

std::string framePath(const std::string& dir, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "/%08d.jpg", index);
    return dir + name;
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s PROGRAM SEQUENCE_DIR [REPORT_EVERY [REINIT_EVERY]]\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1], dir = argv[2];
    const int every = argc >= 4 ? std::atoi(argv[3]) : 1000;
    const int reinitEvery = argc == 5 ? std::atoi(argv[4]) : 0;
    if (every <= 0 || reinitEvery < 0) {
        std::fprintf(stderr, "REPORT_EVERY must be positive and REINIT_EVERY at least 0\n");
        return 2;
    }
    const std::vector<trax::Region> truth = groundTruth(dir);
    if (truth.empty() || truth[0].empty()) {
        std::fprintf(stderr, "no usable first line in %s/groundtruth.txt\n", dir.c_str());
        return 2;
    }

    try {
        trax::Client::Options options;
        options.command = {program};
        if (reinitEvery > 0) options.command = {"sh", "-c", "exec \"$0\" 2>/dev/null", program};
        trax::Client client(options);
        const pid_t pid = trackerPid();
        std::printf("%s, pid %d\n%8s %8s %10s %10s %14s\n", program.c_str(), int(pid), "frames", "inits",
                    "VmRSS MB", "VmHWM MB", "ms per frame");
        const auto start = std::chrono::steady_clock::now();
        auto last = start;
        std::vector<double> peaks;  // VmHWM at each report
        int index = 1, inits = 1;
        client.initialize(trax::Image::createPath(framePath(dir, index)), truth[0]);
        for (index = 2; ::access(framePath(dir, index).c_str(), R_OK) == 0; ++index) {
            const trax::Image image = trax::Image::createPath(framePath(dir, index));
            const bool reinit = reinitEvery > 0 && (index - 1) % reinitEvery == 0 &&
                                size_t(index) <= truth.size() && !truth[size_t(index - 1)].empty();
            if (reinit) {
                client.initialize(image, truth[size_t(index - 1)]);
                ++inits;
            } else {
                client.frame(image);
            }
            if (index % every == 0) {
                const auto now = std::chrono::steady_clock::now();
                const double ms = std::chrono::duration<double, std::milli>(now - last).count() / every;
                last = now;
                peaks.push_back(statusMegabytes(pid, "VmHWM:"));
                std::printf("%8d %8d %10.1f %10.1f %14.2f\n", index, inits, statusMegabytes(pid, "VmRSS:"),
                            peaks.back(), ms);
                std::fflush(stdout);
            }
        }
        const double peak = statusMegabytes(pid, "VmHWM:");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const trax::ExitStatus status = client.quit();
        std::printf("%d frames, %d initialisations in %.1f s; peak resident memory %.1f MB; "
                    "tracker ended with %s\n",
                    index - 1, inits, seconds, peak, status.describe().c_str());
        if (!status.success()) return 1;
        if (peaks.size() >= 2) {
            const double half = peaks[(peaks.size() - 1) / 2], growth = peak - half;
            const bool levelled = growth <= std::max(8.0, 0.1 * half);
            std::printf("peak grew by %.1f MB over the second half: %s\n", growth,
                        levelled ? "levels off" : "DOES NOT LEVEL OFF");
            if (!levelled) return 3;
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "soak of %s failed: %s\n", program.c_str(), error.what());
        return 1;
    }
}
