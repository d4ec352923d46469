/*
 * Turns a labelled benchmark folder into a Sequence in two steps that must run in order.
 * readLabelledFolder fills the frames and truth, then markLabelledAbsent overwrites truth entries
 * using the labels readFrameLabels parses. Comparing the truth length with the frame count is left
 * to the caller.
 */
#include "eval/sequences/FrameLabels.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

std::string readFrameLabels(const std::string& path, size_t frames, std::vector<bool>& labels)
{
    labels.clear();
    std::ifstream in(path);
    if (!in) return "cannot open " + path;
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        std::string field;
        // Ends the field gathered so far. An empty field adds no label, so runs of separators and
        // blank lines are harmless: "0, 1" gives two labels although both a comma and a blank
        // stand between them.
        auto take = [&]() -> std::string {
            if (field.empty()) return "";
            if (field != "0" && field != "1")
                return path + ", line " + std::to_string(number) + ": \"" + field.substr(0, 16) +
                       "\" is not a label (0 or 1)";
            labels.push_back(field == "1");
            field.clear();
            return "";
        };
        for (char c : line) {
            if (c == ',' || c == ' ' || c == '\t' || c == '\r') {
                const std::string problem = take();
                if (!problem.empty()) return problem;
            } else {
                field += c;
            }
        }
        // The line's last label has no separator after it, since getline drops the newline.
        const std::string problem = take();
        if (!problem.empty()) return problem;
    }
    if (in.bad()) return "read error in " + path;
    if (labels.size() != frames)
        return path + " holds " + std::to_string(labels.size()) + " labels for " + std::to_string(frames) +
               " frames";
    return "";
}

std::string readLabelledFolder(const std::string& folder, DatasetLayout layout,
                               const std::string& framesFolder, Sequence& sequence)
{
    // Starting from a fresh Sequence keeps nothing of an earlier load, even when this one fails.
    sequence = Sequence();
    std::error_code ec;
    const fs::path dir = fs::absolute(folder, ec).lexically_normal();
    if (!fs::is_directory(dir, ec)) return folder + " is not a folder";
    return readFramesAndTruth(sequenceName(dir.string()), dir.string(),
                              (dir / "groundtruth.txt").string(), layout,
                              (dir / framesFolder).string(), sequence);
}

std::string markLabelledAbsent(const std::vector<std::string>& labelFiles, Sequence& sequence)
{
    for (const std::string& name : labelFiles) {
        std::vector<bool> absent;
        // The labels are counted against the truth, so the truth must already be read and the
        // index t below stays inside it. Files add up: a frame is absent if one of them says 1,
        // and a 0 never brings a frame back.
        const std::string problem =
            readFrameLabels((fs::path(sequence.folder) / name).string(), sequence.truth.size(), absent);
        if (!problem.empty()) return problem;
        for (size_t t = 0; t < absent.size(); ++t)
            if (absent[t]) sequence.truth[t] = Annotation{{noBox(), {}}, false};
    }
    return "";
}
