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
    double fps = 0;                   // --fps: a file's rate instead of its own; 0: its own
    bool fast = false;                // --fast: a file as fast as the tracker goes
    bool exitAtEnd = false;           // --exit-at-end: no hold on a file's last frame
    bool debug = false;               // --debug: the trackers' own debug views
    bool help = false;                // --help: print the usage and stop
};

// The rate of a file that gives none, numbered images among them: most
// benchmark sequences were filmed at 25 to 30 frames a second.
constexpr double kDefaultFramesPerSecond = 25;

// args without the program name. Returns an empty text on success, otherwise
// the message to show.
std::string parseLiveArgs(const std::vector<std::string>& args, LiveArgs& parsed);

// The frames a second a file is played at: 0 with --fast, else --fps, else
// `ownRate` (what the file says, 0 when unknown), else kDefaultFramesPerSecond.
double playbackRate(const LiveArgs& args, double ownRate);

// A box as ground-truth files write it, its numbers separated by commas or
// white space:
// - "X,Y,W,H" in integers: that box, with no corners of its own (the offline
//   run's reading of an integer line);
// - "X,Y,W,H" with fractions (an OTB line): the box and corners the TraX host
//   gives a tracker for that rectangle, each field rounded half away from
//   zero, the corners kept in floats;
// - the 8 numbers of a polygon "x1,y1,...,x4,y4": the box the offline run
//   takes (cv::boundingRect of the corners), and the corners.
// W and H must be above 0 and every number finite and within 1e6. Returns an
// empty text on success, otherwise what is wrong.
std::string parseBox(const std::string& text, cv::Rect& box, std::vector<cv::Point2f>& corners);

// The usage text; `kinds` lists the tracker names on offer.
std::string liveUsage(const std::vector<std::string>& kinds);
