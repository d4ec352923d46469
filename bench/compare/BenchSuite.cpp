/*
 * Gathers the sequences to compare, from a generated set and from a folder on disk. Both list
 * functions append to the caller's vector without clearing it, so one list can take both. Problems
 * come back as text.
 */
#include "BenchSuite.h"

#include <exception>
#include <filesystem>

#include "eval/sequences/Datasets.h"

namespace fs = std::filesystem;

// Four motions times two textures give eight sequences, the textured one first: "syn-rotate", then
// "syn-rotate-low".
std::vector<SyntheticSequence> syntheticSet()
{
    std::vector<SyntheticSequence> set;
    for (const char* motion : {"translate", "rotate", "scale", "occlusion"}) {
        for (const SequenceTexture texture : {SequenceTexture::Textured, SequenceTexture::Low}) {
            SyntheticSequence s;
            presetOptions(motion, s.options);
            // Set after the preset, so that the loop's texture holds whatever the preset chose.
            s.options.texture = texture;
            const bool low = texture == SequenceTexture::Low;
            s.name = std::string("syn-") + motion + (low ? "-low" : "");
            s.group = low ? "low-texture" : "textured";
            set.push_back(s);
        }
    }
    return set;
}

std::string generateSynthetic(const std::string& root, std::vector<BenchSequence>& sequences)
{
    for (const SyntheticSequence& s : syntheticSet()) {
        const std::string folder = (fs::path(root) / s.name).string();
        try {
            generateSequence(s.options, folder);
        } catch (const std::exception& e) {
            // Sequences generated before the failure stay listed.
            return "cannot generate " + folder + ": " + e.what();
        }
        sequences.push_back({s.name, folder, s.group});
    }
    return "";
}

std::string findRealSequences(const std::string& folder, std::vector<BenchSequence>& sequences)
{
    // With an error code, is_directory reports failure by returning false instead of throwing.
    std::error_code ec;
    if (folder.empty()) return "no data folder given";
    if (!fs::is_directory(folder, ec)) return folder + " is absent";
    std::vector<SequenceSource> found;
    const std::string problem = findDatasetSequences(folder, DatasetLayout::Auto, found);
    if (!problem.empty()) return problem;
    for (const SequenceSource& source : found) sequences.push_back({source.name, source.path, "real"});
    return "";
}
