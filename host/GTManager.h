#pragma once
// Ground truth of one sequence for an offline run: reads one reference box per
// frame, scores the tracker's box against it by overlap, writes the tracker's
// boxes to a result file and prints the accuracy figures.

#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

class GTManager {
public:
    // Line formats of the ground-truth file.
    enum { FormatXYWH = 0, FormatCorners = 1, FormatPolygon = 2 };

    // Fatal when a non-empty path cannot be opened; an empty path opens nothing.
    void open(const std::string& path);
    void setFormat(int newFormat) { format = newFormat; }
    // Truncates the file; fatal when it cannot be created.
    void setOutputFile(const std::string& path);

    // Reads the next line's numbers into currentGT (and gtCorners for polygon
    // lines). An exhausted file, or a line that does not parse or holds values
    // no box can take, gives a zero box.
    cv::Rect getNextRect();
    // The polygon corners of the last line, or the corners of the box current
    // at the first call.
    std::vector<cv::Point2f> getCorners();

    // Scores `box` against currentGT (only when the reference covers more than
    // 5 pixels) and writes its result line; returns the overlap, 0 if unscored.
    float calcOverlap(const cv::Rect& box);
    // Mean of the scored overlaps; NaN when nothing was scored.
    float calcMeanOverlap();
    // One result line; nothing when no result path was set.
    void writeBoundingBox(const cv::Rect& box);
    void writeNaN();
    // Prints the accuracy block and returns the mean overlap.
    float printStats();

    float overlapThreshold = 0.5f;
    cv::Rect currentGT;
    int format = FormatXYWH;
    std::string gtPath;
    std::ifstream gtStream;
    std::vector<cv::Point2f> gtCorners;
    std::vector<float> overlaps;
    std::ofstream outputStream;
    std::string outputPath;
    int correctFrames = 0;
    int totalFrames = 0;
    int framesWithObject = 0;
};
