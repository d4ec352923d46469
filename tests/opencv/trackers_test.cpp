// Our trackers through OpenCV's tracker interface: the boxes offline-run gives
// on shared sequences, refused input, and trackers that share no state.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "NalvexTrackers.h"

namespace {

struct Kind {
    const char* name;  // offline-run's name for it
    std::function<cv::Ptr<cv::Tracker>()> create;
};

const Kind kKinds[] = {
    {"fenwix", [] { return cv::Ptr<cv::Tracker>(TrackerFenwix::create()); }},
    {"nalvex-hybrid", [] { return cv::Ptr<cv::Tracker>(TrackerNalvexHybrid::create()); }},
    {"nalvex", [] { return cv::Ptr<cv::Tracker>(TrackerNalvex::create()); }},
};

// A folder made by offline_reference.sh: frames read grey, as offline-run
// reads them, and the first ground-truth box as offline-run derives it.
struct Sequence {
    std::string folder;
    std::vector<cv::Mat> frames;
    cv::Rect firstBox;
};

// Skips the test when the shared data lack the sequence.
bool loadSequence(const std::string& name, Sequence& seq) {
    if (!std::filesystem::exists(std::string(SHARED_DATA_DIR) + "/" + name)) return false;
    seq.folder = std::string(REFERENCE_DIR) + "/" + name + "/";
    std::ifstream gt(seq.folder + "groundtruth.txt");
    std::vector<cv::Point2f> corners(4);
    char comma;
    for (cv::Point2f& p : corners) gt >> p.x >> comma >> p.y >> comma;
    EXPECT_TRUE(gt) << "no ground truth in " << seq.folder;
    seq.firstBox = cv::boundingRect(corners);
    for (int i = 1;; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%08d.jpg", i);
        if (!std::filesystem::exists(seq.folder + name)) break;
        seq.frames.push_back(cv::imread(seq.folder + name, cv::IMREAD_GRAYSCALE));
    }
    EXPECT_FALSE(seq.frames.empty()) << "no frames in " << seq.folder;
    return true;
}

// offline-run's box per frame; NaN lines (boxes of at most 4 pixels) read as empty.
std::vector<cv::Rect> offlineBoxes(const Sequence& seq, const std::string& kind) {
    std::ifstream in(seq.folder + "offline-" + kind + ".txt");
    std::vector<cv::Rect> boxes;
    for (std::string line; std::getline(in, line);) {
        cv::Rect r;
        if (std::sscanf(line.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height) != 4)
            r = cv::Rect();
        boxes.push_back(r);
    }
    return boxes;
}

// init on the first frame, update on the others: the box of every update.
// A box outside the image is never ok; one inside may be lost.
std::vector<cv::Rect> trackAll(cv::Tracker& tracker, const Sequence& seq) {
    tracker.init(seq.frames[0], seq.firstBox);
    std::vector<cv::Rect> boxes;
    for (size_t i = 1; i < seq.frames.size(); ++i) {
        cv::Rect box;
        const bool ok = tracker.update(seq.frames[i], box);
        const bool inside = !(box & cv::Rect(cv::Point(), seq.frames[i].size())).empty();
        EXPECT_TRUE(inside || !ok) << "frame " << i + 1 << " box " << box;
        boxes.push_back(box);
    }
    return boxes;
}

// init gives no box; offline-run's first line is the tracker's answer on the
// frame it starts on, so the updates are compared with lines 2 on.
TEST(OpenCVTrackers, GiveOfflineRunBoxes) {
    for (const char* name : {"deer", "coke"}) {
        Sequence seq;
        if (!loadSequence(name, seq)) GTEST_SKIP() << name << " is not in " << SHARED_DATA_DIR;
        for (const Kind& kind : kKinds) {
            const std::vector<cv::Rect> expected = offlineBoxes(seq, kind.name);
            ASSERT_EQ(expected.size(), seq.frames.size()) << name << " " << kind.name;
            const std::vector<cv::Rect> boxes =
                trackAll(*kind.create(), seq);
            for (size_t i = 0; i < boxes.size(); ++i) {
                if (expected[i + 1].empty())
                    EXPECT_LE(boxes[i].area(), 4) << name << " " << kind.name << " frame " << i + 2;
                else
                    EXPECT_EQ(boxes[i], expected[i + 1])
                        << name << " " << kind.name << " frame " << i + 2;
            }
        }
    }
}

TEST(OpenCVTrackers, InterleavedTrackAsAlone) {
    Sequence seq;
    if (!loadSequence("coke", seq)) GTEST_SKIP() << "coke is not in " << SHARED_DATA_DIR;
    seq.frames.resize(30);
    std::vector<std::vector<cv::Rect>> alone;
    std::vector<cv::Ptr<cv::Tracker>> trackers;
    for (const Kind& kind : kKinds) {
        alone.push_back(trackAll(*kind.create(), seq));
        trackers.push_back(kind.create());
        trackers.back()->init(seq.frames[0], seq.firstBox);
    }
    // A second tracker of one kind, on a box of its own.
    const cv::Rect other = seq.firstBox + cv::Point(-20, -20) + cv::Size(40, 40);
    Sequence shifted = seq;
    shifted.firstBox = other;
    alone.push_back(trackAll(*kKinds[1].create(), shifted));
    trackers.push_back(kKinds[1].create());
    trackers.back()->init(seq.frames[0], other);

    for (size_t i = 1; i < seq.frames.size(); ++i)
        for (size_t t = 0; t < trackers.size(); ++t) {
            cv::Rect box;
            trackers[t]->update(seq.frames[i], box);
            EXPECT_EQ(box, alone[t][i - 1]) << "tracker " << t << " frame " << i + 1;
        }
}

// A textured image with a box on it: what every refused call is measured against.
cv::Mat goodImage() {
    cv::Mat image(240, 320, CV_8UC3);
    cv::theRNG().state = 11;
    cv::randu(image, 0, 256);
    return image;
}

TEST(OpenCVTrackers, RefuseBadInput) {
    const cv::Mat good = goodImage();
    const cv::Rect box(100, 80, 60, 50);
    const struct {
        const char* what;
        cv::Mat image;
        cv::Rect box;
        const char* message;
    } cases[] = {
        {"empty image", cv::Mat(), box, "the image is empty"},
        {"16-bit image", cv::Mat(240, 320, CV_16UC1, cv::Scalar(0)), box, "8-bit with 1 or 3"},
        {"float image", cv::Mat(240, 320, CV_32FC3, cv::Scalar(0)), box, "8-bit with 1 or 3"},
        {"two channels", cv::Mat(240, 320, CV_8UC2, cv::Scalar(0)), box, "8-bit with 1 or 3"},
        {"four channels", cv::Mat(240, 320, CV_8UC4, cv::Scalar(0)), box, "8-bit with 1 or 3"},
        {"zero width", good, cv::Rect(100, 80, 0, 50), "positive width and height"},
        {"negative height", good, cv::Rect(100, 80, 60, -5), "positive width and height"},
        {"box off the image", good, cv::Rect(400, 80, 60, 50), "overlap the 320x240 image"},
    };
    for (const Kind& kind : kKinds) {
        for (const auto& c : cases) {
            const cv::Ptr<cv::Tracker> tracker = kind.create();
            try {
                tracker->init(c.image, c.box);
                ADD_FAILURE() << kind.name << ": init accepted " << c.what;
            } catch (const cv::Exception& e) {
                EXPECT_NE(e.err.find(c.message), std::string::npos)
                    << kind.name << " " << c.what << ": " << e.err;
            }
            // A refused init leaves the tracker as it was: not started.
            cv::Rect out;
            EXPECT_THROW(tracker->update(good, out), cv::Exception) << kind.name << " " << c.what;
        }
        const cv::Ptr<cv::Tracker> tracker = kind.create();
        cv::Rect out;
        try {
            tracker->update(good, out);
            ADD_FAILURE() << kind.name << ": update before init accepted";
        } catch (const cv::Exception& e) {
            EXPECT_NE(e.err.find("before init"), std::string::npos) << e.err;
        }
        tracker->init(good, box);
        EXPECT_THROW(tracker->update(cv::Mat(), out), cv::Exception) << kind.name;
        EXPECT_THROW(tracker->update(cv::Mat(240, 320, CV_16UC3), out), cv::Exception) << kind.name;
        EXPECT_TRUE(tracker->update(good, out)) << kind.name;
    }
}

// A second init on a tracker that has tracked starts over: the updates after
// it are those of a new tracker given the same init.
TEST(OpenCVTrackers, InitAgainStartsOver) {
    std::vector<cv::Mat> frames;
    const cv::Mat texture = goodImage();
    for (int i = 0; i < 20; ++i) {
        const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 3 * i, 0, 1, 2 * i);
        frames.emplace_back();
        cv::warpAffine(texture, frames.back(), shift, texture.size(), cv::INTER_NEAREST, cv::BORDER_REFLECT);
    }
    const cv::Rect first(100, 80, 60, 50), second(20, 150, 90, 40);
    for (const Kind& kind : kKinds) {
        const cv::Ptr<cv::Tracker> used = kind.create(), fresh = kind.create();
        cv::Rect box, expected;
        used->init(frames[0], first);
        for (int i = 1; i < 10; ++i) used->update(frames[size_t(i)], box);
        used->init(frames[10], second);
        fresh->init(frames[10], second);
        for (size_t i = 11; i < frames.size(); ++i) {
            used->update(frames[i], box);
            fresh->update(frames[i], expected);
            EXPECT_EQ(box, expected) << kind.name << " frame " << i + 1;
        }
    }
}

}  // namespace
