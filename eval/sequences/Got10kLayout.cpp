#include "eval/sequences/Got10kLayout.h"

#include <filesystem>

#include "eval/sequences/FrameLabels.h"

namespace fs = std::filesystem;

bool isGot10kFolder(const std::string& folder)
{
    std::error_code ec;
    return fs::is_regular_file(fs::path(folder) / "groundtruth.txt", ec) &&
           fs::is_regular_file(fs::path(folder) / "absence.label", ec);
}

std::string loadGot10kSequence(const std::string& folder, Sequence& sequence)
{
    sequence = Sequence();
    std::error_code ec;
    const fs::path dir = fs::absolute(folder, ec).lexically_normal();
    if (!fs::is_directory(dir, ec)) return folder + " is not a folder";
    sequence.name = sequenceName(dir.string());
    sequence.folder = dir.string();
    sequence.groundTruthFile = (dir / "groundtruth.txt").string();
    sequence.layout = DatasetLayout::Got10k;
    std::string problem = listNumberedFrames(dir.string(), sequence.frames);
    if (problem.empty()) problem = readGroundTruth(sequence.groundTruthFile, sequence.truth);
    if (!problem.empty()) return problem;
    if (sequence.truth.size() == 1 && sequence.frames.size() > 1)
        return sequence.groundTruthFile +
               " holds the first frame's box only (the test split's truth is kept by the benchmark's "
               "server): nothing here to score " + std::to_string(sequence.frames.size()) +
               " frames against; the val split has its truth";
    std::vector<bool> absent;
    problem = readFrameLabels((dir / "absence.label").string(), sequence.truth.size(), absent);
    if (!problem.empty()) return problem;
    for (size_t t = 0; t < absent.size(); ++t)
        if (absent[t]) sequence.truth[t] = Annotation{{noBox(), {}}, false};
    return checkTruthMatchesFrames(sequence, dir.string());
}
