/*
 * Builds each frame's file name by formatting frameIndex with the pattern, which is checked before
 * it reaches snprintf because a wrong conversion would read an argument that was not passed. The
 * end of the sequence shows as an empty image, not in the return value.
 */
#include "VideoCapture2.h"

#include <cctype>
#include <cstdio>
#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include "Helper/helper.h"
#include "Log.h"

bool validFramePattern(const std::string& pattern) {
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // The index now stands on the character after '%'; a second '%' is a literal and counts as
        // no conversion.
        if (++i < pattern.size() && pattern[i] == '%') continue;
        while (i < pattern.size() && std::string("-+ 0").find(pattern[i]) != std::string::npos) ++i;
        while (i < pattern.size() && std::isdigit((unsigned char)pattern[i])) ++i;
        if (i < pattern.size() && pattern[i] == '.') {
            ++i;
            while (i < pattern.size() && std::isdigit((unsigned char)pattern[i])) ++i;
        }
        if (i >= pattern.size() || (pattern[i] != 'd' && pattern[i] != 'i')) return false;
        ++conversions;
    }
    return conversions == 1;
}

std::string escapeFramePattern(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        escaped += c;
        if (c == '%') escaped += '%';
    }
    return escaped;
}

void VideoCapture2::open(std::string newPattern) {
    pattern = std::move(newPattern);
    if (!validFramePattern(pattern))
        Log::warning("Image pattern needs exactly one integer conversion such as %08d [" +
                     pattern + "]");
}

bool VideoCapture2::read(cv::Mat& image) {
    image.release();
    if (validFramePattern(pattern)) {
        char name[1024];
        std::snprintf(name, sizeof(name), pattern.c_str(), frameIndex);
        image = readImageQuiet(name, cv::IMREAD_GRAYSCALE);
        if (image.empty() && std::ifstream(name, std::ios::binary).good()) {
            undecodable = name;
            frameIndex += 1;
            // Returning here keeps an undecodable frame 0 from reaching the retry with number 1.
            return true;
        }
    }
    frameIndex += 1;
    // frameIndex is 1 only after number 0 was tried, and the nested call raises it to 2, so the
    // retry runs once.
    if (frameIndex == 1 && image.empty()) read(image);  // sequences may start at 1
    return true;
}
