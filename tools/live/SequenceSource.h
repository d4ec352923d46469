#pragma once
// Numbered image files as a frame source, read in grey exactly as the offline
// run reads a sequence (VideoCapture2), so that a live run with a given box
// reproduces the offline run's boxes.

#include <string>

#include "host/VideoCapture2.h"
#include "ui/Display.h"

class SequenceSource : public FrameSource {
public:
    // `pattern` holds one integer conversion, e.g. "seq/%08d.jpg"
    // (validFramePattern); the first frame is numbered 0 or 1. A frame file
    // that exists but cannot be decoded throws, here and in read().
    explicit SequenceSource(const std::string& pattern);
    // True when the first frame could be read.
    bool isOpened() const override { return opened; }
    bool isLive() const override { return false; }
    bool read(cv::Mat& frame) override;

private:
    VideoCapture2 capture;
    cv::Mat first;  // read at opening, handed out by the first read
    bool opened;
};
