#pragma once
// Abstract base of every tracking method: the state a host exchanges with a
// method (frame, grey copy, boxes, flags) and the common frame preparation.
// A method derives from it, implements track() and reads and writes the
// public fields directly. The base also carries the plumbing of an offline
// run over one sequence on disk (openDataset, run, printStats, showFrame).

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Counter.h"
#include "GTManager.h"
#include "Timer.h"
#include "VideoCapture2.h"
#include "VideoMaker.h"

class Tracker {
public:
    Tracker() = default;
    virtual ~Tracker();

    // Called once per frame after the host stored `frame`. Prepares the frame
    // first; on the first frame initialises from firstBB/firstCorners, later
    // tracks; leaves the answer in currentBB.
    virtual void track() = 0;

    // Counts the frame and fills frameGray; a grey frame becomes three-channel.
    void prepare();

    // Prepares an offline run: frames from dataset + imagePattern (the dataset
    // folder ends with "/"), ground truth from dataset + gtFile in the given
    // line format, result lines to "./output.txt" (truncated).
    void openDataset(std::string dataset, std::string imagePattern, std::string gtFile,
                     int gtFormat);
    // Tracks every frame from the startFrame-th (1-based; 0 and 1 track all)
    // against the ground truth and returns the mean overlap.
    float run(int startFrame);
    // Prints the frames-per-second and accuracy figures; returns the mean overlap.
    float printStats();
    // Draws currentBB on frame (green when found, white when lost) and shows
    // it in the "Tracker" window without waiting for a key.
    void showFrame();

    cv::Mat frame;
    cv::Mat frameGray;
    Counter counter;
    int frameCount = 0;
    Timer timer;
    bool debug = true;
    VideoMaker videoMaker{"./"};
    GTManager gtManager;
    VideoCapture2 capture;
    cv::Rect firstBB;
    std::vector<cv::Point2f> firstCorners;
    bool objectFound = true;
    cv::Rect currentBB;
};
