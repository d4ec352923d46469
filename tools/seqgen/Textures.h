#pragma once
// The synthetic textures of a sequence, each drawn once from its own random
// stream: a keypoint-rich object, a nearly flat one, two backgrounds of a
// different kind from the objects, and an occluder. All are 8-bit BGR.

#include <opencv2/core.hpp>

// Random shapes at several scales with hard edges and corners, fine grain on top.
cv::Mat texturedObject(cv::Size size, cv::RNG& rng);

// One colour with a smooth shading ramp and a faint, very low-frequency wobble.
cv::Mat lowTextureObject(cv::Size size, cv::RNG& rng);

// Cloud-like colour noise crossed by thin random strokes.
cv::Mat texturedBackground(cv::Size size, cv::RNG& rng);

// Weak cloud-like noise only.
cv::Mat lowTextureBackground(cv::Size size, cv::RNG& rng);

// Foliage-like blotches in dark greens and browns.
cv::Mat occluderTexture(cv::Size size, cv::RNG& rng);
