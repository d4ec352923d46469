/*
 * Recognises a folder by its two text files and loads it through the shared labelled-folder
 * reader, then applies the absence labels and the closing checks.
 */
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
    std::string problem = readLabelledFolder(folder, DatasetLayout::Got10k, "", sequence);
    if (!problem.empty()) return problem;
    // Must come before the labels are read: with one truth line against, say, 100 labels,
    // markLabelledAbsent would report a label count mismatch and hide the real reason.
    if (sequence.truth.size() == 1 && sequence.frames.size() > 1)
        return sequence.groundTruthFile +
               " holds the first frame's box only (the test split's truth is kept by the benchmark's "
               "server): nothing here to score " + std::to_string(sequence.frames.size()) +
               " frames against; the val split has its truth";
    problem = markLabelledAbsent({"absence.label"}, sequence);
    if (!problem.empty()) return problem;
    // Runs last because the labels may have left no frame with the object present.
    return checkTruthMatchesFrames(sequence, sequence.folder);
}
