/*
 * Writes the frames of an experiment as two text files, regions and seconds, and reads them back.
 * Both files get one line per frame in the same order, and the readers insist on exactly as many
 * lines as there are frames. Reading takes two steps: readResultFile rebuilds the records and
 * recomputes their overlaps from the ground truth, then readTimesFile fills in the seconds of
 * those records. Problems come back as text, with an empty text for success.
 */
#include "eval/store/ResultFiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "eval/regions/Overlap.h"

namespace fs = std::filesystem;

std::string resultLine(const FrameRecord& frame)
{
    switch (frame.code) {
    case FrameCode::Initialised: return "1";
    case FrameCode::Failed: return "2";
    case FrameCode::Skipped: return "0";
    default: break;
    }
    const cv::Rect2d& b = frame.box;
    // Tested before the shape is looked at, so a polygon frame whose box is not finite also gets
    // this line.
    if (!isFinite(b)) return "NaN,NaN,NaN,NaN";
    char text[160];
    if (!frame.isPolygon()) {
        std::snprintf(text, sizeof text, "%.4f,%.4f,%.4f,%.4f", b.x, b.y, b.width, b.height);
        return text;
    }
    std::string line;
    for (const cv::Point2d& p : frame.polygon) {
        // A comma goes before each point but the first: (1,2) and (3,4) give
        // "1.0000,2.0000,3.0000,4.0000".
        std::snprintf(text, sizeof text, "%s%.4f,%.4f", line.empty() ? "" : ",", p.x, p.y);
        line += text;
    }
    return line;
}

std::string writeResultFiles(const std::string& folder, const std::string& name,
                             const std::vector<FrameRecord>& frames)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder + ": " + ec.message();
    return writeResultPair((fs::path(folder) / (name + "_001.txt")).string(),
                           (fs::path(folder) / (name + "_time.txt")).string(), frames);
}

std::string writeResultPair(const std::string& boxesPath, const std::string& timesPath,
                            const std::vector<FrameRecord>& frames)
{
    std::ofstream boxes(boxesPath), times(timesPath);
    if (!boxes) return "cannot write " + boxesPath;
    if (!times) return "cannot write " + timesPath;
    for (const FrameRecord& f : frames) {
        // Stops both files at the same frame, so their line counts stay equal.
        if (f.code == FrameCode::NotReached) break;
        boxes << resultLine(f) << '\n';
        char t[64];
        std::snprintf(t, sizeof t, "%.6f", f.seconds);
        times << t << '\n';
    }
    // Closing flushes what is still buffered, so a failure such as a full disk shows in the stream
    // states tested below.
    boxes.close();
    times.close();
    if (!boxes) return "write error on " + boxesPath;
    if (!times) return "write error on " + timesPath;
    return "";
}

std::string readResultFile(const std::string& path, const std::vector<Annotation>& truth,
                           std::vector<FrameRecord>& frames, const OverlapRule& overlapOf)
{
    std::ifstream in(path);
    if (!in) return "cannot open " + path;
    frames.clear();
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Must come before truth is indexed with frames.size(), which is the current frame until f
        // is appended at the end of the loop.
        if (frames.size() >= truth.size())
            return path + " has more lines than the sequence has frames";
        FrameRecord f;
        if (line == "1") {
            f.code = FrameCode::Initialised;
        } else if (line == "0") {
            f.code = FrameCode::Skipped;
        } else if (line == "2") {
            f.code = FrameCode::Failed;
            f.overlap = 0;
        } else {
            Annotation box;
            const std::string problem = parseAnnotation(line, box, std::numeric_limits<double>::infinity());
            if (!problem.empty()) return path + ", line " + std::to_string(number) + ": " + problem;
            f.code = FrameCode::Tracked;
            // Assigns just the Region part of f, so the code set above is kept.
            static_cast<Region&>(f) = box;  // one without area still has a centre
            // Where the truth has no object, the overlap keeps the value a new FrameRecord starts
            // with.
            if (truth[frames.size()].present) f.overlap = overlapOf(truth[frames.size()], f);
        }
        frames.push_back(f);
    }
    if (frames.size() != truth.size())
        return path + " has " + std::to_string(frames.size()) + " lines for " +
               std::to_string(truth.size()) + " frames";
    return "";
}

std::string readTimesFile(const std::string& path, std::vector<FrameRecord>& frames)
{
    std::ifstream in(path);
    if (!in) return "cannot open " + path;
    std::string line;
    size_t count = 0;
    for (; std::getline(in, line); ++count) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (count >= frames.size()) return path + " has more lines than the sequence has frames";
        char* end = nullptr;
        const double seconds = std::strtod(line.c_str(), &end);
        // The empty line needs its own test, since strtod then stops at the terminating zero just
        // as after a good number. Trailing text such as "0.5s" fails on *end.
        if (line.empty() || *end != 0 || !std::isfinite(seconds) || seconds < 0)
            return path + ", line " + std::to_string(count + 1) + ": \"" + line +
                   "\" is not a number of seconds";
        frames[count].seconds = seconds;
    }
    // The loop refuses surplus lines, so a difference here means the file is too short; the
    // seconds read so far stay in frames.
    if (count != frames.size())
        return path + " has " + std::to_string(count) + " lines for " + std::to_string(frames.size()) +
               " frames";
    return "";
}
