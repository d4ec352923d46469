#pragma once
// Where the object is on each frame of a synthetic sequence: a centre that
// moves at constant speed and bounces off the frame edges, with the angle and
// scale growing per frame, so that the whole region always stays in view.

#include <vector>

#include <opencv2/core.hpp>

#include "SequenceGenerator.h"

struct ObjectPose {
    cv::Point2d centre;  // pixel-edge convention: pixel i spans [i, i + 1)
    double angle;        // degrees, counter-clockwise on screen
    double scale;
};

// Pixels kept free between the object region and the frame edge, so that the
// box of the pixels it touches never leaves the image.
constexpr double kFrameMargin = 1.0;

// Half width and half height of the axis-aligned extent of an objectSize
// region turned by angle and scaled by scale.
cv::Point2d poseHalfExtent(cv::Size objectSize, double angle, double scale);

// Angle and scale of frame index (1-based) without the motion.
double frameAngle(const SequenceOptions& options, int index);
double frameScale(const SequenceOptions& options, int index);

// One pose per frame; the options must be valid (validateOptions).
std::vector<ObjectPose> objectPath(const SequenceOptions& options);

// Maps the object's own coordinates (its region is [0, w] x [0, h] for an
// objectSize of w x h, pixel-edge convention) into the frame.
cv::Matx23d poseTransform(const ObjectPose& pose, cv::Size objectSize);

// The region's corners on the frame, rounded to 3 decimals, and their box.
FrameTruth poseTruth(const ObjectPose& pose, cv::Size objectSize);
