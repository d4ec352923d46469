/*
 * Recognises, lists and loads sequence folders that hold either one truth file or one per object.
 * The id cut from a file name decides what counts as an object file, and folder test, listing and
 * loading all rely on that same rule. Objects of one folder share its frames and differ in their
 * truth.
 */
#include "eval/sequences/VotWorkspace.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const std::string kPrefix = "groundtruth_";

// The id of a "groundtruth_<id>.txt" file name; empty for any other.
std::string objectId(const fs::path& file)
{
    const std::string name = file.filename().string();
    // Prefix and extension take 12 + 4 characters, so a name needs at least 17: "groundtruth_.txt"
    // has 16 and no id.
    if (name.size() <= kPrefix.size() + 4 || name.rfind(kPrefix, 0) != 0 || file.extension() != ".txt") return "";
    // This turns away every id that begins with "rect".
    if (name.rfind(kPrefix + "rect", 0) == 0) return "";  // OTB's groundtruth_rect files
    // "groundtruth_001.txt" has 19 characters, which leaves 19 - 12 - 4 = 3 for the id "001".
    return name.substr(kPrefix.size(), name.size() - kPrefix.size() - 4);
}

std::vector<fs::path> objectFiles(const fs::path& dir)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file() && !objectId(entry.path()).empty()) files.push_back(entry.path());
    // Ids sort as text, so "10" comes before "2".
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

bool isVotFolder(const std::string& folder)
{
    std::error_code ec;
    return fs::is_regular_file(fs::path(folder) / "groundtruth.txt", ec) || !objectFiles(folder).empty();
}

void votSources(const std::string& folder, std::vector<SequenceSource>& found)
{
    std::error_code ec;
    // A groundtruth.txt settles it: object files beside it are not listed.
    if (fs::is_regular_file(fs::path(folder) / "groundtruth.txt", ec)) {
        found.push_back({folder, DatasetLayout::Vot, sequenceName(folder)});
        return;
    }
    for (const fs::path& file : objectFiles(folder))
        found.push_back({file.string(), DatasetLayout::Vot, sequenceName(folder) + "_" + objectId(file)});
}

bool isVotObjectFile(const std::string& path) { return !objectId(path).empty(); }

std::string loadVotObject(const std::string& truthFile, Sequence& sequence)
{
    // The reset has to come before the frame rate is stored below, or it would wipe it.
    sequence = Sequence();
    std::error_code ec;
    const fs::path file = fs::absolute(truthFile, ec).lexically_normal();
    const fs::path dir = file.parent_path();
    if (objectId(file).empty()) return truthFile + " is not an object's groundtruth_<id>.txt";
    if (!fs::is_regular_file(file, ec)) return "cannot open " + file.string();
    const fs::path framesDir = fs::is_directory(dir / "color", ec) ? dir / "color" : dir;
    sequence.fps = metadataFps(dir.string());
    const std::string problem =
        readFramesAndTruth(sequenceName(dir.string()) + "_" + objectId(file), file.string(),
                           file.string(), DatasetLayout::Vot, framesDir.string(), sequence);
    if (!problem.empty()) return problem;
    return checkTruthMatchesFrames(sequence, framesDir.string());
}
