#include "SequenceSource.h"

SequenceSource::SequenceSource(const std::string& pattern) {
    CV_Assert(validFramePattern(pattern));
    capture.open(pattern);
    capture.read(first);
    opened = !first.empty();
}

bool SequenceSource::read(cv::Mat& frame) {
    if (!first.empty()) {
        frame = first;
        first.release();
    } else {
        capture.read(frame);
    }
    return !frame.empty();
}
