/*
 * Reads a sequence folder into frame paths and one annotation per truth line. loadSequence picks
 * the layout from the truth file found, readFramesAndTruth lists the frames and parses the truth,
 * and checkTruthMatchesFrames compares the two. Errors travel up as text, an empty string meaning
 * success, so each step returns at the first problem. The listing, parsing and checking functions
 * are shared with the other layouts' readers.
 */
#include "eval/sequences/Sequence.h"

#include <opencv2/imgcodecs.hpp>

#include "eval/regions/Overlap.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

const char* const kVotTruth = "groundtruth.txt";
const char* const kOtbTruth = "groundtruth_rect.txt";

// A field quoted for a message: cut short, unprintable bytes shown as '?'.
std::string quoted(const std::string& field)
{
    std::string text = field.substr(0, 24);
    // isprint needs a value in the unsigned char range; a negative char would be undefined
    // behaviour.
    for (char& c : text)
        if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
    return "\"" + text + (field.size() > 24 ? "...\"" : "\"");
}

bool isSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r'; }

// Splits at commas, tabs and blanks; a comma with blanks around it is one
// separator, two commas in a row leave an empty field (reported as such).
std::string splitNumbers(const std::string& line, std::vector<double>& numbers)
{
    // Each pass reads one field, then the blanks after it and at most one comma. "1 , 2" gives two
    // numbers, while "1,,2" starts its second pass on a comma and reports an empty field at column
    // 3.
    numbers.clear();
    size_t i = 0;
    const size_t n = line.size();
    auto skipBlanks = [&] {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    };
    skipBlanks();
    while (i < n) {
        size_t start = i;
        while (i < n && !isSeparator(line[i])) ++i;
        const std::string field = line.substr(start, i - start);
        if (field.empty())
            return "empty field at column " + std::to_string(start + 1);
        double value = 0;
        const char* first = field.data();
        const char* last = first + field.size();
        // from_chars accepts no leading plus sign, so it is skipped here. In "+-5" it stays, and
        // the field is refused.
        if (*first == '+' && field.size() > 1 && field[1] != '-') ++first;
        const auto parsed = std::from_chars(first, last, value);
        // Checking ptr against the end refuses fields that merely start with a number, such as
        // "12px".
        if (parsed.ec != std::errc() || parsed.ptr != last)
            return quoted(field) + " is not a number";
        numbers.push_back(value);
        skipBlanks();
        if (i < n && line[i] == ',') {
            ++i;
            skipBlanks();
            // Without this check the loop would simply end and "1,2,3," would pass as three
            // numbers.
            if (i >= n) return "line ends with a separator";
        }
    }
    return "";
}

bool isImageFile(const fs::path& path)
{
    std::string ext = path.extension().string();
    // Lower-cased so that "0001.JPG" counts as an image too.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp";
}

}  // namespace

std::string listNumberedFrames(const std::string& folderName, std::vector<std::string>& frames)
{
    const fs::path folder(folderName);
    // The map's key order puts frame 2 before frame 10 whatever the zero padding or the
    // directory's own order.
    std::map<long, fs::path> numbered;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file() || !isImageFile(entry.path())) continue;
        const std::string stem = entry.path().stem().string();
        // Images with other names are skipped, not reported. Nine digits at most keep std::stol in
        // range even where long has 32 bits.
        if (stem.empty() || stem.size() > 9 ||
            !std::all_of(stem.begin(), stem.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        const long number = std::stol(stem);
        // Different names can give one number, such as "1.jpg" and "0001.png"; it would be unclear
        // which is the frame.
        if (numbered.count(number))
            return "two frame files carry the number " + std::to_string(number) + " in " +
                   folder.string();
        numbered[number] = entry.path();
    }
    if (ec) return "cannot list " + folder.string() + ": " + ec.message();
    if (numbered.empty()) return "no numbered frame images in " + folder.string();
    // Numbering may start anywhere, but each number must follow the last: 300, 301, 303 fails with
    // frame 302 missing.
    long expected = numbered.begin()->first;
    frames.clear();
    for (const auto& [number, path] : numbered) {
        if (number != expected)
            return "frame " + std::to_string(expected) + " is missing in " + folder.string() +
                   " (numbering jumps to " + path.filename().string() + ")";
        frames.push_back(fs::absolute(path).lexically_normal().string());
        ++expected;
    }
    return "";
}

double metadataFps(const std::string& folder)
{
    const fs::path dir(folder);
    std::ifstream in(dir / "sequence");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first line starting with "fps=" decides, even when its value is unusable.
        if (line.rfind("fps=", 0) != 0) continue;
        char* end = nullptr;
        const double fps = std::strtod(line.c_str() + 4, &end);
        // The whole rest of the line must be a number: "fps=30" gives 30, while "fps=30 Hz",
        // "fps=" and "fps=-1" give 0.
        return *end == 0 && std::isfinite(fps) && fps > 0 ? fps : 0;
    }
    return 0;
}

int Sequence::presentFrames() const
{
    return int(std::count_if(truth.begin(), truth.end(), [](const Annotation& a) { return a.present; }));
}

std::string parseAnnotation(const std::string& line, Annotation& annotation, double maxCoordinate)
{
    // Reset first, so a reused annotation keeps no polygon corners or presence from an earlier
    // line.
    annotation = Annotation();
    std::vector<double> v;
    const std::string problem = splitNumbers(line, v);
    if (!problem.empty()) return problem;
    annotation.box = noBox();
    if (v.empty()) return "";  // an empty line: no annotation, object absent
    const bool isRect = v.size() == 4;
    // Four numbers are taken as a rectangle, so a polygon needs at least three corners.
    const bool isPolygon = v.size() >= 6 && v.size() % 2 == 0;
    if (!isRect && !isPolygon)
        return std::to_string(v.size()) +
               " numbers (expected 4 for x,y,width,height or 8 for four corners)";
    // Tested before the range check, so one NaN makes the whole line absent whatever its other
    // numbers are. The box stays noBox().
    if (std::any_of(v.begin(), v.end(), [](double x) { return std::isnan(x); }))
        return "";  // the benchmark's way of saying the object is absent
    if (std::any_of(v.begin(), v.end(), [&](double x) { return std::abs(x) > maxCoordinate; }))
        return "coordinate out of range";
    if (isRect) {
        annotation.box = cv::Rect2d(v[0], v[1], v[2], v[3]);
    } else {
        for (size_t i = 0; i < v.size(); i += 2) annotation.polygon.emplace_back(v[i], v[i + 1]);
        annotation.box = boundingBox(annotation.polygon);
    }
    // "10,20,0,5" keeps its box but is not present. A polygon whose extent has no area loses its
    // corners and keeps the box.
    annotation.present = annotation.box.width > 0 && annotation.box.height > 0;
    if (!annotation.present) annotation.polygon.clear();
    return "";
}

std::string readGroundTruth(const std::string& path, std::vector<Annotation>& truth)
{
    std::ifstream in(path);
    if (!in) return "cannot open " + path;
    truth.clear();
    std::string line;
    size_t lastNonBlank = 0;
    for (size_t number = 1; std::getline(in, line); ++number) {
        Annotation annotation;
        const std::string problem = parseAnnotation(line, annotation);
        if (!problem.empty()) return path + ", line " + std::to_string(number) + ": " + problem;
        if (line.find_first_not_of(" \t\r") != std::string::npos) lastNonBlank = number;
        truth.push_back(annotation);
    }
    if (in.bad()) return "read error in " + path;
    truth.resize(lastNonBlank);  // blank lines at the end are not frames
    if (truth.empty()) return path + " holds no ground truth";
    return "";
}

std::string sequenceName(const std::string& folder)
{
    std::error_code ec;
    fs::path dir = fs::absolute(fs::path(folder), ec).lexically_normal();
    // A normalised path keeps its trailing slash, which leaves the file name empty: "/data/car/"
    // needs its parent path "/data/car" to give "car".
    if (dir.filename().empty()) dir = dir.parent_path();
    return dir.filename().string();
}

bool isSequenceFolder(const std::string& folder)
{
    const fs::path dir(folder);
    std::error_code ec;
    return fs::is_regular_file(dir / kVotTruth, ec) ||
           (fs::is_regular_file(dir / kOtbTruth, ec) && fs::is_directory(dir / "img", ec));
}

std::string loadSequence(const std::string& folder, Sequence& sequence)
{
    sequence = Sequence();
    std::error_code ec;
    const fs::path dir = fs::absolute(fs::path(folder), ec).lexically_normal();
    if (!fs::is_directory(dir, ec)) return folder + " is not a folder";
    fs::path framesDir = dir;
    // groundtruth.txt takes precedence when both truth files exist; readSequenceTruth tries them
    // in the same order, so both read the same file.
    fs::path truthFile = dir / kVotTruth;
    if (fs::is_regular_file(truthFile, ec)) {
        // Later VOT releases keep the frames in a "color" folder beside the truth.
        if (fs::is_directory(dir / "color", ec)) framesDir = dir / "color";
    } else {
        truthFile = dir / kOtbTruth;
        framesDir = dir / "img";
        if (!fs::is_regular_file(truthFile, ec) || !fs::is_directory(framesDir, ec))
            return folder + " holds neither " + kVotTruth + " with its frames nor " + kOtbTruth +
                   " with an img folder";
    }
    // Set after the reset above and left alone by readFramesAndTruth, which assigns its own fields
    // and does not clear the sequence.
    sequence.fps = metadataFps(dir.string());
    const std::string problem = readFramesAndTruth(
        sequenceName(folder), dir.string(), truthFile.string(),
        truthFile.filename() == kOtbTruth ? DatasetLayout::Otb : DatasetLayout::Vot,
        framesDir.string(), sequence);
    if (!problem.empty()) return problem;
    return checkTruthMatchesFrames(sequence, framesDir.string());
}

std::string readFramesAndTruth(const std::string& name, const std::string& folder,
                               const std::string& truthFile, DatasetLayout layout,
                               const std::string& framesFolder, Sequence& sequence)
{
    sequence.name = name;
    sequence.folder = folder;
    sequence.groundTruthFile = truthFile;
    sequence.layout = layout;
    // Frames and truth are read independently and their counts are not compared here, so a caller
    // can still adjust the truth or explain a mismatch before checkTruthMatchesFrames.
    const std::string problem = listNumberedFrames(framesFolder, sequence.frames);
    if (!problem.empty()) return problem;
    return readGroundTruth(truthFile, sequence.truth);
}

std::string checkTruthMatchesFrames(const Sequence& sequence, const std::string& framesFolder)
{
    if (sequence.truth.size() != sequence.frames.size())
        return sequence.groundTruthFile + " has " + std::to_string(sequence.truth.size()) + " lines but " +
               framesFolder + " holds " + std::to_string(sequence.frames.size()) + " frames";
    // presentFrames counts the flags as they stand now, so absence labels must be applied before
    // this call.
    if (sequence.presentFrames() == 0)
        return sequence.groundTruthFile + " marks the object absent in every frame";
    return "";
}

std::string readSequenceTruth(const std::string& folder, std::vector<Annotation>& truth)
{
    truth.clear();
    std::error_code ec;
    const fs::path dir(folder);
    if (fs::is_regular_file(dir / kVotTruth, ec)) return readGroundTruth((dir / kVotTruth).string(), truth);
    if (fs::is_regular_file(dir / kOtbTruth, ec)) return readGroundTruth((dir / kOtbTruth).string(), truth);
    return folder + " holds neither " + kVotTruth + " nor " + kOtbTruth;
}

std::string readImageSize(Sequence& sequence)
{
    if (sequence.frames.empty()) return "the sequence has no frames";
    // Decodes the whole first frame, and the other frames are assumed to share its size without
    // being opened. IMREAD_UNCHANGED applies no EXIF rotation, so this is the size of the pixels
    // as stored.
    const cv::Mat first = cv::imread(sequence.frames[0], cv::IMREAD_UNCHANGED);
    if (first.empty()) return "cannot read " + sequence.frames[0] + " for the image size";
    sequence.imageSize = first.size();
    return "";
}

std::string findSequences(const std::string& path, std::vector<std::string>& folders)
{
    folders.clear();
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return path + " is not a folder";
    // A sequence folder is returned as it is, without looking for further sequences inside it.
    if (isSequenceFolder(path)) {
        folders.push_back(path);
        return "";
    }
    for (const auto& entry : fs::directory_iterator(path, ec))
        if (entry.is_directory() && isSequenceFolder(entry.path().string()))
            folders.push_back(entry.path().string());
    if (ec) return "cannot list " + path + ": " + ec.message();
    if (folders.empty())
        return path + " is neither a sequence folder nor a folder of sequence folders";
    // Directory iteration has no defined order, so sorting makes the result repeatable.
    std::sort(folders.begin(), folders.end());
    return "";
}
