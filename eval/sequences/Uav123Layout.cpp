/*
 * Finds and loads sequences whose annotations lie in anno/UAV123 and whose frames lie in
 * data_seq/UAV123. Listing looks at the annotation files only; the frames are settled at load
 * time. A load reads the truth, looks the name up in the configuration, lists the frame folder and
 * cuts the list to the range found, then checks truth against frames. Each step returns a text on
 * trouble, and the load stops at the first that is not empty.
 */
#include "eval/sequences/Uav123Layout.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Looked for under this exact name, both at the root and one folder below.
const char* const kConfig = "configSeqs.m";

// A part's folder and frame numbers, as the configuration gives them.
struct FrameRange {
    std::string folder;
    long first = 0, last = 0;
};

// The root's own file wins over those below it. Among several subfolders the first in path order
// is taken, so the choice does not hang on directory order. Empty when there is none.
std::string configOf(const fs::path& root)
{
    std::error_code ec;
    if (fs::is_regular_file(root / kConfig, ec)) return (root / kConfig).string();
    std::vector<fs::path> below;
    for (const auto& entry : fs::directory_iterator(root, ec))
        if (entry.is_directory() && fs::is_regular_file(entry.path() / kConfig, ec))
            below.push_back(entry.path() / kConfig);
    std::sort(below.begin(), below.end());
    return below.empty() ? "" : below.front().string();
}

// The entry of name in the configuration: found = false when it lists none.
std::string readRange(const std::string& config, const std::string& name, FrameRange& range, bool& found)
{
    found = false;
    std::ifstream in(config);
    if (!in) return "cannot open " + config;
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // Characters other than letters, digits and underscore get a backslash, so "a.b" is searched
    // as "a\.b" and its dot matches only a dot. The closing quote keeps "bird1" from matching the
    // entry of "bird1_1".
    const std::regex nameField("'name'\\s*,\\s*'" + std::regex_replace(name, std::regex("[^A-Za-z0-9_]"), "\\$&") +
                               "'");
    std::smatch m;
    // A name that is not listed is no error: the text is empty, found stays false, and the caller
    // falls back to the folder of that name.
    if (!std::regex_search(all, m, nameField)) return "";
    found = true;
    // The entry reaches from the last "struct(" before the name to the next one after it, or to
    // the end of the text. Searching only this piece keeps a field missing here from being filled
    // by a neighbouring entry.
    const size_t start = all.rfind("struct(", size_t(m.position(0)));
    const size_t end = all.find("struct(", size_t(m.position(0)));
    const std::string entry = all.substr(start == std::string::npos ? 0 : start,
                                         end == std::string::npos ? std::string::npos : end - start);
    const long line = long(std::count(all.begin(), all.begin() + m.position(0), '\n')) + 1;
    const std::string where = config + ", line " + std::to_string(line) + " (" + name + "): ";
    std::smatch path, first, last;
    // At most nine digits are taken, so std::stol below cannot overflow even a 32-bit long. The
    // word boundary makes a ten-digit number fail to match instead of being cut to nine.
    if (!std::regex_search(entry, path, std::regex("'path'\\s*,\\s*'([^']*)'")) ||
        !std::regex_search(entry, first, std::regex("'startFrame'\\s*,\\s*([0-9]{1,9})\\b")) ||
        !std::regex_search(entry, last, std::regex("'endFrame'\\s*,\\s*([0-9]{1,9})\\b")))
        return where + "an entry without 'path', 'startFrame' or 'endFrame'";
    std::string folder = path[1];
    // Only the last folder of the path counts: "data\UAV123\bird1\" becomes "data/UAV123/bird1"
    // and then "bird1". The trailing slashes have to go first, since filename() of a path ending
    // in one is empty.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    range.folder = fs::path(folder).filename().string();
    range.first = std::stol(first[1]);
    range.last = std::stol(last[1]);
    // Frame numbers count from 1 and both ends belong to the range, so 5 to 5 is one frame, while
    // 0 to 5 and 6 to 5 are refused.
    if (range.folder.empty() || range.first < 1 || range.last < range.first)
        return where + "frames " + std::to_string(range.first) + " to " + std::to_string(range.last) + " of \"" +
               range.folder + "\" are no range";
    return "";
}

}  // namespace

bool isUav123Root(const std::string& root)
{
    std::error_code ec;
    return fs::is_directory(fs::path(root) / "anno/UAV123", ec) &&
           fs::is_directory(fs::path(root) / "data_seq/UAV123", ec);
}

void uav123Sources(const std::string& root, std::vector<SequenceSource>& found)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(root) / "anno/UAV123", ec))
        if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) found.push_back({file.string(), DatasetLayout::Uav123, file.stem().string()});
}

bool isUav123File(const std::string& path)
{
    const fs::path file(path);
    return file.extension() == ".txt" && file.parent_path().filename() == "UAV123" &&
           file.parent_path().parent_path().filename() == "anno" &&
           isUav123Root(file.parent_path().parent_path().parent_path().string());
}

std::string loadUav123Sequence(const std::string& annoFile, Sequence& sequence)
{
    sequence = Sequence();
    std::error_code ec;
    const fs::path file = fs::absolute(annoFile, ec).lexically_normal();
    // Three levels up from <root>/anno/UAV123/<name>.txt; the path was made absolute first so that
    // a relative one has those levels.
    const fs::path root = file.parent_path().parent_path().parent_path();
    const std::string name = file.stem().string();
    sequence.name = name;
    sequence.folder = file.string();
    sequence.groundTruthFile = file.string();
    sequence.layout = DatasetLayout::Uav123;
    std::string problem = readGroundTruth(file.string(), sequence.truth);
    if (!problem.empty()) return problem;

    FrameRange range;
    bool listed = false;
    const std::string config = configOf(root);
    // Without a configuration, listed stays false and the name itself is tried as the folder.
    if (!config.empty()) problem = readRange(config, name, range, listed);
    if (!problem.empty()) return problem;
    // A listed part such as "bird1_2" reads from the folder its entry gives, say "bird1"; an
    // unlisted name needs a folder of its own.
    const fs::path framesDir = root / "data_seq/UAV123" / (listed ? range.folder : name);
    // Only the unlisted case is tested here, because its message can tell a missing configuration
    // from one that lacks the name.
    if (!listed && !fs::is_directory(framesDir, ec))
        return "no frame folder data_seq/UAV123/" + name + " for " + file.string() +
               (config.empty() ? ": a part of a longer sequence takes its frame range from the benchmark's " +
                                     std::string(kConfig) + ", which is not at " + root.string() +
                                     " or one folder below"
                               : ", and " + config + " lists no \"" + name + "\"");
    std::vector<std::string> all;
    problem = listNumberedFrames(framesDir.string(), all);
    if (!problem.empty()) return problem;
    if (listed) {
        // The first file's number anchors the list, and the last is worked out from the count,
        // which takes the numbering to have no gaps: 100 files from 000001 span 1 to 100. This
        // needs a list that is not empty.
        const long firstNumber = std::stol(fs::path(all.front()).stem().string());
        const long lastNumber = firstNumber + long(all.size()) - 1;
        if (range.first < firstNumber || range.last > lastNumber)
            return config + " gives " + name + " frames " + std::to_string(range.first) + " to " +
                   std::to_string(range.last) + " but " + framesDir.string() + " holds " +
                   std::to_string(firstNumber) + " to " + std::to_string(lastNumber);
        // Frame numbers become list positions by taking off the first number. With files from 1,
        // the range 254 to 400 copies positions 253 up to but not including 400, which is 147
        // frames. The test above keeps both ends inside the list.
        all = std::vector<std::string>(all.begin() + (range.first - firstNumber),
                                       all.begin() + (range.last - firstNumber + 1));
    }
    sequence.frames = all;
    return checkTruthMatchesFrames(sequence, framesDir.string() + (listed ? " (frames " + std::to_string(range.first) +
                                                                             " to " + std::to_string(range.last) + ")"
                                                                       : std::string()));
}
