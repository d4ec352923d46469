// offline-run: runs a tracker over sequence folders on disk (numbered
// "%08d.jpg" frames and a polygon "groundtruth.txt"), one fresh tracker per
// folder, printing the offline run's figures and writing ./output.txt; with
// --dataset, the tracker's dataset runner over named folders of a root, which
// also appends the accuracies to a results file.

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "DatasetRunners.h"
#include "SiblingProgram.h"
#include "TrackerKinds.h"
#include "host/GTManager.h"
#include "ui/Display.h"

namespace {

// Returns the status it is given so that main can end with "return usage(...)": help goes to
// standard output with 0, command-line errors to standard error with 2.
int usage(std::ostream& out, int status) {
    out << "usage: offline-run --tracker KIND SEQUENCE-FOLDER...\n"
           "       offline-run --tracker KIND --dataset ROOT [NAME...] [--results FILE]\n"
           "The first form runs a fresh tracker of KIND over each folder (frames %08d.jpg,\n"
           "ground truth groundtruth.txt in polygon format) and writes the boxes to\n"
           "./output.txt.\n"
           "The second runs the tracker's dataset runner over the folders ROOT/NAME (the\n"
           "25 sequences of the public benchmark, ball ... woman, when no NAME is given),\n"
           "appends a NEW RUN block with one accuracy per sequence and their mean to the\n"
           "results file, and waits for Return at the end. A sequence whose\n"
           "groundtruth.txt is missing ends the run with a fatal error: the results file\n"
           "keeps the lines written so far, and the program waits for Return and exits\n"
           "with status 1. The results file is FILE, or by default\n"
        << "  for fenwix:             " << fenwixResultsFile() << "\n"
        << "  for the Nalvex kinds:   " << nalvexResultsFile() << "\n"
        << "KIND is one of:";
    for (const std::string& kind : trackerKinds()) out << " " << kind;
#ifdef OFFLINE_RUN_SIBLING
    // This kind is run by a sibling program, so it is absent from trackerKinds() and has to be
    // listed separately.
    out << " nalvex";
#endif
    if (trackerKinds().empty()) out << " (none: no tracker library was built)";
    out << "\n";
    return status;
}

// The dataset runner of the tracker kind, over root/name for each name.
void runDatasetOf(const std::string& kind, const std::vector<std::string>& names,
                  std::string root, const std::string& resultsFile) {
    // The empty case comes first because back() is undefined on an empty string. "data" becomes
    // "data/", while "data/" stays as it is.
    if (root.empty()) root = ".";
    if (root.back() != '/') root += '/';
#ifdef OFFLINE_RUN_HAVE_FENWIX
    if (kind == "fenwix") {
        runSequences(names, root, resultsFile.empty() ? fenwixResultsFile() : resultsFile);
        // Without this return, a build with both libraries would go on to run Nalvex as well.
        return;
    }
#endif
#ifdef OFFLINE_RUN_HAVE_NALVEX
    // No name test is needed here: main has already checked the kind against trackerKinds(), so
    // whatever is not "fenwix" is the Nalvex kind of this build.
    runSequencesMKV(names, root, resultsFile.empty() ? nalvexResultsFile() : resultsFile);
#endif
    (void)kind;
}

}  // namespace

// Parses the arguments, checks how they combine, then hands over to the sibling program or runs
// the tracker here. The exit status is 0 on success, 1 when a run throws and 2 for a command-line
// error.
int main(int argc, char** argv) {
    // OpenCV's own parallel loops then run sequentially, whatever the number of cores.
    cv::setNumThreads(1);
    std::string kind, root, resultsFile;
    bool dataset = false;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") return usage(std::cout, 0);
        // Checked before any branch reads argv[++i], which would otherwise run past the last
        // argument. The "--tracker=KIND" form carries its value with it and so is not listed.
        const bool valued = arg == "--tracker" || arg == "--dataset" || arg == "--results";
        if (valued && i + 1 >= argc) {
            std::cerr << "offline-run: " << arg << " needs a value\n";
            return usage(std::cerr, 2);
        }
        if (arg == "--tracker") {
            kind = argv[++i];
        } else if (arg.rfind("--tracker=", 0) == 0) {
            // The prefix "--tracker=" is 10 characters long, so "--tracker=fenwix" gives "fenwix".
            // The other options have no such form: "--dataset=x" ends up as an unknown option.
            kind = arg.substr(10);
        } else if (arg == "--dataset") {
            // A flag of its own, because an empty root is accepted and later turned into the
            // current folder.
            dataset = true;
            root = argv[++i];
        } else if (arg == "--results") {
            resultsFile = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "offline-run: unknown option " << arg << "\n";
            return usage(std::cerr, 2);
        } else {
            // Sequence folders in the first form, sequence names below the root in the second;
            // which one applies is known after the loop, since --dataset may come later.
            folders.push_back(arg);
        }
    }
    // An empty list is allowed with --dataset, where it stands for the default sequences.
    if (kind.empty() || (!dataset && folders.empty())) return usage(std::cerr, 2);
    if (!resultsFile.empty() && !dataset) {
        std::cerr << "offline-run: --results goes with --dataset\n";
        return usage(std::cerr, 2);
    }
    const std::vector<std::string> kinds = trackerKinds();
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
#ifdef OFFLINE_RUN_SIBLING
        // Passes the whole command line on, and the result becomes this program's exit status. A
        // "nalvex" linked into this build is found in kinds and does not get here.
        if (kind == "nalvex") return runSibling("offline-run-nalvex", argv, "offline-run");
#endif
        std::cerr << "offline-run: unknown tracker '" << kind << "'\n";
        return usage(std::cerr, 2);
    }

    try {
        if (dataset) {
            runDatasetOf(kind, folders, root, resultsFile);
            return 0;
        }
        // Taken by value because the loop body edits the text.
        for (std::string folder : folders) {
            if (folder.empty()) folder = ".";
            if (folder.back() != '/') folder += '/';
            // Not empty, since the kind was found in trackerKinds() above. Created inside the loop
            // so that no tracker state passes from one folder to the next.
            cv::Ptr<Tracker> tracker = makeTracker(kind);
            tracker->debug = display::displayAvailable();
            tracker->openDataset(folder, "%08d.jpg", "groundtruth.txt", GTManager::FormatPolygon);
            tracker->run(0);
        }
    } catch (const std::exception& error) {
        // Log::fatal has shown its banner already; anything else is reported here.
        std::cerr << "offline-run: " << error.what() << std::endl;
        // An exception ends the whole run: folders after the failing one are not processed.
        return 1;
    }
    return 0;
}
