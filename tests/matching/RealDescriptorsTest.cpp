// PoolMatcher against cv::BFMatcher on real descriptors: ORB and SURF (as the
// keypoint tracker configures them) of crops of a real sequence's frames, a
// pool learned one crop at a time with every crop learned twice (so that
// every exact match is a tie the first image must win), queried with a later
// frame. Frames of "coke" from the shared data, or a generated texture.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "features/Surf.h"
#include "matching/PoolMatcher.h"

namespace {

cv::Mat frame(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "%08d.jpg", index);
    const std::filesystem::path file = std::filesystem::path(SHARED_DATA_DIR) / "coke" / name;
    if (std::filesystem::exists(file)) return cv::imread(file.string(), cv::IMREAD_GRAYSCALE);
    cv::Mat noise(480, 640, CV_8U);
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat texture;
    cv::GaussianBlur(noise, texture, cv::Size(0, 0), 2.0);
    for (int i = 0; i < 150; ++i)
        cv::rectangle(texture,
                      cv::Rect(rng.uniform(0, 600), rng.uniform(0, 440), rng.uniform(5, 60),
                               rng.uniform(5, 60)),
                      cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
    const cv::Mat shifted = texture(cv::Rect(index % 40, (index * 3) % 40, 600, 440)).clone();
    return shifted;
}

struct Engine {
    const char* name;
    int norm;
    cv::Ptr<cv::Feature2D> features;
};

}  // namespace

TEST(PoolMatcher, RealDescriptorsLikeBFMatcher) {
    const Engine engines[] = {
        {"ORB", cv::NORM_HAMMING, cv::ORB::create(500, 1.2f, 8, 14, 0, 2, cv::ORB::HARRIS_SCORE, 14)},
        {"SURF", cv::NORM_L2, Surf::create(200.0, 2, 2, true, false)},
    };
    for (const Engine& e : engines) {
        PoolMatcher ours(e.norm);
        cv::BFMatcher reference(e.norm, false);
        cv::RNG rng(3);
        int rows = 0;
        for (int f = 1; f <= 40; ++f) {
            const cv::Mat image = frame(f);
            const int w = rng.uniform(80, 240), h = rng.uniform(80, 240);
            const cv::Mat crop = image(cv::Rect(rng.uniform(0, image.cols - w),
                                                rng.uniform(0, image.rows - h), w, h));
            std::vector<cv::KeyPoint> keypoints;
            cv::Mat descriptors;
            e.features->detectAndCompute(crop, cv::noArray(), keypoints, descriptors);
            if (descriptors.empty()) continue;
            for (int twice = 0; twice < 2; ++twice) {
                ours.add(std::vector<cv::Mat>{descriptors});
                reference.add(std::vector<cv::Mat>{descriptors});
                rows += descriptors.rows;
            }
        }
        ASSERT_GT(rows, 1000) << e.name;
        // The query frame overlaps the learned crops: many near and exact matches.
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat query;
        e.features->detectAndCompute(frame(41), cv::noArray(), keypoints, query);
        ASSERT_GT(query.rows, 100) << e.name;
        std::vector<cv::DMatch> got, expected;
        ours.match(query, got);
        reference.match(query, expected);
        ASSERT_EQ(got.size(), expected.size()) << e.name;
        int differences = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const cv::DMatch &a = got[i], &b = expected[i];
            if (a.queryIdx != b.queryIdx || a.trainIdx != b.trainIdx || a.imgIdx != b.imgIdx ||
                std::memcmp(&a.distance, &b.distance, sizeof(float)) != 0)
                ++differences;
        }
        EXPECT_EQ(differences, 0) << e.name << ": of " << got.size() << " queries";
    }
}
