/*
 * Decides where a sequence's anchor runs start, which way they go, which frames they visit and
 * what they are called. Anchors come from the sequence's own file if one is found, otherwise from
 * a regular spacing. A faulty file is reported as an error and does not fall back to generated
 * anchors. Either way, the list ends up in a fixed run order.
 */
#include "eval/sequences/Anchors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

const char* const kAnchorFile = "anchor.value";

namespace {

// The anchor file of the sequence; empty when it has none.
std::string anchorFileOf(const Sequence& sequence)
{
    std::error_code ec;
    // A sequence named by its ground-truth file (one object of several) keeps it beside that file.
    const fs::path folder(sequence.folder);
    std::vector<fs::path> places{(fs::is_directory(folder, ec) ? folder : folder.parent_path()) / kAnchorFile};
    // Frames may lie in a subfolder: with a first frame bag/color/1.jpg, bag/anchor.value is tried
    // first, then bag/color/anchor.value.
    if (!sequence.frames.empty()) places.push_back(fs::path(sequence.frames[0]).parent_path() / kAnchorFile);
    for (const fs::path& p : places)
        if (fs::is_regular_file(p, ec)) return p.string();
    return "";
}

std::string readAnchorFile(const std::string& path, const Sequence& sequence, std::vector<Anchor>& anchors)
{
    std::ifstream in(path);
    if (!in) return "cannot open " + path;
    const int n = int(sequence.frames.size());
    std::string line;
    int frame = 0;
    for (; std::getline(in, line); ++frame) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Checked before the line is used, as frame also indexes sequence.truth below.
        if (frame >= n) return path + " has more lines than the sequence's " + std::to_string(n) + " frames";
        char* end = nullptr;
        const double value = std::strtod(line.c_str(), &end);
        while (*end == ' ' || *end == '\t') ++end;
        // strtod stops at the first character it cannot use, so "1x" leaves end on the x and is
        // refused. An empty line needs its own test because end is then already at the terminator.
        // strtod also accepts "inf" and "nan", hence the finite check.
        if (line.empty() || *end != 0 || !std::isfinite(value))
            return path + ", line " + std::to_string(frame + 1) + ": \"" + line + "\" is not a number";
        // Skipped before the ground truth is looked at, so frames without the object are fine as
        // long as they carry no anchor.
        if (value == 0) continue;
        if (!sequence.truth[frame].present)
            return path + ", line " + std::to_string(frame + 1) +
                   ": an anchor on a frame without ground truth (the run cannot be initialised there)";
        anchors.push_back({frame, value > 0});
    }
    // After the loop, frame is the number of lines read. A short file is refused, since a missing
    // line would shift the marks after it to the wrong frames.
    if (frame != n)
        return path + " has " + std::to_string(frame) + " lines for " + std::to_string(n) + " frames";
    if (anchors.empty()) return path + " marks no anchor: the sequence does not contain any anchors";
    return "";
}

}  // namespace

std::string anchorsOf(const Sequence& sequence, int spacing, std::vector<Anchor>& anchors, bool& generated)
{
    anchors.clear();
    const std::string file = anchorFileOf(sequence);
    generated = file.empty();
    const int n = int(sequence.frames.size());
    if (!generated) {
        const std::string problem = readAnchorFile(file, sequence, anchors);
        if (!problem.empty()) return problem;
    } else {
        // A spacing of 0 would keep the loop below from advancing. A sequence with an anchor file
        // never gets here, so its spacing is not checked.
        if (spacing < 1) return "the anchor spacing must be at least 1 frame";
        // Both sides count the anchor frame itself. With 100 frames and spacing 50, frame 0 goes
        // forward, while frame 50 has 50 frames forward against 51 backward and goes backward.
        // With 101 frames it would be 51 each, and the tie goes forward.
        for (int a = 0; a < n; a += spacing)
            if (sequence.truth[a].present) anchors.push_back({a, n - a >= a + 1});
        if (anchors.empty())
            return "no anchor: none of the frames 0, " + std::to_string(spacing) + ", ... has ground truth";
    }
    std::stable_sort(anchors.begin(), anchors.end(), [](const Anchor& a, const Anchor& b) {
        return a.forward != b.forward ? a.forward : a.frame < b.frame;
    });
    return "";
}

// Both directions include the anchor frame first: anchor 3 of 5 frames gives 3, 4 forward and 3,
// 2, 1, 0 backward.
std::vector<int> runFrames(const Anchor& anchor, int frameCount)
{
    std::vector<int> frames;
    if (anchor.forward)
        for (int f = anchor.frame; f < frameCount; ++f) frames.push_back(f);
    else
        for (int f = anchor.frame; f >= 0; --f) frames.push_back(f);
    return frames;
}

// The direction is not part of the name. Names stay distinct within a sequence because anchorsOf
// yields at most one anchor per frame.
std::string runName(const std::string& sequence, const Anchor& anchor)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08d", anchor.frame);
    return sequence + "_" + digits;
}
