/*
 * Gives tests a private working folder, captured console streams, numbered frame files and a
 * scripted tracker. ScratchDir and ConsoleCapture take over process-wide state in their
 * constructors and give it back in their destructors, so nested ones must end in reverse order.
 * Written frames carry a shade computed from their index, which RecordingTracker reads back to
 * show which frames the host delivered.
 */
#include "OfflineTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

namespace offline_test {

ScratchDir::ScratchDir() : previous(std::filesystem::current_path()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "offline-test-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so pattern is the real path
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    dir = pattern;
    std::filesystem::current_path(dir);
}

ScratchDir::~ScratchDir() {
    std::error_code error;
    // Leaves the folder before deleting it; the error_code overloads report failures without
    // throwing from a destructor.
    std::filesystem::current_path(previous, error);
    std::filesystem::remove_all(dir, error);
}

std::string ScratchDir::file(const std::string& name) const { return dir + "/" + name; }

ConsoleCapture::ConsoleCapture(const std::string& input)
    : in(input), previousOut(std::cout.rdbuf(out.rdbuf())), previousIn(std::cin.rdbuf(in.rdbuf())) {}

ConsoleCapture::~ConsoleCapture() {
    std::cout.rdbuf(previousOut);
    std::cin.rdbuf(previousIn);
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

void writeFrames(const std::string& dir, const std::vector<int>& indices, cv::Size size) {
    for (int index : indices) {
        char name[32];
        std::snprintf(name, sizeof(name), "/%08d.jpg", index);
        const cv::Mat frame(size, CV_8UC3, cv::Scalar::all(frameShade(index)));
        if (!cv::imwrite(dir + name, frame)) throw std::runtime_error("cannot write a frame");
    }
}

void RecordingTracker::track() {
    prepare();
    shades.push_back(frameGray.at<uchar>(0, 0));
    firstBoxes.push_back(firstBB);
    corners.push_back(firstCorners);
    // The shade is already stored, so its count starts at 1. With two boxes, the third call takes
    // index min(3, 2) - 1 = 1 and repeats the last one.
    if (!boxes.empty())
        currentBB = boxes[std::min(shades.size(), boxes.size()) - 1];
    else if (frameCount == 1)
        currentBB = firstBB;
    else
        currentBB += step;
}

}  // namespace offline_test
