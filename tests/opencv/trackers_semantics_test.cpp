// What update's result means, the console switch, and fractional boxes taken
// as the TraX host takes its initial region.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

#include "NalvexTrackers.h"

namespace {

struct Kind {
    const char* name;
    std::function<cv::Ptr<NalvexTracker>()> create;
};

const Kind kKinds[] = {
    {"fenwix", [] { return cv::Ptr<NalvexTracker>(TrackerFenwix::create()); }},
    {"nalvex-hybrid", [] { return cv::Ptr<NalvexTracker>(TrackerNalvexHybrid::create()); }},
    {"nalvex", [] { return cv::Ptr<NalvexTracker>(TrackerNalvex::create()); }},
};

std::vector<cv::Mat> readFrames(const std::string& folder) {
    std::vector<cv::Mat> frames;
    for (int i = 1;; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%08d.jpg", i);
        if (!std::filesystem::exists(folder + name)) break;
        frames.push_back(cv::imread(folder + name, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION));
    }
    return frames;
}

// The bounding box of a ground-truth line of 8 numbers, in fractional pixels.
cv::Rect2d polygonBounds(const std::string& line) {
    double v[8];
    EXPECT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2],
                          &v[3], &v[4], &v[5], &v[6], &v[7]), 8) << line;
    double left = v[0], right = v[0], top = v[1], bottom = v[1];
    for (int i = 0; i < 8; i += 2) {
        left = std::min(left, v[i]), right = std::max(right, v[i]);
        top = std::min(top, v[i + 1]), bottom = std::max(bottom, v[i + 1]);
    }
    return {left, top, right - left, bottom - top};
}

// A full occlusion of frames 30 to 60 of a textured object: every tracker
// says it lost the object there, and nowhere else. The displacement-flow
// tracker says so only while its cells fail (frames 30 to 32 here): it then
// follows the occluder with full support.
TEST(OpenCVTrackers, UpdateIsFalseWhileTheObjectIsLost) {
    const std::string folder = testing::TempDir() + "occluded-" + std::to_string(::getpid()) + "/";
    const std::string command = std::string(SEQGEN) + " " + folder +
                                " --preset occlusion --occlude 30:60 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<cv::Mat> frames = readFrames(folder);
    std::ifstream gt(folder + "groundtruth.txt");
    std::string first;
    std::getline(gt, first);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(frames.size(), 100u);
    nalvex::setVerbose(false);
    for (const Kind& kind : kKinds) {
        const cv::Ptr<NalvexTracker> tracker = kind.create();
        tracker->initFractional(frames[0], polygonBounds(first));
        std::vector<int> lost;
        for (size_t i = 1; i < frames.size(); ++i) {
            cv::Rect box;
            if (!tracker->update(frames[i], box)) lost.push_back(int(i) + 1);
            EXPECT_FALSE((box & cv::Rect(cv::Point(), frames[i].size())).empty()) << kind.name;
        }
        ASSERT_FALSE(lost.empty()) << kind.name << " never lost the object";
        EXPECT_EQ(lost.front(), 30) << kind.name;
        for (int frame : lost) EXPECT_TRUE(frame >= 30 && frame <= 61) << kind.name << " " << frame;
    }
    nalvex::setVerbose(true);
}

// Off, nothing the trackers write reaches standard output, from start to
// warnings; on again, the programs' lines are back.
TEST(OpenCVTrackers, ConsoleSwitchSilencesTheTrackers) {
    // A flat frame: no keypoints, so the keypoint trackers warn on every update.
    cv::Mat textured(240, 320, CV_8UC3), flat(240, 320, CV_8UC3, cv::Scalar::all(90));
    cv::theRNG().state = 11;
    cv::randu(textured, 0, 256);
    const cv::Rect box(100, 80, 60, 50);
    for (const bool verbose : {false, true}) {
        nalvex::setVerbose(verbose);
        EXPECT_EQ(nalvex::verbose(), verbose);
        for (const Kind& kind : kKinds) {
            const cv::Ptr<NalvexTracker> tracker = kind.create();
            testing::internal::CaptureStdout();
            tracker->init(textured, box);
            cv::Rect out;
            for (int i = 0; i < 3; ++i) tracker->update(flat, out);
            const std::string printed = testing::internal::GetCapturedStdout();
            if (!verbose) {
                EXPECT_EQ(printed, "") << kind.name;
            } else {
                EXPECT_NE(printed.find("Detected "), std::string::npos) << kind.name << printed;
                if (std::string(kind.name) != "fenwix") {
                    EXPECT_NE(printed.find("Engine: ORB keypoints: "), std::string::npos) << printed;
                    EXPECT_NE(printed.find("[WARNING] "), std::string::npos) << printed;
                }
            }
        }
    }
}

// On the first 30 frames of bag (a rotated polygon as ground truth), the
// programs served through trax-run start on frame 2 with frame 1's region;
// the classes started there on its bounding box answer the programs' boxes.
TEST(OpenCVTrackers, FractionalBoxGivesTheProgramsBoxes) {
    if (!std::filesystem::exists(std::string(SHARED_DATA_DIR) + "/bag"))
        GTEST_SKIP() << "bag is not in " << SHARED_DATA_DIR;
    const std::string folder = std::string(REFERENCE_DIR) + "/bag/";
    const std::vector<cv::Mat> frames = readFrames(folder);
    std::ifstream gt(folder + "groundtruth.txt");
    std::string first;
    std::getline(gt, first);
    const cv::Rect2d start = polygonBounds(first);
    ASSERT_NE(start.width, std::round(start.width)) << "the box must be fractional";
    nalvex::setVerbose(false);
    for (const Kind& kind : kKinds) {
        std::ifstream in(folder + "trax-" + kind.name + ".txt");
        std::vector<cv::Rect> expected;
        for (std::string line; std::getline(in, line);) {
            float v[4];
            if (std::sscanf(line.c_str(), "%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3]) == 4)
                expected.emplace_back(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
        }
        ASSERT_EQ(expected.size() + 1, frames.size()) << kind.name;
        const cv::Ptr<NalvexTracker> tracker = kind.create();
        tracker->initFractional(frames[1], start);
        for (size_t i = 2; i < frames.size(); ++i) {
            cv::Rect box;
            tracker->update(frames[i], box);
            EXPECT_EQ(box, expected[i - 1]) << kind.name << " frame " << i + 1;
        }
    }
    nalvex::setVerbose(true);
}

}  // namespace
