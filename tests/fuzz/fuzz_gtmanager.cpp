// libFuzzer target for the ground-truth reader: the first byte picks the line
// format (the three formats and an unknown one), the rest is the file. Every
// line is read, scored against a box near it and written to the result file,
// as an offline run does. Findings: a crash, a sanitizer report, an exception,
// a box beyond the reader's coordinate limit, an overlap outside [0, 1], a
// result file whose lines are not one per scored frame in the documented form.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include <opencv2/core.hpp>

#include "FuzzSupport.h"
#include "host/GTManager.h"

namespace {

std::string groundTruthPath, resultPath;

// The reader treats magnitudes beyond 2^24 as lines that do not parse; a
// box between two such corners may still span twice that, plus the one pixel
// cv::boundingRect adds to a polygon's extent.
constexpr long long kLimit = (2LL << 24) + 1;

bool bounded(const cv::Rect& box) {
    return std::llabs(box.x) <= kLimit && std::llabs(box.y) <= kLimit &&
           std::llabs(box.width) <= kLimit && std::llabs(box.height) <= kLimit;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cv::setNumThreads(1);
    const std::string stem = "/tmp/fuzz-gtmanager-" + std::to_string(::getpid());
    groundTruthPath = stem + "-groundtruth.txt";
    resultPath = stem + "-output.txt";
    std::atexit([] {
        std::remove(groundTruthPath.c_str());
        std::remove(resultPath.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const int formats[] = {GTManager::FormatXYWH, GTManager::FormatCorners,
                                  GTManager::FormatPolygon, 7};
    const int format = formats[data[0] % 4];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::ofstream(groundTruthPath, std::ios::binary | std::ios::trunc) << text;

    // Every line once, and two reads past the end (an exhausted file).
    const int reads = std::min<int>(int(std::count(text.begin(), text.end(), '\n')) + 2, 512);
    fuzz::QuietConsole console;
    {
        GTManager gt;
        gt.open(groundTruthPath);
        gt.setFormat(format);
        gt.setOutputFile(resultPath);
        for (int i = 0; i < reads; ++i) {
            const cv::Rect truth = gt.getNextRect();
            fuzz::check(truth == gt.currentGT, "getNextRect returns currentGT");
            fuzz::check(bounded(truth), "ground-truth box within the reader's limit");
            if (i == 0) {
                const std::vector<cv::Point2f> corners = gt.getCorners();
                fuzz::check(corners.size() == 4, "four corners");
            }
            if (format == GTManager::FormatPolygon)
                fuzz::check(gt.gtCorners.empty() || gt.gtCorners.size() == 4, "polygon of four");
            const cv::Rect box = truth + cv::Point(i % 3 - 1, i % 5 - 2);
            const float overlap = gt.calcOverlap(box);
            fuzz::check(overlap >= 0 && overlap <= 1, "overlap within [0, 1]");
        }
        fuzz::check(gt.totalFrames == reads, "one frame per read");
        fuzz::check(gt.framesWithObject <= gt.totalFrames, "frames with object");
        fuzz::check(gt.correctFrames <= int(gt.overlaps.size()), "correct frames are scored");
        gt.printStats();
    }

    // One result line per scored frame, four integers or the empty-box line.
    static const std::regex line("-?[0-9]+,-?[0-9]+,-?[0-9]+,-?[0-9]+|NaN,NaN,NaN,NaN");
    std::ifstream results(resultPath);
    std::string read;
    int lines = 0;
    while (std::getline(results, read)) {
        fuzz::check(std::regex_match(read, line), "result line in the documented form");
        ++lines;
    }
    fuzz::check(lines == reads, "one result line per scored frame");
    return 0;
}
