/*
 * Finds the sequences below a dataset root and loads one by its path, choosing the reader by
 * layout. Discovery first tests the root for the two layouts recognised as a whole, then walks
 * subfolders and classifies each one. The sources it returns carry a path and layout, the same
 * pair that loading and truth reading take. With the layout left on Auto, both discovery and
 * loading work it out from what is on disk. Functions that can fail return an empty text on
 * success, otherwise the problem.
 */
#include "eval/sequences/Datasets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "eval/sequences/Got10kLayout.h"
#include "eval/sequences/LasotLayout.h"
#include "eval/sequences/OtbLayout.h"
#include "eval/sequences/TrackingNetLayout.h"
#include "eval/sequences/Uav123Layout.h"
#include "eval/sequences/VotWorkspace.h"

namespace fs = std::filesystem;

namespace {

// Folders this deep below the root are looked into: a VOT workspace's
// sequences/<name>, LaSOT's <class>/<class>-<n>, GOT-10k's <split>/<name>.
constexpr int kSearchDepth = 2;

// The layout of a sequence folder, the most particular first (a GOT-10k or
// LaSOT folder also holds a groundtruth.txt); Auto for none. With a layout
// asked for, only whether the folder could be one.
DatasetLayout folderLayout(const std::string& folder, DatasetLayout asked)
{
    std::error_code ec;
    switch (asked) {
    case DatasetLayout::Vot: return isVotFolder(folder) ? asked : DatasetLayout::Auto;
    case DatasetLayout::Otb: return isOtbFolder(folder) ? asked : DatasetLayout::Auto;
    case DatasetLayout::Got10k:
        // When GOT-10k is asked for, a groundtruth.txt is enough. Detection below uses the
        // stricter isGot10kFolder, because other layouts have that file too.
        return fs::is_regular_file(fs::path(folder) / "groundtruth.txt", ec) ? asked : DatasetLayout::Auto;
    case DatasetLayout::Lasot: return isLasotFolder(folder) ? asked : DatasetLayout::Auto;
    // These two are recognised from the dataset root or from a single file, never from a sequence
    // folder.
    case DatasetLayout::TrackingNet:
    case DatasetLayout::Uav123: return DatasetLayout::Auto;
    case DatasetLayout::Auto: break;
    }
    if (isGot10kFolder(folder)) return DatasetLayout::Got10k;
    if (isLasotFolder(folder)) return DatasetLayout::Lasot;
    if (isVotFolder(folder)) return DatasetLayout::Vot;
    if (isOtbFolder(folder)) return DatasetLayout::Otb;
    return DatasetLayout::Auto;
}

// The VOT and OTB helpers append to found themselves; any other layout gives exactly one source
// per folder.
void folderSources(const std::string& folder, DatasetLayout layout, std::vector<SequenceSource>& found)
{
    if (layout == DatasetLayout::Vot) votSources(folder, found);
    else if (layout == DatasetLayout::Otb) otbSources(folder, found);
    else found.push_back({folder, layout, sequenceName(folder)});
}

// The subfolders of dir to look into: those its list.txt names, in its order
// (a name without a folder kept, so that its load says so), else all by name.
std::vector<std::string> subfolders(const fs::path& dir)
{
    std::vector<std::string> folders;
    std::error_code ec;
    std::ifstream list(dir / "list.txt");
    if (list) {
        for (std::string line; std::getline(list, line);) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (!line.empty()) folders.push_back((dir / line).string());
        }
        // A list.txt that can be opened is final: if it names nothing, no folder is searched, even
        // when subfolders exist.
        return folders;
    }
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_directory()) folders.push_back(entry.path().string());
    // Directory iteration has no specified order, so sorting keeps the sequence order the same
    // between runs and machines.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// Depth-first search that appends to found in visiting order. listed says that the parent's
// list.txt named dir, which makes a missing folder worth keeping instead of skipping.
void searchFolders(const std::string& dir, DatasetLayout asked, int depth, bool listed,
                   std::vector<SequenceSource>& found)
{
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        if (listed) found.push_back({dir, asked, sequenceName(dir)});  // named by a list.txt
        return;
    }
    const DatasetLayout layout = folderLayout(dir, asked);
    if (layout != DatasetLayout::Auto) {
        folderSources(dir, layout, found);
        // A recognised sequence folder is not searched further, so its frame folders are not
        // mistaken for sequences.
        return;
    }
    // The root is depth 0, so root/a/b is still classified above but its subfolders are not
    // visited.
    if (depth == kSearchDepth) return;
    const bool hasList = fs::is_regular_file(fs::path(dir) / "list.txt", ec);
    for (const std::string& sub : subfolders(dir)) searchFolders(sub, asked, depth + 1, hasList, found);
}

}  // namespace

std::string findDatasetSequences(const std::string& root, DatasetLayout layout, std::vector<SequenceSource>& found)
{
    found.clear();
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return root + " is not a folder";
    const bool detect = layout == DatasetLayout::Auto;
    // A layout asked for explicitly but not matching the root falls through all three branches,
    // leaving found empty for the message below.
    if ((detect || layout == DatasetLayout::TrackingNet) && isTrackingNetRoot(root))
        trackingNetSources(root, found);
    else if ((detect || layout == DatasetLayout::Uav123) && isUav123Root(root))
        uav123Sources(root, found);
    else if (layout != DatasetLayout::TrackingNet && layout != DatasetLayout::Uav123)
        searchFolders(root, layout, 0, false, found);
    if (found.empty())
        return root + (detect ? " holds no sequence of a layout trax-run reads (" + layoutNames() + ")"
                             : " holds no sequence in the " + std::string(layoutName(layout)) + " layout");
    // With an explicit layout there is no ambiguity to look for.
    if (!detect) return "";
    // VOT and OTB folders mix, as they always have; any other mix is ambiguous.
    auto kindOf = [](DatasetLayout l) { return l == DatasetLayout::Otb ? DatasetLayout::Vot : l; };
    // Keeps the first sequence name of each kind as an example for the message. A root with VOT
    // and OTB folders yields one key and passes; adding a LaSOT folder yields two and is refused.
    // found stays filled in that case, so callers must go by the returned text.
    std::map<DatasetLayout, std::string> firstOf;
    for (const SequenceSource& s : found)
        if (s.layout != DatasetLayout::Auto)  // Auto: a name list.txt gives without a folder
            firstOf.emplace(kindOf(s.layout), s.name);
    if (firstOf.size() > 1) {
        std::string which;
        for (const auto& [l, name] : firstOf)
            which += (which.empty() ? "" : ", ") + std::string(layoutName(l)) + " (" + name + ")";
        return root + " holds sequences of several layouts: " + which + "; give the one to read with --layout";
    }
    return "";
}

std::string loadSequence(const std::string& path, DatasetLayout layout, Sequence& sequence)
{
    std::error_code ec;
    const bool file = fs::is_regular_file(path, ec);
    // A path to a file can stand for one sequence or one object in it, so files are matched by the
    // file tests and folders by folderLayout. If nothing matches, layout stays Auto and the last
    // line of the function handles it.
    if (layout == DatasetLayout::Auto) {
        if (file && isUav123File(path)) layout = DatasetLayout::Uav123;
        else if (file && isTrackingNetFile(path)) layout = DatasetLayout::TrackingNet;
        else if (file && isOtbObjectFile(path)) layout = DatasetLayout::Otb;
        else if (file && isVotObjectFile(path)) layout = DatasetLayout::Vot;
        else if (!file) layout = folderLayout(path, DatasetLayout::Auto);
    }
    switch (layout) {
    // VOT and OTB have a separate loader for a single object's file; the two-argument loadSequence
    // is another overload that takes the folder.
    case DatasetLayout::Vot: return file ? loadVotObject(path, sequence) : loadSequence(path, sequence);
    case DatasetLayout::Otb: return file ? loadOtbObject(path, sequence) : loadSequence(path, sequence);
    case DatasetLayout::Got10k: return loadGot10kSequence(path, sequence);
    case DatasetLayout::Lasot: return loadLasotSequence(path, sequence);
    case DatasetLayout::TrackingNet: return loadTrackingNetSequence(path, sequence);
    case DatasetLayout::Uav123: return loadUav123Sequence(path, sequence);
    case DatasetLayout::Auto: break;
    }
    return loadSequence(path, sequence);  // says what the folder lacks
}

// Reads just the annotations when the path is a folder that the two-argument overload can handle.
// Folders that look like GOT-10k or LaSOT, and paths that are not folders, go through a full load
// instead, from which the truth is copied.
std::string readSequenceTruth(const std::string& path, DatasetLayout layout, std::vector<Annotation>& truth)
{
    std::error_code ec;
    if ((layout == DatasetLayout::Vot || layout == DatasetLayout::Otb || layout == DatasetLayout::Auto) &&
        fs::is_directory(path, ec) && folderLayout(path, DatasetLayout::Auto) != DatasetLayout::Got10k &&
        folderLayout(path, DatasetLayout::Auto) != DatasetLayout::Lasot)
        return readSequenceTruth(path, truth);
    Sequence sequence;
    const std::string problem = loadSequence(path, layout, sequence);
    truth = sequence.truth;
    return problem;
}
