// The three tracker programs when the session itself goes wrong: a frame
// before any initialisation, two initialisations, and a client that vanishes
// between messages, inside one, or while the tracker works. A program must
// refuse what it cannot serve with a quit that says why, and end with status
// 0 soon after its client is gone.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Programs.h"
#include "RawPeer.h"
#include "SequenceGenerator.h"
#include "trax/Client.h"
#include "trax/Image.h"
#include "trax/Region.h"
#include "trax/codes.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTimeout = 60;  // seconds per exchange, sanitizers included
constexpr double kExitWithin = 20;  // seconds to end after the client is gone

// The parameter is the path of the program under test. The sequence is made once and shared by all
// tests, while each test starts programs of its own.
class BrokenSessions : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run side by side from deleting each other's
        // frames.
        dir = fs::temp_directory_path() / ("broken-sessions-" + std::to_string(::getpid()));
        SequenceOptions options;
        options.frames = 4;
        options.frameSize = {320, 240};
        generateSequence(options, dir.string());
        // Entry 0 is the truth for frame 1, as the files count from 1.
        box = sequenceGroundTruth(options)[0].box;
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    static std::string frame(int i) {
        char name[16];
        std::snprintf(name, sizeof name, "%08d.jpg", i);
        return (dir / name).string();
    }
    static std::string frameMessage(int i) {
        // Only the path travels in the message, so the program opens the file itself and the
        // folder must outlive every session.
        return trax::formatMessage(trax::TRAX_FRAME, {trax::Image::createPath(frame(i)).encode()});
    }
    static std::string initializeMessages() {
        const trax::Region region = trax::Region::createRectangle(float(box.x), float(box.y),
                                                                  float(box.width), float(box.height));
        // The region alone gets no answer; the state comes once the first frame has followed, so
        // both go out together and count as one exchange.
        return trax::formatMessage(trax::TRAX_INITIALIZE, {region.encode()}) + frameMessage(1);
    }

    // Sends bytes and returns the message they are answered with.
    static trax::Message exchange(RawPeer& peer, const std::string& bytes) {
        // ASSERT macros work only in functions that return void, so this one uses EXPECT and
        // returns the message even when none arrived.
        trax::Message message;
        EXPECT_TRUE(peer.send(bytes));
        EXPECT_TRUE(peer.receive(message, kTimeout));
        return message;
    }
    static void expectCleanEnd(RawPeer& peer) {
        // Must come before the status check, because exitedWithZero is false until the wait has
        // reaped the program.
        ASSERT_TRUE(peer.waitForExit(kExitWithin)) << "still running " << kExitWithin << " s later";
        EXPECT_TRUE(peer.exitedWithZero()) << peer.ending();
    }
    // Reads the program's hello.
    static void start(RawPeer& peer) {
        // Takes the hello off the stream; left there, it would be read as the answer to the first
        // exchange.
        trax::Message hello;
        ASSERT_TRUE(peer.receive(hello, kTimeout));
        ASSERT_EQ(hello.type, trax::TRAX_HELLO);
    }

    static fs::path dir;
    static cv::Rect box;
};

fs::path BrokenSessions::dir;
cv::Rect BrokenSessions::box;

}  // namespace

TEST_P(BrokenSessions, AFrameBeforeAnyInitialisationIsRefused) {
    RawPeer peer(GetParam());
    start(peer);
    const trax::Message answer = exchange(peer, frameMessage(1));
    EXPECT_EQ(answer.type, trax::TRAX_QUIT);
    // A missing reason reads as the default "", so it fails just like an empty one.
    EXPECT_FALSE(answer.properties.get("trax.reason", "").empty());
    // The connection is still open here: the program has to end by itself after its quit.
    expectCleanEnd(peer);
}

TEST_P(BrokenSessions, ASecondObjectBeforeTheFirstFrameIsRefused) {
    RawPeer peer(GetParam());
    start(peer);
    const trax::Region region = trax::Region::createRectangle(10, 10, 50, 50);
    const std::string init = trax::formatMessage(trax::TRAX_INITIALIZE, {region.encode()});
    // All in one send, so that a program quitting at the second initialisation cannot make a later
    // send fail.
    const trax::Message answer = exchange(peer, init + init + frameMessage(1));
    EXPECT_EQ(answer.type, trax::TRAX_QUIT);
    expectCleanEnd(peer);
}

TEST_P(BrokenSessions, ASecondInitialisationContinuesTheSession) {
    trax::Client::Options options;
    options.command = {GetParam()};
    options.timeout = kTimeout;
    trax::Client client(options);
    const trax::Region first = trax::Region::createRectangle(float(box.x), float(box.y),
                                                             float(box.width), float(box.height));
    const trax::Region second = trax::Region::createRectangle(20, 30, 60, 50);
    // Each initialisation must be answered with exactly the region it gave. The boxes for the
    // frames in between are not compared, only the session has to go on.
    EXPECT_EQ(client.initialize(trax::Image::createPath(frame(1)), first).bounds(), first.bounds());
    client.frame(trax::Image::createPath(frame(2)));
    EXPECT_EQ(client.initialize(trax::Image::createPath(frame(3)), second).bounds(), second.bounds());
    client.frame(trax::Image::createPath(frame(4)));
    const trax::ExitStatus status = client.quit();
    EXPECT_TRUE(status.success()) << status.describe();
}

TEST_P(BrokenSessions, TheClientVanishes) {
    // framesAnswered of -1 skips the initialisation, 1 stops after it, as it includes frame 1, and
    // 2 adds an exchange for frame 2.
    const struct {
        const char* when;
        int framesAnswered;    // frames answered before the client goes
        std::string leftOver;  // sent, not answered, just before it goes
    } cases[] = {
        {"before initialising", -1, ""},
        {"between messages", 2, ""},
        {"inside a message", 1, frameMessage(3).substr(0, 40)},
        {"while the tracker works", 1, frameMessage(3)},
        {"with frames queued", 1, frameMessage(2) + frameMessage(3) + frameMessage(4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        // Every case gets a fresh program, since the one before has ended.
        RawPeer peer(GetParam());
        start(peer);
        if (c.framesAnswered >= 0) {
            EXPECT_EQ(exchange(peer, initializeMessages()).type, trax::TRAX_STATE);
            for (int i = 1; i < c.framesAnswered; ++i)
                EXPECT_EQ(exchange(peer, frameMessage(i + 1)).type, trax::TRAX_STATE);
        }
        peer.send(c.leftOver);
        // Closes both directions: the program finds its input at an end and can no longer deliver
        // answers to the frames left over. Neither may change its exit status of 0.
        peer.hangUp();
        expectCleanEnd(peer);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, BrokenSessions, TRACKER_PROGRAMS,
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Test names may hold only letters, digits and underscores, which a
                             // path does not satisfy. Only the file name is used, so the programs
                             // need different file names even in different folders.
                             return programTestName(info.param);
                         });
