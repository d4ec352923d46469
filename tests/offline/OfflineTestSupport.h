#pragma once
// Fixtures of the offline host tests: a scratch working directory, console
// capture with scripted standard input, tiny generated frame files and a
// tracker that records what the host handed it.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "host/Tracker.h"

namespace offline_test {

// A fresh temporary folder that is also the working directory while it lives.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // path() + "/" + name
    std::string file(const std::string& name) const;
    const std::string& path() const { return dir; }

private:
    std::string dir;
    std::filesystem::path previous;
};

// Captures standard output and answers standard-input reads (the console
// pause) from `input`, for the lifetime of the object.
class ConsoleCapture {
public:
    explicit ConsoleCapture(const std::string& input = std::string(16, '\n'));
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string text() const { return out.str(); }

private:
    std::ostringstream out;
    std::istringstream in;
    std::streambuf* previousOut;
    std::streambuf* previousIn;
};

void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);
std::vector<std::string> readLines(const std::string& path);

// Writes dir + "/%08d.jpg" for each index: a flat colour frame of `size`
// whose grey value tells the index (index * 10 + 20).
void writeFrames(const std::string& dir, const std::vector<int>& indices,
                 cv::Size size = cv::Size(32, 24));
// The grey value writeFrames uses for an index.
inline int frameShade(int index) { return index * 10 + 20; }

// A tracking method that keeps the first box (or follows `boxes`, one per
// tracked frame when given) and records every frame and first box it saw.
struct RecordingTracker : Tracker {
    void track() override;

    std::vector<cv::Rect> boxes;       // scripted answers; empty: answer firstBB
    std::vector<int> shades;           // grey value at (0, 0) of each tracked frame
    std::vector<cv::Rect> firstBoxes;  // firstBB at each call
    std::vector<std::vector<cv::Point2f>> corners;  // firstCorners at each call
    cv::Point step;                    // added to the box every frame after the first
};

}  // namespace offline_test
