#pragma once
// Test fixtures: a temporary folder per test, and tiny sequences written in
// the test itself (a white box on black, so a tracker can find it exactly).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core/persistence.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"

using Box = std::optional<cv::Rect>;  // nullopt: object absent, a NaN line

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// Black frames "<number>.jpg" from first on, the number zero-padded to
// digits: the frame folders of the benchmark layouts.
inline void writeNumberedFrames(const std::filesystem::path& dir, int first, int count, int digits,
                                cv::Size size = {64, 48})
{
    std::filesystem::create_directories(dir);
    const cv::Mat image(size, CV_8UC3, cv::Scalar(0, 0, 0));
    for (int n = first; n < first + count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%0*d.jpg", digits, n);
        cv::imwrite((dir / name).string(), image);
    }
}

// A VOT-layout sequence: frames "00000001.png"... (lossless, so pixels stay
// exact) with the box drawn white, and a groundtruth.txt of x,y,w,h lines.
inline void writeSequence(const std::string& dir, const std::vector<Box>& boxes,
                          const char* extension = ".png")
{
    std::filesystem::create_directories(dir);
    std::string truth;
    for (size_t i = 0; i < boxes.size(); ++i) {
        cv::Mat image(48, 64, CV_8UC3, cv::Scalar(0, 0, 0));
        char line[96];
        if (boxes[i]) {
            image(*boxes[i]).setTo(cv::Scalar(255, 255, 255));
            std::snprintf(line, sizeof line, "%d,%d,%d,%d\n", boxes[i]->x, boxes[i]->y,
                          boxes[i]->width, boxes[i]->height);
        } else {
            std::snprintf(line, sizeof line, "NaN,NaN,NaN,NaN\n");
        }
        truth += line;
        char name[32];
        std::snprintf(name, sizeof name, "%08zu%s", i + 1, extension);
        cv::imwrite((std::filesystem::path(dir) / name).string(), image);
    }
    writeText((std::filesystem::path(dir) / "groundtruth.txt").string(), truth);
}

// n frames of the same box.
inline std::vector<Box> staticBoxes(int n, cv::Rect box = {10, 10, 20, 20})
{
    return std::vector<Box>(size_t(n), box);
}

// Sequences a, b and c of 10, 30 and 12 frames of a still box in tmp/seqs:
// a drifting tracker ("shift 1") fails once, on b.
inline void writeThreeSequences(const TempFolder& tmp)
{
    writeSequence(tmp / "seqs/a", staticBoxes(10));
    writeSequence(tmp / "seqs/b", staticBoxes(30));
    writeSequence(tmp / "seqs/c", staticBoxes(12));
}

// A box moving two pixels right per frame.
inline std::vector<Box> movingBoxes(int n)
{
    std::vector<Box> boxes;
    for (int i = 0; i < n; ++i) boxes.push_back(cv::Rect(2 + 2 * i, 8 + i % 3, 12, 10));
    return boxes;
}

// The lines of a text file.
inline std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// OpenCV's JSON reader checks the syntax but knows no null; nulls outside
// strings become the text "<null>" first.
inline cv::FileStorage parseJson(const std::string& text)
{
    std::string json;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            json += c;
            if (c == '\\' && i + 1 < text.size()) json += text[++i];
            else if (c == '"') inString = false;
        } else if (c == '"') {
            json += c;
            inString = true;
        } else if (text.compare(i, 4, "null") == 0) {
            json += "\"<null>\"";
            i += 3;
        } else {
            json += c;
        }
    }
    return cv::FileStorage(json, cv::FileStorage::READ | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_JSON);
}

inline bool isNull(const cv::FileNode& node)
{
    return node.isString() && std::string(node) == "<null>";
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef TRAX_RUN
// How the trax-run program ended and what it printed.
struct Outcome {
    int status;  // -1 when it did not exit normally
    std::string out, err;
};

// trax-run with the arguments, run through the shell as a user runs it.
inline Outcome runTraxRun(const TempFolder& tmp, const std::string& arguments)
{
    const std::string command = std::string(TRAX_RUN) + " " + arguments + " > " + (tmp / "stdout") +
                                " 2> " + (tmp / "stderr");
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(tmp / "stdout"),
            readFile(tmp / "stderr")};
}
#endif

// Every number of a JSON text as written, in order, with its key; times and
// rates left out (two runs never take the same time).
inline std::vector<std::string> numbersOf(const std::string& json)
{
    static const std::regex number(R"re("([a-z_0-9]+)": (-?[0-9][0-9.eE+-]*|null|\[[^\]]*\]))re");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), number); it != std::sregex_iterator(); ++it) {
        const std::string key = (*it)[1];
        if (key.find("seconds") == std::string::npos && key != "fps") found.push_back(key + " " + std::string((*it)[2]));
    }
    return found;
}
