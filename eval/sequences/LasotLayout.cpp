#include "eval/sequences/LasotLayout.h"

#include <filesystem>

#include "eval/sequences/FrameLabels.h"

namespace fs = std::filesystem;

bool isLasotFolder(const std::string& folder)
{
    std::error_code ec;
    return fs::is_regular_file(fs::path(folder) / "groundtruth.txt", ec) &&
           fs::is_directory(fs::path(folder) / "img", ec);
}

std::string loadLasotSequence(const std::string& folder, Sequence& sequence)
{
    sequence = Sequence();
    std::error_code ec;
    const fs::path dir = fs::absolute(folder, ec).lexically_normal();
    if (!fs::is_directory(dir, ec)) return folder + " is not a folder";
    sequence.name = sequenceName(dir.string());
    sequence.folder = dir.string();
    sequence.groundTruthFile = (dir / "groundtruth.txt").string();
    sequence.layout = DatasetLayout::Lasot;
    std::string problem = listNumberedFrames((dir / "img").string(), sequence.frames);
    if (problem.empty()) problem = readGroundTruth(sequence.groundTruthFile, sequence.truth);
    if (!problem.empty()) return problem;
    for (const char* name : {"full_occlusion.txt", "out_of_view.txt"}) {
        std::vector<bool> absent;
        problem = readFrameLabels((dir / name).string(), sequence.truth.size(), absent);
        if (!problem.empty()) return problem;
        for (size_t t = 0; t < absent.size(); ++t)
            if (absent[t]) sequence.truth[t] = Annotation{{noBox(), {}}, false};
    }
    return checkTruthMatchesFrames(sequence, (dir / "img").string());
}
