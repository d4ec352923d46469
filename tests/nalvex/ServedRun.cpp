/*
 * Plays a sequence through the tracker in process, starting from the first truth box, and hashes
 * the answers and console text together. Any failure returns early with the error set, keeping
 * answers already gathered.
 */
#include "ServedRun.h"

#include "NalvexTestSupport.h"
#include "eval/sequences/Sequence.h"
#include "eval/session/TraxSession.h"
#include "host/Log.h"
#include "trax/opencv.h"

namespace {

std::uint64_t addBytes(std::uint64_t digest, const std::string& bytes) {
    // Unsigned, since a negative char would sign-extend and flip the digest's upper bits too.
    for (unsigned char c : bytes) {
        digest ^= c;
        digest *= 1099511628211ull;
    }
    return digest;
}

}  // namespace

ServedRun serveSequence(const std::string& folder, size_t frames, int logLevel) {
    ServedRun run;
    Sequence sequence;
    run.error = loadSequence(folder, sequence);
    if (!run.error.empty()) return run;
    if (sequence.truth.empty()) {
        run.error = "no ground truth in " + folder;
        return run;
    }
    // The box passes through its encoded text, so the tracker starts from the values a message
    // would carry.
    trax::Region region;
    if (!trax::Region::decode(
            toRegion(sequence.truth[0]).convert(trax::TRAX_REGION_RECTANGLE).encode(), region,
            run.error))
        return run;

    Log::setLevel(logLevel);
    Nalvex tracker;
    tracker.firstBB = trax::region_to_rect(region);
    tracker.firstCorners = trax::region_to_points(region);
    tracker.debug = false;
    const size_t last = std::min(frames, sequence.frames.size());
    // Image 0 only supplies the box, so frames = 5 gives at most 4 answers.
    for (size_t i = 1; i < last; ++i) {
        const cv::Mat image = trax::image_to_mat(trax::Image::createPath(sequence.frames[i]));
        if (image.empty()) {
            run.error = "cannot decode " + sequence.frames[i];
            return run;
        }
        nalvextest::ConsoleCapture capture;
        tracker.frame = image;
        tracker.track();
        run.console += capture.text();
        run.answers += trax::rect_to_region(tracker.currentBB).encode() + "\n";
    }
    return run;
}

std::uint64_t servedDigest(const ServedRun& run) {
    std::uint64_t digest = 1469598103934665603ull;
    digest = addBytes(digest, run.answers);
    // The zero byte marks the boundary: "ab" + "c" and "a" + "bc" feed different bytes.
    digest = addBytes(digest, std::string(1, '\0'));
    return addBytes(digest, run.console);
}
