// Long run of one tracker program over TraX: serves every frame of a sequence
// in the benchmark layout (frames "%08d.jpg" and "groundtruth.txt", whose
// first line gives the initial box) and, every N frames, prints the tracker
// process's resident memory (VmRSS) and its peak so far (VmHWM), so that a
// person or a script can see whether memory levels off. It has levelled off
// when the peak grew by at most 10 % (and at least 8 MB may always be added)
// over the second half of the run; otherwise the exit status is 3.
//
//   reliability_soak PROGRAM SEQUENCE_DIR [REPORT_EVERY]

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

bool firstBox(const std::string& dir, trax::Region& region) {
    std::ifstream truth(dir + "/groundtruth.txt");
    std::string line;
    if (!std::getline(truth, line)) return false;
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

std::string framePath(const std::string& dir, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "/%08d.jpg", index);
    return dir + name;
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s PROGRAM SEQUENCE_DIR [REPORT_EVERY]\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1], dir = argv[2];
    const int every = argc == 4 ? std::atoi(argv[3]) : 1000;
    trax::Region box;
    if (every <= 0 || !firstBox(dir, box)) {
        std::fprintf(stderr, "no usable first line in %s/groundtruth.txt\n", dir.c_str());
        return 2;
    }

    try {
        trax::Client::Options options;
        options.command = {program};
        trax::Client client(options);
        const pid_t pid = trackerPid();
        std::printf("%s, pid %d\n%8s %10s %10s %14s\n", program.c_str(), int(pid), "frames",
                    "VmRSS MB", "VmHWM MB", "ms per frame");
        const auto start = std::chrono::steady_clock::now();
        auto last = start;
        std::vector<double> peaks;  // VmHWM at each report
        int index = 1;
        client.initialize(trax::Image::createPath(framePath(dir, index)), box);
        for (index = 2; ::access(framePath(dir, index).c_str(), R_OK) == 0; ++index) {
            client.frame(trax::Image::createPath(framePath(dir, index)));
            if (index % every == 0) {
                const auto now = std::chrono::steady_clock::now();
                const double ms = std::chrono::duration<double, std::milli>(now - last).count() / every;
                last = now;
                peaks.push_back(statusMegabytes(pid, "VmHWM:"));
                std::printf("%8d %10.1f %10.1f %14.2f\n", index, statusMegabytes(pid, "VmRSS:"),
                            peaks.back(), ms);
                std::fflush(stdout);
            }
        }
        const double peak = statusMegabytes(pid, "VmHWM:");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const trax::ExitStatus status = client.quit();
        std::printf("%d frames in %.1f s; peak resident memory %.1f MB; tracker ended with %s\n",
                    index - 1, seconds, peak, status.describe().c_str());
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
