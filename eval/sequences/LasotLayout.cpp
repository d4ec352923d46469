/*
 * Recognises a folder by its truth file and img subfolder, then loads frames and truth, merges
 * both label files into the truth and checks the result.
 */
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
    std::string problem = readLabelledFolder(folder, DatasetLayout::Lasot, "img", sequence);
    if (problem.empty()) problem = markLabelledAbsent({"full_occlusion.txt", "out_of_view.txt"}, sequence);
    if (!problem.empty()) return problem;
    // Checked after marking, so a sequence whose frames are all labelled absent is refused here.
    return checkTruthMatchesFrames(sequence, (fs::path(sequence.folder) / "img").string());
}
