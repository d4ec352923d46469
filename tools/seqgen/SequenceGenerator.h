#pragma once
// Makes deterministic synthetic tracking sequences in the benchmark layout
// (numbered JPEG frames plus a "groundtruth.txt" of corner polygons), so that
// tests, demos and benchmarks have known motion without shipping any data.

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

enum class SequenceTexture {
    Textured,  // object of shapes with strong corners on a cloudy, stroked background
    Low        // nearly flat, smoothly shaded object on a mildly textured background
};

// Everything that decides a sequence; the same options give byte-identical files.
struct SequenceOptions {
    int frames = 100;
    cv::Size frameSize{640, 480};
    cv::Size objectSize{96, 72};         // size at frame 1, before any scaling
    double speed = 3.0;                  // pixels per frame, bouncing inside the frame
    double rotation = 0.0;               // degrees per frame, counter-clockwise on screen
    double scale = 1.0;                  // size factor per frame
    SequenceTexture texture = SequenceTexture::Textured;
    bool grey = false;                   // single-channel frames
    int occludeFirst = 0;                // frames occludeFirst..occludeLast (1-based,
    int occludeLast = 0;                 // inclusive) hidden behind an occluder; 0 = none
    std::uint64_t seed = 1;
    int quality = 95;                    // JPEG quality, 1 to 100
};

// The object region of one frame: its corners (top-left, top-right,
// bottom-right, bottom-left of the object's own frame, 3 decimals as written
// to the file) and their bounding box as `cv::boundingRect` gives it.
struct FrameTruth {
    cv::Rect box;
    std::vector<cv::Point2f> corners;
};

// Empty when the options are usable, otherwise a message saying what is wrong.
std::string validateOptions(const SequenceOptions& options);

// One entry per frame, frame 1 first; throws std::invalid_argument on bad options.
std::vector<FrameTruth> sequenceGroundTruth(const SequenceOptions& options);

// Writes "00000001.jpg", ... and "groundtruth.txt" into dir (created when
// missing). Stale frame files beyond the new sequence (and "00000000.jpg") are
// removed so that a reader does not run on into an older, longer sequence.
// Throws std::invalid_argument on bad options, std::runtime_error when a file
// cannot be written.
void generateSequence(const SequenceOptions& options, const std::string& dir);

// Named option sets for tests, demos and benchmarks; false for an unknown name.
bool presetOptions(const std::string& name, SequenceOptions& options);
std::vector<std::string> presetNames();

// "x1,y1,...,x4,y4" with 3 decimals, the line format of "groundtruth.txt".
std::string formatCorners(const std::vector<cv::Point2f>& corners);
