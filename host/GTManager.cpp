#include "GTManager.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>

#include "Helper/helper.h"
#include "Log.h"

namespace {

// Ground-truth values beyond this magnitude cannot be pixel coordinates; such
// a line is treated like one that does not parse, so that no conversion to
// int and no box arithmetic can overflow.
constexpr float kMaxCoordinate = float(1 << 24);

// Reads `count` numbers with one non-blank separator character between two of
// them. On failure the rest of the line is skipped, so that the next line is
// read in step again, and false is returned.
bool readNumbers(std::istream& in, float* values, int count) {
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        char separator;
        if (i > 0 && !(in >> separator)) ok = false;
        if (ok && !(in >> values[i])) ok = false;
        if (ok && !(std::abs(values[i]) <= kMaxCoordinate)) ok = false;  // also NaN
    }
    if (!ok && !in.eof()) {
        in.clear();
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return ok;
}

// Pixels a box covers: width times height, 0 when a side is negative (such a
// box covers nothing; OpenCV's area() would multiply the two signs away).
// 64 bits, so that no box can overflow it.
long long boxArea(const cv::Rect& box) {
    if (box.width < 0 || box.height < 0) return 0;
    return (long long)box.width * box.height;
}

}  // namespace

void GTManager::open(const std::string& path) {
    gtPath = path;
    if (path.empty()) return;
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) gtStream.open(path);
    if (!gtStream.is_open()) Log::fatal("Groundtruth could not be opened [" + path + "].");
}

void GTManager::setOutputFile(const std::string& path) {
    outputPath = path;
    outputStream.open(path, std::ios::out | std::ios::trunc);
    if (!outputStream.is_open()) Log::fatal("Output file could not be opened [" + path + "].");
}

cv::Rect GTManager::getNextRect() {
    float v[8];
    switch (format) {
    case FormatXYWH:
        currentGT = readNumbers(gtStream, v, 4) ? cv::Rect(int(v[0]), int(v[1]), int(v[2]), int(v[3]))
                                                : cv::Rect();
        break;
    case FormatCorners:
        currentGT = readNumbers(gtStream, v, 4)
                        ? cv::Rect(cv::Point(cvRound(v[0]), cvRound(v[1])),
                                   cv::Point(cvRound(v[2]), cvRound(v[3])))
                        : cv::Rect();
        break;
    case FormatPolygon:
        gtCorners.clear();
        if (readNumbers(gtStream, v, 8)) {
            for (int i = 0; i < 8; i += 2) gtCorners.emplace_back(v[i], v[i + 1]);
            currentGT = cv::boundingRect(gtCorners);
        } else {
            currentGT = cv::Rect();
        }
        break;
    default:
        break;  // unknown format: nothing is read, the previous box stays
    }
    if (boxArea(currentGT) != 0) framesWithObject += 1;
    totalFrames += 1;
    return currentGT;
}

std::vector<cv::Point2f> GTManager::getCorners() {
    if (gtCorners.empty()) gtCorners = rectToCorners(currentGT);
    return gtCorners;
}

float GTManager::calcOverlap(const cv::Rect& box) {
    float overlap = 0;
    const long long gtArea = boxArea(currentGT);
    if (gtArea > 5) {
        const long long intersection = boxArea(currentGT & box);
        overlap = float(intersection) / float(gtArea + boxArea(box) - intersection);
        overlaps.push_back(overlap);
        if (overlap >= overlapThreshold) correctFrames += 1;
    }
    writeBoundingBox(box);
    return overlap;
}

float GTManager::calcMeanOverlap() {
    float sum = 0;
    for (float o : overlaps) sum += o;
    return sum / float(overlaps.size());
}

void GTManager::writeBoundingBox(const cv::Rect& box) {
    if (outputPath.empty()) return;
    if (boxArea(box) <= 4) {
        writeNaN();
        return;
    }
    if (format == FormatCorners)
        outputStream << box.x << "," << box.y << "," << box.x + box.width << ","
                     << box.y + box.height << "\n";
    else
        outputStream << box.x << "," << box.y << "," << box.width << "," << box.height << "\n";
}

void GTManager::writeNaN() { outputStream << "NaN,NaN,NaN,NaN\n"; }

float GTManager::printStats() {
    const float mean = calcMeanOverlap();
    std::cout << std::endl << std::endl << "=====" << std::endl << "STATS" << std::endl
              << "=====" << std::endl;
    // With no scored frame the mean is not a number and the recall has no
    // denominator; the figures say so instead of printing "-nan".
    std::cout << "Mean accuracy: ";
    if (overlaps.empty()) std::cout << "n/a";
    else std::cout << mean;
    std::cout << std::endl << "Recall: ";
    if (framesWithObject == 0) std::cout << "n/a";
    else std::cout << float(correctFrames) / float(framesWithObject);
    std::cout << std::endl;
    std::cout << "Correct Frame: " << correctFrames << ", out of: " << framesWithObject
              << " with object, total frames: " << totalFrames << std::endl;
    return mean;
}
