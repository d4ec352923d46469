#pragma once
// Fixtures of the keypoint tracker's tests: a console capture, a stub feature
// engine whose keypoints and descriptors a test controls exactly, textured
// images, and the check that pool, counters and matchers agree.

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "Textures.h"
#include "nalvex/Nalvex.h"

namespace nalvextest {

// Captures standard output and feeds Return presses to standard input (for
// the fatal banner's pause) while alive.
class ConsoleCapture {
public:
    ConsoleCapture() : in("\n\n\n\n"), oldOut(std::cout.rdbuf(out.rdbuf())), oldIn(std::cin.rdbuf(in.rdbuf())) {}
    ~ConsoleCapture() {
        std::cout.rdbuf(oldOut);
        std::cin.rdbuf(oldIn);
    }
    std::string text() const { return out.str(); }
    bool contains(const std::string& part) const { return out.str().find(part) != std::string::npos; }

private:
    std::ostringstream out;
    std::istringstream in;
    std::streambuf* oldOut;
    std::streambuf* oldIn;
};

// A keypoint on every pixel of at least minValue (response = its value, in
// row-major order, mask honoured); the descriptor of a keypoint is one float,
// its pixel value times `scale`. Records every image size and mask it is given.
class DotFeature : public cv::Feature2D {
public:
    explicit DotFeature(float scale = 1.f, int minValue = 1) : scale(scale), minValue(minValue) {}

    void detectAndCompute(cv::InputArray imageIn, cv::InputArray maskIn,
                          std::vector<cv::KeyPoint>& keypoints, cv::OutputArray descriptors,
                          bool useProvided) override {
        const cv::Mat image = imageIn.getMat();
        if (!useProvided) {
            const cv::Mat mask = maskIn.getMat();
            detectedSizes.push_back(image.size());
            maskGiven.push_back(!mask.empty());
            keypoints.clear();
            for (int y = 0; y < image.rows; ++y)
                for (int x = 0; x < image.cols; ++x) {
                    const uchar v = image.at<uchar>(y, x);
                    if (v < minValue || (!mask.empty() && mask.at<uchar>(y, x) == 0)) continue;
                    keypoints.emplace_back(cv::Point2f(float(x), float(y)), 1.f, 0.f, float(v));
                }
        }
        if (descriptors.needed()) {
            cv::Mat d(int(keypoints.size()), 1, CV_32F);
            for (size_t i = 0; i < keypoints.size(); ++i)
                d.at<float>(int(i)) =
                    scale * image.at<uchar>(cv::Point(keypoints[i].pt));
            d.copyTo(descriptors);
        }
    }
    int descriptorSize() const override { return 1; }
    int descriptorType() const override { return CV_32F; }
    int defaultNorm() const override { return cv::NORM_L2; }

    float scale;
    int minValue;
    std::vector<cv::Size> detectedSizes;
    std::vector<bool> maskGiven;
};

// Replaces the default engines by dot engines with the given names; their
// matchers are brute-force L2.
inline std::vector<cv::Ptr<DotFeature>> useDotEngines(Nalvex& t,
                                                       const std::vector<std::string>& names,
                                                       const std::vector<float>& scales = {},
                                                       const std::vector<int>& minValues = {}) {
    std::vector<cv::Ptr<DotFeature>> features;
    t.clearTechniquePool();
    for (size_t i = 0; i < names.size(); ++i) {
        auto f = cv::makePtr<DotFeature>(i < scales.size() ? scales[i] : 1.f,
                                         i < minValues.size() ? minValues[i] : 1);
        features.push_back(f);
        t.addEngine(f, f, cv::makePtr<cv::BFMatcher>(cv::NORM_L2, false), names[i],
                    cv::Scalar(0, 255, 0), true);
    }
    return features;
}

// A black w x h grey image with dots (x, y, value).
struct Dot {
    int x, y, value;
};
inline cv::Mat dotImage(int w, int h, const std::vector<Dot>& dots) {
    cv::Mat image(h, w, CV_8UC1, cv::Scalar(0));
    for (const Dot& d : dots) image.at<uchar>(d.y, d.x) = uchar(d.value);
    return image;
}

// A grey image full of corners and blobs, different for every seed.
inline cv::Mat texturedGrey(cv::Size size, uint64_t seed) {
    cv::RNG rng(seed);
    cv::Mat grey;
    cv::cvtColor(texturedObject(size, rng), grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// Pool, counters and every engine's matcher agree: train image i of each
// matcher is sample i's descriptor matrix, each sample has keypoints for
// every engine, and the counters are the sums over the pool.
inline void expectPoolInStep(const Nalvex& t) {
    int total = 0, negative = 0, negativeSamples = 0;
    for (size_t i = 0; i < t.trainingPool.size(); ++i) {
        const MultiImage& s = t.trainingPool[i];
        ASSERT_EQ(s.descriptors.size(), t.engines.size());
        for (size_t e = 0; e < t.engines.size(); ++e) {
            EXPECT_FALSE(s.keypoints[e].empty()) << "sample " << i << " engine " << e;
            EXPECT_EQ(size_t(s.descriptors[e].rows), s.keypoints[e].size());
            ASSERT_EQ(s.engineDescriptors[e].size(), 1u);
            total += s.descriptors[e].rows;
            if (s.negative) negative += s.descriptors[e].rows;
        }
        if (s.negative) ++negativeSamples;
    }
    EXPECT_EQ(t.totalKeypoints, total);
    EXPECT_EQ(t.negativeKeypoints, negative);
    EXPECT_EQ(t.negativeSampleCount, negativeSamples);
    for (size_t e = 0; e < t.engines.size(); ++e) {
        const std::vector<cv::Mat>& train = t.engines[e].matcher->getTrainDescriptors();
        ASSERT_EQ(train.size(), t.trainingPool.size()) << "engine " << e;
        for (size_t i = 0; i < train.size(); ++i)
            EXPECT_EQ(train[i].data, t.trainingPool[i].descriptors[e].data)
                << "engine " << e << " train image " << i;
    }
}

}  // namespace nalvextest

namespace nalvextest {

// A black colour frame with n dots of distinct values 10, 14, 18, ... laid
// row by row, 6 px apart, from `origin` + (10, 10): an object of dots. Dots
// beyond the frame are left out.
inline cv::Mat dotScene(cv::Size frameSize, cv::Point origin, int n) {
    cv::Mat frame(frameSize, CV_8UC3, cv::Scalar::all(0));
    for (int i = 0; i < n; ++i) {
        const cv::Point p = origin + cv::Point(10 + 6 * (i % 8), 10 + 6 * (i / 8));
        if (cv::Rect(cv::Point(), frameSize).contains(p))
            frame.at<cv::Vec3b>(p) = cv::Vec3b::all(uchar(10 + 4 * i));
    }
    return frame;
}

}  // namespace nalvextest
