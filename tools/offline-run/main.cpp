// offline-run: runs a tracker over sequence folders on disk (numbered
// "%08d.jpg" frames and a polygon "groundtruth.txt"), one fresh tracker per
// folder, printing the offline run's figures and writing ./output.txt.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "TrackerKinds.h"
#include "host/GTManager.h"
#include "ui/Display.h"

namespace {

int usage(std::ostream& out, int status) {
    out << "usage: offline-run --tracker KIND SEQUENCE-FOLDER...\n"
           "Runs a fresh tracker of KIND over each folder (frames %08d.jpg, ground truth\n"
           "groundtruth.txt in polygon format) and writes the boxes to ./output.txt.\n"
           "KIND is one of:";
    for (const std::string& kind : trackerKinds()) out << " " << kind;
#ifdef OFFLINE_RUN_SIBLING
    out << " nalvex";
#endif
    if (trackerKinds().empty()) out << " (none: no tracker library was built)";
    out << "\n";
    return status;
}

#ifdef OFFLINE_RUN_SIBLING
// The two Nalvex frame loops are two builds of one class, so they live in two
// executables: this one (fenwix, nalvex-hybrid) hands a run of the nalvex
// loop to its sibling offline-run-nalvex, built from the same sources.
int runSibling(char** argv) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string sibling = "offline-run-nalvex";
    if (n > 0) {
        const std::string path(self, size_t(n));
        sibling = path.substr(0, path.rfind('/') + 1) + sibling;
    }
    execv(sibling.c_str(), argv);
    std::cerr << "offline-run: cannot start " << sibling << ": " << std::strerror(errno) << "\n";
    return 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    std::string kind;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") return usage(std::cout, 0);
        if (arg == "--tracker") {
            if (++i >= argc) return usage(std::cerr, 2);
            kind = argv[i];
        } else if (arg.rfind("--tracker=", 0) == 0) {
            kind = arg.substr(10);
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "offline-run: unknown option " << arg << "\n";
            return usage(std::cerr, 2);
        } else {
            folders.push_back(arg);
        }
    }
    if (kind.empty() || folders.empty()) return usage(std::cerr, 2);
    const std::vector<std::string> kinds = trackerKinds();
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
#ifdef OFFLINE_RUN_SIBLING
        if (kind == "nalvex") return runSibling(argv);
#endif
        std::cerr << "offline-run: unknown tracker '" << kind << "'\n";
        return usage(std::cerr, 2);
    }

    try {
        for (std::string folder : folders) {
            if (folder.empty()) folder = ".";
            if (folder.back() != '/') folder += '/';
            cv::Ptr<Tracker> tracker = makeTracker(kind);
            tracker->debug = display::displayAvailable();
            tracker->openDataset(folder, "%08d.jpg", "groundtruth.txt", GTManager::FormatPolygon);
            tracker->run(0);
        }
    } catch (const std::exception& error) {
        // Log::fatal has shown its banner already; anything else is reported here.
        std::cerr << "offline-run: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
