#pragma once
// Draws the frames of one synthetic sequence in memory: textures are made once
// and each frame warps the object texture to that frame's pose over the fixed
// background, so any frame can be rendered on its own and in any order.

#include <vector>

#include <opencv2/core.hpp>

#include "ObjectPath.h"
#include "SequenceGenerator.h"

class SequenceRenderer {
public:
    // Throws std::invalid_argument when validateOptions rejects the options.
    explicit SequenceRenderer(const SequenceOptions& options);

    // Frame index (1-based, as in the file names) into frame (8-bit BGR, or
    // single-channel with options.grey). coverage, when given, receives the
    // object's alpha (CV_8UC1, frame size, 255 = fully object), also where
    // the occluder hides it.
    void render(int index, cv::Mat& frame, cv::Mat* coverage = nullptr) const;

    SequenceOptions options;
    std::vector<ObjectPose> path;    // one per frame, frame 1 first
    std::vector<FrameTruth> truth;   // one per frame, frame 1 first
    cv::Mat objectTexture;           // drawn at the largest size the object reaches
    cv::Mat objectAlpha;             // all 255, same size as objectTexture
    cv::Mat background;              // frame size
    cv::Mat occluder;                // occluderRect size; empty without occlusion
    cv::Rect occluderRect;           // still: every box of the hidden frames, plus a margin
};
