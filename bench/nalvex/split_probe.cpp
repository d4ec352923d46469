// Runs the keypoint tracker's real frame loop in process over one sequence,
// fed as the TraX programs are fed (first box as the server receives it,
// frame messages from image 2 on, decoded by the server's own call, timed
// apart), and writes one line with
// where the time went (LoopSplit) and a digest of the answered boxes:
//
//   nalvex_split_probe_hybrid <sequence folder> [max frames]   (nalvex-hybrid's loop)
//   nalvex_split_probe <sequence folder> [max frames]          (nalvex's loop)
//
//   split frames=... learn=... digest=<hex> fenwixFrom=<frame message or 0>
//   error <what went wrong>
//
// nalvex_speed starts it once per sequence and loop; the profiling notes it
// reads are the tracker's own (debug level 1), which change no behaviour.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "LoopSplit.h"
#include "ServedRegion.h"
#include "eval/sequences/Sequence.h"
#include "host/Log.h"
#include "nalvex/Nalvex.h"
#include "trax/Image.h"
#include "trax/opencv.h"

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <sequence folder> [max frames]\n", argv[0]);
        return 2;
    }
    Sequence sequence;
    const std::string error = loadSequence(argv[1], sequence);
    if (!error.empty() || sequence.truth.empty() || !sequence.truth[0].present) {
        std::printf("error %s\n", error.empty() ? "no object in frame 1" : error.c_str());
        return 1;
    }
    const size_t frames =
        argc > 2 ? std::min(sequence.frames.size(), size_t(std::max(2, std::atoi(argv[2]))))
                 : sequence.frames.size();

    const ServedRegion first = servedRegion(sequence.truth[0]);
    Nalvex tracker;
    tracker.debug = false;  // as the server sets it
    tracker.debugLevel = 1;
    Log::setLevel(1);
    tracker.firstBB = first.box;
    tracker.firstCorners = first.corners;

    LoopSplit split;
    std::uint64_t digest = kBoxDigestSeed;
    size_t fenwixFrom = 0;
    NoteRecorder notes;
    std::streambuf* console = std::cout.rdbuf(&notes);
    try {
        // The initialisation image is not tracked: frame message 1 is image 2.
        for (size_t i = 1; i < frames; ++i) {
            // Decoded by the call the programs' TraX server makes for a path image.
            const SplitClock::time_point decodeStart = SplitClock::now();
            const cv::Mat image = trax::image_to_mat(trax::Image::createPath(sequence.frames[i]));
            const double decodeSeconds =
                std::chrono::duration<double>(SplitClock::now() - decodeStart).count();
            if (!image.empty()) {  // the server answers an undecodable frame with the last box
                tracker.frame = image;
                notes.lines.clear();
                const SplitClock::time_point start = SplitClock::now();
                tracker.track();
                const SplitClock::time_point end = SplitClock::now();
                if (i == 1)
                    split.firstFrame += std::chrono::duration<double>(end - start).count();
                else {
                    addFrame(notes.lines, start, end, tracker.trainingPool.size(), split);
                    split.decode += decodeSeconds;
                }
            }
            digest = addToDigest(digest, cv::Rect2d(tracker.currentBB));
            if (tracker.useFenwix && !fenwixFrom) fenwixFrom = i;
        }
    } catch (const std::exception& e) {
        std::cout.rdbuf(console);
        std::printf("error the tracker stopped: %s\n", e.what());
        return 1;
    }
    std::cout.rdbuf(console);
    std::printf("split %s digest=%016llx fenwixFrom=%zu\n", encodeSplit(split).c_str(),
                static_cast<unsigned long long>(digest), fenwixFrom);
    return 0;
}
