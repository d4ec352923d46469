#pragma once

#include <opencv2/features2d.hpp>

#include <vector>

// SURF keypoints and descriptors: a box-filter Hessian scale space for
// detection, Haar-wavelet orientation, 64- or 128-element float descriptors.
// Every value follows a fixed formula and evaluation order, so results do not
// depend on the number of threads.
class Surf : public cv::Feature2D {
public:
    // The defaults of the parameters live here and nowhere else.
    static cv::Ptr<Surf> create(double hessianThreshold = 100, int nOctaves = 4,
                                int nOctaveLayers = 3, bool extended = false,
                                bool upright = false);

    Surf(double hessianThreshold, int nOctaves, int nOctaveLayers, bool extended,
         bool upright);

    // Detection (mask honoured) or description of the given keypoints; angles
    // are always (re)computed and keypoints that cannot be described are dropped.
    void detectAndCompute(cv::InputArray image, cv::InputArray mask,
                          std::vector<cv::KeyPoint>& keypoints,
                          cv::OutputArray descriptors,
                          bool useProvidedKeypoints = false) override;

    int descriptorSize() const override { return extended ? 128 : 64; }
    int descriptorType() const override { return CV_32F; }
    int defaultNorm() const override { return cv::NORM_L2; }
    cv::String getDefaultName() const override { return "Feature2D.Surf"; }

    double hessianThreshold; // minimum Hessian determinant of a keypoint (grey levels squared)
    int nOctaves;            // octaves of the scale space
    int nOctaveLayers;       // detection layers per octave
    bool extended;           // 128-element descriptors instead of 64
    bool upright;            // no orientation: every angle is 270
};
