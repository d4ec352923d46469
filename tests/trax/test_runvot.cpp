// The host's TraX loop through the real protocol: our client starts a small
// tracker served by runVOT, over every channel and image kind, and checks
// every answer against the boxes drawn into a generated sequence.
#include "helpers.h"
#include "trax/Client.h"
#include "trax/opencv.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using testing_trax::TempDir;
using trax::Client;
using trax::Image;
using trax::Region;

namespace {

// Path of the tracker program. It is handed to the shell as an argument in trackerOptions and
// inside single quotes in the bad input test.
const char* const kTracker = TRAX_TEST_TRACKER;

// Frames of 160x120 with one bright box that moves; frame i (1-based) is box(i).
cv::Rect box(int i)
{
    // box(1) is 30x40 at (22, 25), the numbers looked for in the log below. The box stays inside
    // the picture up to frame 10, where its right edge is 130 + 30 = 160; longer sequences need
    // other steps.
    return {10 + 12 * i, 20 + 5 * i, 30, 40};
}

// Owns the directory that holds the frames and, through file(), the tracker's log. The tests
// declare it before the client, so it is destroyed after it and the paths stay valid while the
// tracker runs.
class Sequence {
public:
    explicit Sequence(int frames)
    {
        for (int i = 1; i <= frames; ++i) {
            cv::Mat picture(120, 160, CV_8UC3, cv::Scalar(20, 30, 40));
            // The filled rectangle covers exactly the pixels of the cv::Rect, and PNG is lossless,
            // so the tracker can be held to exact boxes.
            cv::rectangle(picture, box(i), cv::Scalar(250, 240, 230), cv::FILLED);
            EXPECT_TRUE(cv::imwrite(path(i), picture));
        }
    }
    std::string path(int i) const { return dir.file("frame" + std::to_string(i) + ".png"); }
    std::string file(const std::string& name) const { return dir.file(name); }

private:
    TempDir dir;
};

// Gives the same frame as a path, encoded bytes or pixels, depending on format, so that the
// expected answers do not depend on the image kind.
Image load(const std::string& path, int format)
{
    Image image;
    std::string error;
    EXPECT_TRUE(trax::load_image(path, format, image, error)) << error;
    return image;
}

Region rect(const cv::Rect& r)
{
    return trax::rect_to_region(r);
}

// The tracker with its standard error (and output, where that is not the
// protocol) collected in a file.
Client::Options trackerOptions(Client::Transport transport, const std::string& log)
{
    Client::Options options;
    // With sh -c, the arguments after the script become $0 and $1, so neither path needs quoting
    // in the script. exec replaces the shell with the tracker, so the exit status that quit()
    // reports is the tracker's own. Over Stdio standard output carries the protocol and must stay
    // out of the log; in the other form the order counts, as 2>&1 copies the output that was just
    // redirected.
    const char* redirect = transport == Client::Transport::Stdio ? "exec \"$0\" 2>\"$1\"" : "exec \"$0\" >\"$1\" 2>&1";
    options.command = {"sh", "-c", redirect, kTracker, log};
    options.transport = transport;
    options.timeout = 10;
    return options;
}

struct Case {
    Client::Transport transport;
    int format;
};

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    // Indexed by the enum value, so the order must match Client::Transport. The names become part
    // of the gtest test name, which must be unique and free of punctuation, as in SocketMemory.
    const char* transports[] = {"Stdio", "Explicit", "Socket"};
    const std::string format = info.param.format == trax::TRAX_IMAGE_PATH     ? "Path"
                             : info.param.format == trax::TRAX_IMAGE_BUFFER ? "Buffer"
                                                                             : "Memory";
    return transports[static_cast<int>(info.param.transport)] + format;
}

class RunVOT : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(RunVOT, AnswersInitialiseAndFramesAsDesigned)
{
    const Sequence sequence(4);
    const std::string log = sequence.file("tracker.log");
    Client client(trackerOptions(GetParam().transport, log));
    EXPECT_EQ(client.version(), 4);
    EXPECT_EQ(client.metadata().regionFormats, trax::TRAX_REGION_RECTANGLE);
    EXPECT_EQ(client.metadata().imageFormats, trax::TRAX_IMAGE_PATH | trax::TRAX_IMAGE_MEMORY | trax::TRAX_IMAGE_BUFFER);
    const int format = GetParam().format;
    // The initialisation is echoed; the first frame message initialises the
    // tracker, which answers with firstBB; later frames are tracked.
    EXPECT_EQ(client.initialize(load(sequence.path(1), format), rect(box(1))), rect(box(1)));
    // The picture shows box(2) at (34, 30), but the answer still is the starting box at (22, 25).
    EXPECT_EQ(client.frame(load(sequence.path(2), format)), rect(box(1)));
    EXPECT_EQ(client.frame(load(sequence.path(3), format)), rect(box(3)));
    EXPECT_EQ(client.frame(load(sequence.path(4), format)), rect(box(4)));
    // Quit comes before the log is read, because only an ended tracker has surely written all its
    // output.
    const trax::ExitStatus status = client.quit();
    EXPECT_TRUE(status.success()) << status.describe();
    // The tracker's prints went to the log, levels above 0 not at all.
    const std::string printed = testing_trax::readFile(log);
    // Several prints make up this one line: a newline appears only where the tracker printed one.
    EXPECT_NE(printed.find("partial text frame 1 debug 0 without newline level 0 line\n"), std::string::npos) << printed;
    // The corners are the outermost pixels: 22 + 30 - 1 = 51 and 25 + 40 - 1 = 64.
    EXPECT_NE(printed.find("firstBB [30 x 40 from (22, 25)] corners [22, 25] [51, 25] [51, 64] [22, 64]"),
              std::string::npos) << printed;
    EXPECT_EQ(printed.find("level 1"), std::string::npos) << printed;
}

// Six of the nine pairs are run: Stdio takes every image kind, while the other channels add just
// the ones listed.
INSTANTIATE_TEST_SUITE_P(
    EveryChannelAndImageKind, RunVOT,
    testing::Values(Case{Client::Transport::Stdio, trax::TRAX_IMAGE_PATH},
                    Case{Client::Transport::Stdio, trax::TRAX_IMAGE_BUFFER},
                    Case{Client::Transport::Stdio, trax::TRAX_IMAGE_MEMORY},
                    Case{Client::Transport::Explicit, trax::TRAX_IMAGE_PATH},
                    Case{Client::Transport::Socket, trax::TRAX_IMAGE_PATH},
                    Case{Client::Transport::Socket, trax::TRAX_IMAGE_MEMORY}),
    caseName);

TEST(RunVOTLoop, EveryInitialiseStartsAFreshTracker)
{
    const Sequence sequence(6);
    const std::string log = sequence.file("tracker.log");
    Client client(trackerOptions(Client::Transport::Stdio, log));
    client.initialize(Image::createPath(sequence.path(1)), rect(box(1)));
    client.frame(Image::createPath(sequence.path(2)));
    EXPECT_EQ(client.frame(Image::createPath(sequence.path(3))), rect(box(3)));
    // The next frame is the new tracker's first: it answers the new box, then tracks.
    const Region other = rect(cv::Rect(1, 2, 3, 4));
    // Initialising again needs no quit first; the same connection and process go on with another
    // object.
    EXPECT_EQ(client.initialize(Image::createPath(sequence.path(3)), other), other);
    EXPECT_EQ(client.frame(Image::createPath(sequence.path(4))), other);
    // The tracker started on a 3x4 box at (1, 2) and still reports the bright box, so its answer
    // comes from the picture and not from the starting box.
    EXPECT_EQ(client.frame(Image::createPath(sequence.path(5))), rect(box(5)));
    // Two initialisations in a row: the second one's box is the one started on.
    EXPECT_EQ(client.initialize(Image::createPath(sequence.path(5)), rect(box(5))), rect(box(5)));
    EXPECT_EQ(client.initialize(Image::createPath(sequence.path(5)), other), other);
    EXPECT_EQ(client.frame(Image::createPath(sequence.path(6))), other);
    EXPECT_TRUE(client.quit().success());
    const std::string printed = testing_trax::readFile(log);
    // Each tracker counts its own frames, from 1, with debug off.
    int starts = 0;
    const std::string start = "frame 1 debug 0";
    // Searching on from at + 1 finds each occurrence once.
    for (size_t at = printed.find(start); at != std::string::npos; at = printed.find(start, at + 1)) ++starts;
    // Four initialisations give three trackers, because the third was replaced before any further
    // frame reached it.
    EXPECT_EQ(starts, 3) << printed;
    EXPECT_NE(printed.find("firstBB [3 x 4 from (1, 2)] corners [1, 2]"), std::string::npos) << printed;
    // No tracker here gets more than two frames: pictures 2 and 3, then 4 and 5, then 6. A count
    // of 3 would mean that an old tracker had been kept.
    EXPECT_EQ(printed.find("frame 3 debug"), std::string::npos) << printed;
}

TEST(RunVOTLoop, UndecodableFramesAreAnsweredWithTheLastBox)
{
    const Sequence sequence(4);
    const std::string log = sequence.file("tracker.log");
    Client client(trackerOptions(Client::Transport::Stdio, log));
    // Nor does an unreadable image in the initialisation matter: it is never decoded.
    EXPECT_EQ(client.initialize(Image::createPath(sequence.file("missing.png")), rect(box(1))), rect(box(1)));
    EXPECT_EQ(client.frame(Image::createPath(sequence.path(2))), rect(box(1)));
    EXPECT_EQ(client.frame(Image::createPath(sequence.path(3))), rect(box(3)));
    EXPECT_EQ(client.frame(Image::createPath(sequence.file("missing.png"))), rect(box(3)));
    // These bytes begin like a JPEG file but hold no picture, so decoding fails on the content and
    // not on a missing file.
    EXPECT_EQ(client.frame(Image::createBuffer({0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3})), rect(box(3)));
    EXPECT_EQ(client.frame(Image::createPath(sequence.path(4))), rect(box(4)));
    EXPECT_TRUE(client.quit().success());
    const std::string printed = testing_trax::readFile(log);
    // Messages are counted from the first frame after the initialisation: pictures 2 and 3 are
    // messages 1 and 2, the missing file is message 3 and the broken buffer message 4. A buffer
    // has no path, so its line names none.
    EXPECT_NE(printed.find("runVOT: the image of frame message 3 (" + sequence.file("missing.png") +
                           ") cannot be decoded; answering with the last box\n"),
              std::string::npos) << printed;
    EXPECT_NE(printed.find("runVOT: the image of frame message 4 cannot be decoded"), std::string::npos) << printed;
    // The last picture is the fifth frame message but only the third frame the tracker sees. A
    // tracker handed the two bad frames as well would have counted to 5.
    EXPECT_EQ(printed.find("frame 5"), std::string::npos) << "undecodable frames reached track()";
}

TEST(RunVOTLoop, BadInputEndsTheProgramNormally)
{
    const std::string hello = "@@TRAX:hello \"trax.image=path;memory;buffer;\" \"trax.region=rectangle;\" "
                              "\"trax.version=4\" \"trax.channels=color;\" \n";
    const struct {
        std::string input;
        std::string output;  // after the hello
    } cases[] = {
        {"", ""},
        {"@@TRAX:quit \n", ""},
        {"@@TRAX:initialize \"10,20,30,40\" \n", ""},
        // A polygon is echoed unchanged, whatever was announced.
        {"@@TRAX:initialize \"492,463,539,463,539,417,492,417\" \n@@TRAX:frame \"file:///missing.png\" \n",
         "@@TRAX:state \"492.0000,463.0000,539.0000,463.0000,539.0000,417.0000,492.0000,417.0000\" \n"},
        {"@@TRAX:initialize \"nan,nan,nan,nan\" \n",
         "@@TRAX:quit \"trax.reason=initialize: region \\\"nan,nan,nan,nan\\\" gives no position\" \n"},
        {"@@TRAX:frame \"file:///x.png\" \n",
         "@@TRAX:quit \"trax.reason=frame without an object to track: initialize first\" \n"},
        {"garbage\n@@TRAX:what \n", "@@TRAX:quit \"trax.reason=protocol error: unknown message \\\"what\\\"\" \n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        testing_trax::writeFile(dir.file("in"), c.input);
        const std::string command = std::string("'") + kTracker + "' <" + dir.file("in") + " >" + dir.file("out") +
                                    " 2>" + dir.file("err");
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.input;
        EXPECT_EQ(testing_trax::readFile(dir.file("out")), hello + c.output) << c.input;
        EXPECT_EQ(testing_trax::readFile(dir.file("err")).find("a TraX tracker"), std::string::npos)
            << "the terminal note without a terminal";
    }
}

// Started by hand at a terminal, the tracker greets as always and says on
// standard error what it is and how to run it; closing the terminal ends it
// normally.
TEST(RunVOTLoop, OnATerminalItSaysWhatItIsBeforeWaiting)
{
    TempDir dir;
    int terminal = -1, side = -1;
    ASSERT_EQ(::openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(side, 0);
        ::close(side);
        ::close(terminal);  // else the terminal stays open after the test closes it
        ::dup2(::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2(::open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        ::execl(kTracker, kTracker, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(side);
    std::string note;
    for (int i = 0; i < 100 && note.find("\n") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        note = testing_trax::readFile(dir.file("err"));
    }
    ::close(terminal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const char* part : {"a TraX tracker", "standard input and output", "trax-run SEQUENCE -- trax_test_tracker",
                             "trackers.ini", "Ctrl-D"})
        EXPECT_NE(note.find(part), std::string::npos) << part << " in: " << note;
    EXPECT_EQ(testing_trax::readFile(dir.file("out")).rfind("@@TRAX:hello ", 0), 0u);
}
