// The three tracker programs initialised again and again on one connection,
// as a toolkit does after every failure: after each initialisation a program
// must answer exactly what a new process started there answers, whatever it
// tracked before.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Programs.h"
#include "SequenceGenerator.h"
#include "trax/Client.h"
#include "trax/Image.h"
#include "trax/Region.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTimeout = 60;  // seconds per exchange, sanitizers included
constexpr int kFrames = 36;

// One initialisation: on which frame (1-based), with which box.
struct Start {
    int frame;
    cv::Rect box;
};

class Reinitialise : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("reinitialise-" + std::to_string(::getpid()));
        SequenceOptions options;
        options.frames = kFrames;
        options.frameSize = {320, 240};
        options.objectSize = {64, 48};
        options.scale = 1.01;
        generateSequence(options, dir.string());
        truth = sequenceGroundTruth(options);
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    static trax::Image frame(int i) {
        char name[16];
        std::snprintf(name, sizeof name, "%08d.jpg", i);
        return trax::Image::createPath((dir / name).string());
    }
    static trax::Region region(const cv::Rect& r) {
        return trax::Region::createRectangle(float(r.x), float(r.y), float(r.width), float(r.height));
    }
    trax::Client::Options program() const {
        trax::Client::Options options;
        options.command = {GetParam()};
        options.timeout = kTimeout;
        return options;
    }

    // The answers, as sent, to the initialisation and the frames
    // after it up to `to`.
    static std::vector<std::string> serve(trax::Client& client, const Start& start, int to) {
        std::vector<std::string> answers{client.initialize(frame(start.frame), region(start.box)).encode()};
        for (int i = start.frame + 1; i <= to; ++i) answers.push_back(client.frame(frame(i)).encode());
        return answers;
    }

    static fs::path dir;
    static std::vector<FrameTruth> truth;
};

fs::path Reinitialise::dir;
std::vector<FrameTruth> Reinitialise::truth;

}  // namespace

TEST_P(Reinitialise, AnswersAsANewProcessAfterEveryInitialisation) {
    // The object, then a patch of background of another size and shape (an
    // object the first tracker never saw), then the object again.
    const std::vector<Start> starts = {
        {1, truth[0].box}, {13, cv::Rect(20, 150, 90, 60)}, {25, truth[24].box}};
    std::vector<std::vector<std::string>> session;
    {
        trax::Client client(program());
        for (size_t s = 0; s < starts.size(); ++s)
            session.push_back(serve(client, starts[s], s + 1 < starts.size() ? starts[s + 1].frame - 1 : kFrames));
        EXPECT_TRUE(client.quit().success());
    }
    for (size_t s = 0; s < starts.size(); ++s) {
        trax::Client client(program());
        EXPECT_EQ(session[s], serve(client, starts[s], starts[s].frame + int(session[s].size()) - 1))
            << "initialisation " << s + 1 << " on frame " << starts[s].frame;
        EXPECT_TRUE(client.quit().success());
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Reinitialise, TRACKER_PROGRAMS,
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return programTestName(info.param);
                         });
