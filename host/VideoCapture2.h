#pragma once
// Reads a benchmark sequence stored as numbered image files, one frame per
// read, until a number has no file; the first frame may be numbered 0 or 1.

#include <string>

#include <opencv2/core.hpp>

class VideoCapture2 {
public:
    // Stores the file-name pattern, e.g. "seq/%08d.jpg"; touches no file and
    // keeps frameIndex. A pattern must hold exactly one integer conversion
    // (%d or %i with optional flags, width and precision; "%%" for a percent
    // sign); any other pattern yields no frames and is reported once.
    void open(std::string newPattern);

    // Loads the next frame as a one-channel grey image; an empty image marks
    // the end of the sequence. A file that exists but cannot be decoded ends
    // the sequence too, and is named in `undecodable`. Always returns true.
    bool read(cv::Mat& image);

    int frameIndex = 0;
    std::string pattern;
    std::string undecodable;  // the file that ended the sequence undecoded, if any
};

// True when `pattern` holds exactly one integer conversion and no other one.
bool validFramePattern(const std::string& pattern);
// The pattern with every '%' doubled, so that a folder name can prefix a pattern.
std::string escapeFramePattern(const std::string& text);
