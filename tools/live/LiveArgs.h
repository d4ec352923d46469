#pragma once
// Reads the live command line, so that its checks can be tested without
// running the program.

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

struct LiveArgs {
    std::string kind;                 // --tracker
    int camera = 0;                   // --camera, used when no --video is given
    std::string video;                // --video: a file or an image-sequence pattern
    std::optional<cv::Rect> box;      // --box
    std::vector<cv::Point2f> corners; // the region of an 8-number --box
    std::string output;               // --output: one "x,y,w,h" line per tracked frame
    bool debug = false;               // --debug: the trackers' own debug views
    bool help = false;                // --help: print the usage and stop
};

// args without the program name. Returns an empty text on success, otherwise
// the message to show.
std::string parseLiveArgs(const std::vector<std::string>& args, LiveArgs& parsed);

// "X,Y,W,H" with integers and positive sizes, or the 8 numbers of a
// ground-truth polygon line "x1,y1,...,x4,y4", whose box is the one the
// offline run takes (cv::boundingRect of the corners). False when neither.
bool parseBox(const std::string& text, cv::Rect& box, std::vector<cv::Point2f>& corners);

// The usage text; `kinds` lists the tracker names on offer.
std::string liveUsage(const std::vector<std::string>& kinds);
