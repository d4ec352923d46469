/*
 * Shows, loads and draws on images through OpenCV. loadImage adds console messages and a pause
 * around readImageQuiet, while the drawing functions write straight into the pixels they share
 * with the caller. Both drawGrid forms end in the one that works out a spacing.
 */
#include <fstream>
#include <iostream>

#include <opencv2/imgcodecs.hpp>

#include "Helper/helper.h"
#include "ui/Display.h"
#include "ui/Pause.h"

void showImage(const cv::Mat& image, std::string windowName) {
    display::namedWindow(windowName, cv::WINDOW_NORMAL);
    display::imshow(windowName, image);
}

cv::Mat readImageQuiet(const std::string& path, int flags) {
    // OpenCV warns on standard error about a file it cannot open; check first.
    if (!std::ifstream(path, std::ios::binary).good()) return cv::Mat();
    // IMREAD_UNCHANGED is -1, with every bit already set, so only non-negative flags are given the
    // extra bit.
    if (flags >= 0) flags |= cv::IMREAD_IGNORE_ORIENTATION;
    return cv::imread(path, flags);
}

void loadImage(std::string path, cv::Mat& image, int flags) {
    const size_t lastSlash = path.rfind('/');
    // Keeps the five characters before the last slash: "seq/ball1/0001.jpg" has it at index 9 and
    // prints "ball1/0001.jpg".
    const std::string tail =
        lastSlash != std::string::npos && lastSlash >= 5 ? path.substr(lastSlash - 5) : path;
    std::cout << "Reading [" << tail << "] " << std::endl;
    image = readImageQuiet(path, flags);
    if (image.empty()) {
        std::cout << "Image not loaded [" << path << "]" << std::endl;
        sp();
    }
}

void drawRect(cv::Mat image, const cv::Rect& box, const cv::Scalar& colour, int thickness) {
    cv::rectangle(image, box.tl(), box.br(), colour, thickness, cv::LINE_8, 0);
}

void drawCircle(cv::Mat image, const cv::Point& centre, const cv::Scalar& colour) {
    cv::circle(image, centre, 1, colour, 1, cv::LINE_8, 0);
}

void drawMark(cv::Mat image, const cv::Point& centre, const cv::Scalar& colour) {
    cv::circle(image, centre, 2, colour, cv::FILLED, cv::LINE_8, 0);
}

void drawMark(cv::Mat image, const cv::KeyPoint& keypoint, const cv::Scalar& colour) {
    drawMark(image, cv::Point(keypoint.pt), colour);
}

void drawGrid(cv::Mat image, int rowDivisions, int colDivisions, int step) {
    int rowSpacing = step, colSpacing = step;
    if (step == 0) {
        if (rowDivisions <= 0 || colDivisions <= 0) return;
        rowSpacing = image.rows / rowDivisions;
        colSpacing = image.cols / colDivisions;
    }
    // Integer division gives 0 when there are more divisions than pixels (100 rows / 200), and a
    // spacing of 0 would keep the loops below from ending.
    if (rowSpacing <= 0 || colSpacing <= 0) return;
    const cv::Scalar black(0, 0, 0);
    for (int y = 0; y < image.rows; y += rowSpacing)
        cv::line(image, cv::Point(0, y), cv::Point(image.cols, y), black, 1, cv::LINE_8, 0);
    for (int x = 0; x < image.cols; x += colSpacing)
        cv::line(image, cv::Point(x, 0), cv::Point(x, image.rows), black, 1, cv::LINE_8, 0);
}

// With step 0 the single divisions make the spacing the full image size, which leaves just the top
// and left lines.
void drawGrid(cv::Mat image, int step) { drawGrid(image, 1, 1, step); }
