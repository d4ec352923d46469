#pragma once
// Holds a video writer and the folder it would write to; the tracker base
// keeps one for recording runs, though no part of the system writes video yet.

#include <string>

#include <opencv2/videoio.hpp>

class VideoMaker {
public:
    explicit VideoMaker(std::string path) { setWritePath(std::move(path)); }
    void setWritePath(std::string path) { writePath = std::move(path); }

    cv::VideoWriter writer;  // never opened
    std::string writePath;
};
