/*
 * Runs a tracking method offline over a numbered image sequence. openDataset() must come first,
 * since it opens the ground truth and the result file and sets the frame pattern; run() then reads
 * a frame and a box in step, lets track() update currentBB, draws it and scores it. The loop ends
 * at the first empty frame or when the key handler returns false, and the figures are printed
 * either way.
 */
#include "Tracker.h"

#include <iostream>

#include <opencv2/imgproc.hpp>

#include "Console.h"
#include "Log.h"
#include "Helper/helper.h"
#include "ui/Display.h"

Tracker::~Tracker() { display::destroyAllWindows(); }

void Tracker::prepare() {
    frameCount += 1;
    if (frame.channels() > 1) {
        // BGRA is reduced to BGR first, so that frame leaves here with three channels.
        if (frame.channels() == 4) cv::cvtColor(frame, frame, cv::COLOR_BGRA2BGR);
        cv::cvtColor(frame, frameGray, cv::COLOR_BGR2GRAY);
    } else {
        frame.copyTo(frameGray);
        cv::cvtColor(frame, frame, cv::COLOR_GRAY2BGR);
    }
}

void Tracker::showFrame() {
    if (objectFound)
        drawRect(frame, currentBB, cv::Scalar(0, 255, 0), 4);
    else
        drawRect(frame, currentBB, cv::Scalar(255, 255, 255), 1);
    showImage(frame, "Tracker");
}

void Tracker::openDataset(std::string dataset, std::string imagePattern, std::string gtFile,
                          int gtFormat) {
    // A '%' in the folder name must not be taken for a conversion of the pattern.
    capture.open(escapeFramePattern(dataset) + imagePattern);
    gtManager.open(dataset + gtFile);
    gtManager.setFormat(gtFormat);
    gtManager.setOutputFile("./output.txt");
    Log(0) << "INITIALIZATION on dataset: " << dataset << std::endl;
}

float Tracker::run(int startFrame) {
    timer.timerStart();
    int i = 0;
    for (;;) {
        capture.read(frame);
        if (frame.empty()) break;
        const cv::Rect gt = gtManager.getNextRect();
        i += 1;
        // The box is read before this test, so skipped frames use up their ground-truth lines too:
        // with startFrame 3, frames 1 and 2 are read and dropped.
        if (i < startFrame) continue;
        // frameCount is raised in prepare(), not in this loop, so taking the first box only once
        // relies on track() calling prepare().
        if (frameCount == 0) {
            firstBB = gt;
            Log(0) << "FirstBB: " << firstBB << ", frame size: " << frame.size() << std::endl
                   << std::endl;
            firstCorners = gtManager.getCorners();
        }
        Log(1) << std::endl << std::endl << "Frame #" << frameCount << std::endl;
        track();
        showFrame();
        gtManager.calcOverlap(currentBB);
        if (!keyboardManagerStandard(1)) break;
    }
    if (!capture.undecodable.empty())
        std::cerr << "warning: frame file '" << capture.undecodable
                  << "' cannot be decoded; the sequence ends before it" << std::endl;
    return printStats();
}

float Tracker::printStats() {
    const double seconds = timer.timerEnd("default", false);
    std::cout << std::endl << std::endl << "====STATS" << std::endl;
    // clock() may not advance over a very short run; a rate is then not measurable.
    if (seconds > 0)
        std::cout << "Frames per second: " << frameCount / seconds;
    else
        std::cout << "Frames per second: n/a";
    std::cout << ", frames: " << frameCount << std::endl;
    const float mean = gtManager.printStats();
    std::cout << "=========" << std::endl << std::endl << std::endl;
    return mean;
}
