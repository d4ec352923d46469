/*
 * Checks sequence options, computes ground truth and writes sequences to disk. validateOptions is
 * the gate for the rest: sequenceGroundTruth calls it directly, generateSequence through the
 * SequenceRenderer constructor. Both obtain their truth from objectPath and poseTruth, so the
 * truth can be had without rendering and equals what is written. generateSequence clears stale
 * frames first, then writes the images, and groundtruth.txt last.
 */
#include "SequenceGenerator.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>

#include "ObjectPath.h"
#include "SequenceRenderer.h"

namespace fs = std::filesystem;

namespace {

// Must stay within the eight digits that frameFileName pads to and removeStaleFrames looks for.
constexpr int kMaxFrames = 100000;
constexpr int kMinFrameSide = 16, kMaxFrameSide = 4096;
constexpr int kMinObjectSide = 4;

std::string sizeText(cv::Size size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Stream formatting keeps messages short: 1.5 stays "1.5", where std::to_string would give
// "1.500000".
std::string number(double v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

std::string frameFileName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "%08d.jpg", index);
    return name;
}

// "00000000.jpg" and frames past the end would be read as part of the new sequence.
void removeStaleFrames(const fs::path& dir, int frames)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Matches exactly eight digits plus ".jpg": the first non-digit must be at position 8. The
        // length test comes first, so compare does not start beyond the end of a short name. Other
        // files in the folder are left alone.
        if (name.size() != 12 || name.compare(8, 4, ".jpg") != 0 ||
            name.find_first_not_of("0123456789") != 8 || !entry.is_regular_file())
            continue;
        // Eight digits are at most 99999999, so stoi can neither fail nor overflow.
        const int index = std::stoi(name.substr(0, 8));
        // For 60 frames, "00000061.jpg" is removed while 1 to 60 stay, to be overwritten by the
        // new frames.
        if (index == 0 || index > frames)
            fs::remove(entry.path());
    }
}

}  // namespace

// The plain range checks come first, so that the frame loop at the end is bounded and works on
// sensible values. The first problem found is the one reported.
std::string validateOptions(const SequenceOptions& o)
{
    if (o.frames < 1 || o.frames > kMaxFrames)
        return "frame count must be 1 to " + std::to_string(kMaxFrames) + ", got " +
               std::to_string(o.frames);
    if (o.frameSize.width < kMinFrameSide || o.frameSize.height < kMinFrameSide ||
        o.frameSize.width > kMaxFrameSide || o.frameSize.height > kMaxFrameSide)
        return "frame size must be " + sizeText({kMinFrameSide, kMinFrameSide}) + " to " +
               sizeText({kMaxFrameSide, kMaxFrameSide}) + ", got " + sizeText(o.frameSize);
    if (o.objectSize.width < kMinObjectSide || o.objectSize.height < kMinObjectSide)
        return "object size must be at least " + sizeText({kMinObjectSide, kMinObjectSide}) +
               ", got " + sizeText(o.objectSize);
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    if (!(o.speed >= 0 && o.speed <= 1000))
        return "speed must be 0 to 1000 pixels per frame, got " + number(o.speed);
    if (!(o.rotation >= -180 && o.rotation <= 180))
        return "rotation must be -180 to 180 degrees per frame, got " + number(o.rotation);
    if (!(o.scale >= 0.5 && o.scale <= 2))
        return "scale must be 0.5 to 2 per frame, got " + number(o.scale);
    // 0:0 means no occlusion; if either end is set, both must form a proper range, so 0:5 is
    // refused.
    if ((o.occludeFirst != 0 || o.occludeLast != 0) &&
        !(o.occludeFirst >= 1 && o.occludeFirst <= o.occludeLast && o.occludeLast <= o.frames))
        return "occlusion " + std::to_string(o.occludeFirst) + ":" + std::to_string(o.occludeLast) +
               " must be FIRST:LAST with 1 <= FIRST <= LAST <= " + std::to_string(o.frames) +
               " (the frame count)";
    if (o.quality < 1 || o.quality > 100)
        return "JPEG quality must be 1 to 100, got " + std::to_string(o.quality);

    // The margin is taken off both sides: a 640 pixel wide frame leaves 638.
    const double roomX = o.frameSize.width - 2 * kFrameMargin;
    const double roomY = o.frameSize.height - 2 * kFrameMargin;
    // Each frame is tested because turning changes the extent as well as scaling: a 96x72 object
    // spans about 119x119 at 45 degrees. Passing this test is what gives objectPath limits with lo
    // <= hi, up to rounding.
    for (int index = 1; index <= o.frames; ++index) {
        const double s = frameScale(o, index);
        if (s * o.objectSize.width < kMinObjectSide || s * o.objectSize.height < kMinObjectSide)
            return "object shrinks below " + sizeText({kMinObjectSide, kMinObjectSide}) +
                   " pixels at frame " + std::to_string(index);
        const cv::Point2d half = poseHalfExtent(o.objectSize, frameAngle(o, index), s);
        if (2 * half.x > roomX || 2 * half.y > roomY)
            return "object spans " + number(2 * half.x) + "x" + number(2 * half.y) +
                   " pixels at frame " + std::to_string(index) + ", more than the frame " +
                   sizeText(o.frameSize) + " holds with a " + number(kFrameMargin) +
                   "-pixel margin";
    }
    return {};
}

std::vector<FrameTruth> sequenceGroundTruth(const SequenceOptions& options)
{
    // objectPath relies on valid options and does not check them itself.
    const std::string problem = validateOptions(options);
    if (!problem.empty())
        throw std::invalid_argument(problem);
    std::vector<FrameTruth> truth;
    truth.reserve(options.frames);
    for (const ObjectPose& pose : objectPath(options))
        truth.push_back(poseTruth(pose, options.objectSize));
    return truth;
}

std::string formatCorners(const std::vector<cv::Point2f>& corners)
{
    std::string line;
    char field[32];
    for (const cv::Point2f& p : corners) {
        // A comma goes before each point but the first: (1, 2) and (3.5, 4) give
        // "1.000,2.000,3.500,4.000". Coordinates inside a frame of at most 4096 pixels need up to
        // 18 characters per field, well within the buffer.
        std::snprintf(field, sizeof field, "%s%.3f,%.3f", line.empty() ? "" : ",", p.x, p.y);
        line += field;
    }
    return line;
}

void generateSequence(const SequenceOptions& options, const std::string& dir)
{
    // Constructed before the folder is touched, so bad options throw without creating or deleting
    // files.
    const SequenceRenderer renderer(options);

    const fs::path folder(dir);
    std::error_code error;
    // A folder that already exists is not an error here.
    fs::create_directories(folder, error);
    if (error)
        throw std::runtime_error("cannot create folder \"" + dir + "\": " + error.message());
    try {
        removeStaleFrames(folder, options.frames);
    } catch (const fs::filesystem_error& e) {
        throw std::runtime_error("cannot clear old frames in \"" + dir + "\": " + e.what());
    }

    const std::vector<int> params{cv::IMWRITE_JPEG_QUALITY, options.quality};
    // Declared outside the loop so that render can reuse its memory from frame to frame.
    cv::Mat frame;
    for (int index = 1; index <= options.frames; ++index) {
        renderer.render(index, frame);
        const std::string name = (folder / frameFileName(index)).string();
        bool written = false;
        // imwrite reports failure either by returning false or by throwing; both end in the same
        // runtime_error naming the file.
        try {
            written = cv::imwrite(name, frame, params);
        } catch (const cv::Exception&) {
            written = false;
        }
        if (!written)
            throw std::runtime_error("cannot write frame \"" + name + "\"");
    }

    const std::string gtName = (folder / "groundtruth.txt").string();
    // Binary mode keeps '\n' a single byte on Windows, so the file is identical across platforms.
    std::ofstream gt(gtName, std::ios::binary | std::ios::trunc);
    for (const FrameTruth& t : renderer.truth)
        gt << formatCorners(t.corners) << '\n';
    // Closing flushes the buffer, so a failure at that point, such as a full disk, shows up in the
    // check below, as does a failed open.
    gt.close();
    if (!gt)
        throw std::runtime_error("cannot write \"" + gtName + "\"");
}
