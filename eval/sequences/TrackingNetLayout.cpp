/*
 * Finds and loads sequences kept in splits, a split being any folder that has both anno/ and
 * frames/. The root test and the listing share one split search, so a root is accepted exactly
 * when the listing has a split to walk. Loading needs the annotation file alone, as the split and
 * the frame folder follow from its path. A load reports trouble as text, and empty text means
 * success.
 */
#include "eval/sequences/TrackingNetLayout.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool isSplit(const fs::path& dir)
{
    std::error_code ec;
    return fs::is_directory(dir / "anno", ec) && fs::is_directory(dir / "frames", ec);
}

std::vector<fs::path> splitsOf(const fs::path& root)
{
    if (isSplit(root)) return {root};
    std::vector<fs::path> splits;
    // Opening a missing or unreadable root with ec gives an empty loop, hence no splits, instead
    // of an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && (name == "TEST" || name.rfind("TRAIN_", 0) == 0) && isSplit(entry.path()))
            splits.push_back(entry.path());
    }
    // Directory order is unspecified, so sorting makes runs repeatable. The order is by text:
    // TEST, TRAIN_0, TRAIN_1, TRAIN_10, TRAIN_2.
    std::sort(splits.begin(), splits.end());
    return splits;
}

}  // namespace

bool isTrackingNetRoot(const std::string& root) { return !splitsOf(root).empty(); }

void trackingNetSources(const std::string& root, std::vector<SequenceSource>& found)
{
    for (const fs::path& split : splitsOf(root)) {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(split / "anno", ec))
            if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            found.push_back({file.string(), DatasetLayout::TrackingNet, file.stem().string()});
    }
}

bool isTrackingNetFile(const std::string& path)
{
    const fs::path file(path);
    return file.extension() == ".txt" && file.parent_path().filename() == "anno" &&
           isSplit(file.parent_path().parent_path());
}

std::string loadTrackingNetSequence(const std::string& annoFile, Sequence& sequence)
{
    sequence = Sequence();
    std::error_code ec;
    // A bare "a.txt" has no parent folders to climb, so the path is made absolute before the split
    // is taken from it.
    const fs::path file = fs::absolute(annoFile, ec).lexically_normal();
    const fs::path framesDir = file.parent_path().parent_path() / "frames" / file.stem();
    sequence.name = file.stem().string();
    sequence.folder = file.string();
    sequence.groundTruthFile = file.string();
    sequence.layout = DatasetLayout::TrackingNet;
    std::string problem = readGroundTruth(file.string(), sequence.truth);
    if (problem.empty()) problem = listNumberedFrames(framesDir.string(), sequence.frames);
    if (!problem.empty()) return problem;
    // One box for one frame is a complete sequence and goes on to the usual check.
    if (sequence.truth.size() == 1 && sequence.frames.size() > 1)
        return file.string() + " holds the first frame's box only (the test split's truth is kept by the "
                               "benchmark's server): nothing here to score " + std::to_string(sequence.frames.size()) +
               " frames against";
    return checkTruthMatchesFrames(sequence, framesDir.string());
}
