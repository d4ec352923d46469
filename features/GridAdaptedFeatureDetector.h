#pragma once

#include <opencv2/features2d.hpp>

#include <vector>

// Spreads keypoints over the image: the image is split into a grid, the
// wrapped detector runs on every cell as if it were a whole image, and each
// cell keeps only its strongest responses, so one textured region cannot take
// the whole keypoint budget.
class GridAdaptedFeatureDetector : public cv::Feature2D {
public:
    // The defaults of the parameters live here and nowhere else.
    static cv::Ptr<GridAdaptedFeatureDetector> create(cv::Ptr<cv::Feature2D> detector,
                                                      int maxTotalKeypoints = 1000,
                                                      int gridRows = 4, int gridCols = 4);

    GridAdaptedFeatureDetector(cv::Ptr<cv::Feature2D> detector, int maxTotalKeypoints,
                               int gridRows, int gridCols);

    // Cells are visited row by row; each keeps at most
    // maxTotalKeypoints / (gridRows * gridCols) points by absolute response, in
    // no particular order, shifted into image coordinates.
    void detect(cv::InputArray image, std::vector<cv::KeyPoint>& keypoints,
                cv::InputArray mask = cv::noArray()) override;
    using cv::Feature2D::detect;

    // Grid detection (unless keypoints are provided), then the wrapped
    // detector's own description on the whole image.
    void detectAndCompute(cv::InputArray image, cv::InputArray mask,
                          std::vector<cv::KeyPoint>& keypoints, cv::OutputArray descriptors,
                          bool useProvidedKeypoints = false) override;

    int descriptorSize() const override { return detector->descriptorSize(); }
    int descriptorType() const override { return detector->descriptorType(); }
    int defaultNorm() const override { return detector->defaultNorm(); }
    bool empty() const override { return !detector || detector->empty(); }
    cv::String getDefaultName() const override { return "Feature2D.GridAdaptedFeatureDetector"; }

    cv::Ptr<cv::Feature2D> detector;
    int maxTotalKeypoints;
    int gridRows, gridCols;
};
