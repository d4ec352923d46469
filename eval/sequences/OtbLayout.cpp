/*
 * Treats a folder either as one sequence or as one per numbered truth file, and the file name
 * decides which. objectNumber is the single test of such a name, and the listing, the sorting, the
 * sequence names and the loader all rely on it. An object's sequence is identified by its truth
 * file, with frames taken from the img folder beside it.
 */
#include "eval/sequences/OtbLayout.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The closing dot matters: "groundtruth_rect.txt" has 20 characters, fewer than the 22
// objectNumber needs, so the plain file never counts as an object.
const std::string kPrefix = "groundtruth_rect.";

// k of a "groundtruth_rect.<k>.txt" file name; empty for any other.
std::string objectNumber(const fs::path& file)
{
    const std::string name = file.filename().string();
    if (name.size() <= kPrefix.size() + 4 || name.rfind(kPrefix, 0) != 0 || file.extension() != ".txt") return "";
    // The 4 is the length of ".txt": "groundtruth_rect.12.txt" has 23 characters, and 23 - 17 - 4
    // leaves the 2 of "12".
    const std::string k = name.substr(kPrefix.size(), name.size() - kPrefix.size() - 4);
    // At most six digits, so std::stol in objectFiles cannot overflow.
    const bool number =
        k.size() <= 6 && std::all_of(k.begin(), k.end(), [](unsigned char c) { return std::isdigit(c); });
    return number ? k : "";
}

std::vector<fs::path> objectFiles(const fs::path& dir)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file() && !objectNumber(entry.path()).empty()) files.push_back(entry.path());
    // Sorted by value, not as text, so object 2 comes before object 10.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return std::stol(objectNumber(a)) < std::stol(objectNumber(b));
    });
    return files;
}

}  // namespace

bool isOtbFolder(const std::string& folder)
{
    const fs::path dir(folder);
    std::error_code ec;
    return fs::is_directory(dir / "img", ec) &&
           (fs::is_regular_file(dir / "groundtruth_rect.txt", ec) || !objectFiles(dir).empty());
}

void otbSources(const std::string& folder, std::vector<SequenceSource>& found)
{
    // Appends to found without clearing it. Once numbered files exist, a plain
    // groundtruth_rect.txt beside them is not listed.
    const std::vector<fs::path> objects = objectFiles(folder);
    if (objects.empty()) {
        found.push_back({folder, DatasetLayout::Otb, sequenceName(folder)});
        return;
    }
    for (const fs::path& file : objects)
        found.push_back({file.string(), DatasetLayout::Otb, sequenceName(folder) + "-" + objectNumber(file)});
}

bool isOtbObjectFile(const std::string& path) { return !objectNumber(path).empty(); }

std::string loadOtbObject(const std::string& truthFile, Sequence& sequence)
{
    sequence = Sequence();
    std::error_code ec;
    const fs::path file = fs::absolute(truthFile, ec).lexically_normal();
    const fs::path dir = file.parent_path();
    if (objectNumber(file).empty()) return truthFile + " is not an object's groundtruth_rect.<k>.txt";
    if (!fs::is_regular_file(file, ec)) return "cannot open " + file.string();
    // The truth file is passed as the sequence's folder too, because the folder alone would not
    // tell its objects apart.
    const std::string problem =
        readFramesAndTruth(sequenceName(dir.string()) + "-" + objectNumber(file), file.string(),
                           file.string(), DatasetLayout::Otb, (dir / "img").string(), sequence);
    if (!problem.empty()) return problem;
    return checkTruthMatchesFrames(sequence, (dir / "img").string());
}
