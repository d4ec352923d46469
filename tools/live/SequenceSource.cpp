#include "SequenceSource.h"

#include <stdexcept>

namespace {

// A file that exists but does not decode is a damaged frame, not the end.
void checkDecoded(const VideoCapture2& capture) {
    if (!capture.undecodable.empty())
        throw std::runtime_error("frame file '" + capture.undecodable + "' cannot be decoded");
}

}  // namespace

SequenceSource::SequenceSource(const std::string& pattern) {
    CV_Assert(validFramePattern(pattern));
    capture.open(pattern);
    capture.read(first);
    checkDecoded(capture);
    opened = !first.empty();
}

bool SequenceSource::read(cv::Mat& frame) {
    if (!first.empty()) {
        frame = first;
        first.release();
    } else {
        capture.read(frame);
        checkDecoded(capture);
    }
    return !frame.empty();
}
