// The client against scripted trackers: for every recorded session it writes
// exactly the recorded client's bytes, over every channel; trackers that die,
// stall or talk nonsense end in a clear ClientError, never in a crash or hang.
#include "helpers.h"
#include "sessions.h"
#include "trax/Client.h"
#include "trax/base64.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <csignal>

using testing_trax::TempDir;
using trax::Client;
using trax::Image;
using trax::Region;

namespace {

// The scripted peer compares bytes exactly, so the recorded sessions and the images built by
// frame() must use this same folder.
const std::string kSeq = "/data/ball1";
// Corners span x 492 to 539 and y 417 to 463. The three decimals differ from the four the client
// writes, so tests compare against re-encoded text, not this string.
const char* const kGroundTruth = "492.000,463.000,539.000,463.000,539.000,417.000,492.000,417.000";
// The smallest offer the robustness tests need: path images, rectangles and one image channel.
// Several of the refusals and conversions below depend on these limits. It ends in a space and LF,
// which are part of the exact bytes.
const std::string kProbeHello =
    "@@TRAX:hello \"trax.image=path;\" \"trax.region=rectangle;\" \"trax.version=4\" \"trax.channels=color;\" \n";

// A decoding failure is recorded without stopping the test, because a fatal assertion cannot be
// used in a function that returns a value; the caller then goes on with whatever region it got.
Region region(const std::string& text)
{
    Region r;
    std::string error;
    EXPECT_TRUE(Region::decode(text, r, error)) << error;
    return r;
}

// The index is padded to eight digits, so frame(2) names /data/ball1/imgs/00000002.jpg.
Image frame(int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/imgs/%08d.jpg", index);
    return Image::createPath(kSeq + name);
}

// A scripted tracker: the script file lives as long as the peer.
class Peer {
public:
    // Writes the script and returns options that start the peer on it. A second call on the same
    // Peer overwrites the script, so the loops below create a new Peer per run. Declare the Peer
    // before its Client: destruction runs in reverse, and the folder then outlives the client.
    Client::Options options(const std::string& script, Client::Transport transport = Client::Transport::Stdio)
    {
        testing_trax::writeFile(dir.file("script"), script);
        Client::Options o;
        o.command = {TRAX_SCRIPT_PEER, dir.file("script")};
        o.transport = transport;
        // Generous, so that a slow machine does not fail a replay; tests about stalling trackers
        // lower it to 0.5.
        o.timeout = 10;
        return o;
    }

private:
    TempDir dir;
};

// The client's part of sessions A, B and F: the first four ball1 frames.
void runBall1(Client& client, bool withParameter)
{
    trax::Properties parameters;
    if (withParameter)
        parameters.set("threshold", "0.5");
    // The ground truth with four decimals: the tracker in these sessions answers with the region
    // it was given, so one text serves for every frame.
    const std::string polygon = "492.0000,463.0000,539.0000,463.0000,539.0000,417.0000,492.0000,417.0000";
    EXPECT_EQ(client.initialize(frame(1), region(kGroundTruth), parameters).encode(), polygon);
    // Starts at 2 because frame 1 went out with the initialisation.
    for (int i = 2; i <= 4; ++i)
        EXPECT_EQ(client.frame(frame(i)).encode(), polygon);
    // This is also the check of the client's bytes. The peer exits with 3 on a mismatch and 4 on
    // surplus input where its script expects the end, so success means the script ran through.
    const trax::ExitStatus status = client.quit();
    EXPECT_TRUE(status.success()) << status.describe();
}

// The client's part of sessions E: two initialisations on one connection.
void runReinitialisation(Client& client)
{
    trax::Properties first, second;
    first.set("round", "first");
    second.set("round", "second");
    const Image one = Image::createPath("/data/seq/00000001.jpg"), two = Image::createPath("/data/seq/00000002.jpg");
    // The two rounds differ in x, 10.5 against 11.5, so a state left over from the first
    // initialisation would show up in the second.
    EXPECT_EQ(client.initialize(one, Region::createRectangle(10.5f, 20.25f, 30, 40), first).encode(),
              "10.5000,20.2500,30.0000,40.0000");
    EXPECT_EQ(client.frame(two).encode(), "10.5000,20.2500,30.0000,40.0000");
    EXPECT_EQ(client.initialize(one, Region::createRectangle(11.5f, 20.25f, 30, 40), second).encode(),
              "11.5000,20.2500,30.0000,40.0000");
    EXPECT_EQ(client.frame(two).encode(), "11.5000,20.2500,30.0000,40.0000");
    const trax::ExitStatus status = client.quit("done testing");
    EXPECT_TRUE(status.success()) << status.describe();
}

// Returns the text of a ClientError. Other exception types pass through and fail the test, and a
// run without an error yields a text that none of the expected fragments match, so a missing error
// is reported as well.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const trax::ClientError& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace

TEST(ClientReplay, SessionA_Version4OverStandardStreams)
{
    Peer peer;
    Client client(peer.options(testing_trax::scriptFor(sessions::sessionA(kSeq))));
    // The constructor has already read the hello, so version and metadata can be checked before
    // anything is sent.
    EXPECT_EQ(client.version(), 4);
    EXPECT_TRUE(client.metadata().multiobject);
    EXPECT_EQ(client.metadata().name, "Static");
    EXPECT_EQ(client.imageFormat(), trax::TRAX_IMAGE_PATH);
    runBall1(client, true);
}

TEST(ClientReplay, SessionB_Version3)
{
    Peer peer;
    Client client(peer.options(testing_trax::scriptFor(sessions::sessionB(kSeq))));
    EXPECT_EQ(client.version(), 3);
    runBall1(client, true);
}

// The peer takes its channel from the environment the client gives it, so the same kind of script
// runs over TCP with just the transport changed.
TEST(ClientReplay, SessionF_Version4OverTcp)
{
    Peer peer;
    Client client(peer.options(testing_trax::scriptFor(sessions::sessionF(kSeq)), Client::Transport::Socket));
    runBall1(client, false);
}

TEST(ClientReplay, SessionC_ConvertsThePolygonAndNoticesAnExtraState)
{
    Peer peer;
    Client client(peer.options(testing_trax::scriptFor(sessions::sessionC(kSeq))));
    trax::Properties parameters;
    parameters.set("vmin", 20);
    // The tracker takes rectangles only, so the polygon is sent as its bounding box: x 492, y 417,
    // width 539 - 492 = 47, height 463 - 417 = 46. The answer comes back in that form.
    EXPECT_EQ(client.initialize(frame(1), region(kGroundTruth), parameters).encode(),
              "492.0000,417.0000,47.0000,46.0000");
    // The recorded client took the second state for frame 2's answer; this one refuses.
    const std::string error = errorOf([&] { client.frame(frame(2)); });
    EXPECT_NE(error.find("tracker sent an unrequested state message"), std::string::npos) << error;
    // After an unrequested state, answers can no longer be matched to frames, so the session has
    // to be over and not merely the call.
    EXPECT_FALSE(client.connected());
}

TEST(ClientReplay, SessionD_BufferImages)
{
    // The JPEG is made at run time and the same bytes go into both the script and the client, so
    // the comparison does not depend on what a given encoder version produces.
    const cv::Mat picture(240, 320, CV_8UC3, cv::Scalar(40, 90, 160));
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", picture, jpeg);
    std::string encoded;
    trax::appendBase64(encoded, jpeg.data(), jpeg.size());
    Peer peer;
    Client::Options options = peer.options(testing_trax::scriptFor(sessions::sessionD(encoded)));
    options.imageFormat = trax::TRAX_IMAGE_BUFFER;
    Client client(options);
    // Fatal, since the remaining steps send buffers and would fail for an unrelated reason with
    // another format.
    ASSERT_EQ(client.imageFormat(), trax::TRAX_IMAGE_BUFFER);
    const Image image = Image::createBuffer(jpeg);
    const Region box = Region::createRectangle(130, 80, 70, 110);
    EXPECT_EQ(client.initialize(image, box), box);
    // Twenty frames after the initialisation, the same buffer each time, as in the recording.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(client.frame(image), box);
    EXPECT_TRUE(client.quit().success());
}

TEST(ClientReplay, SessionE_ReinitialisesOnOneConnectionInBothShapes)
{
    // Four runs: protocol versions 4 and 3, each over standard streams and over the explicit
    // transport. The script is the same for both transports, as the bytes do not depend on the
    // channel.
    for (const auto& session : {sessions::sessionE4(), sessions::sessionE3()}) {
        for (const Client::Transport transport : {Client::Transport::Stdio, Client::Transport::Explicit}) {
            Peer peer;
            Client client(peer.options(testing_trax::scriptFor(session), transport));
            runReinitialisation(client);
        }
    }
}

TEST(ClientReplay, KeepsItsOwnChannelVariablesFromTheTracker)
{
    // As when the client itself runs under a TraX client.
    setenv("TRAX_SOCKET", "1", 1);
    setenv("TRAX_IN", "99", 1);
    Peer peer;
    Client client(peer.options(testing_trax::scriptFor(sessions::sessionE4())));
    // The tracker was started in the constructor, so the variables have done their work. They
    // belong to the whole process and would otherwise reach the tests that follow.
    unsetenv("TRAX_SOCKET");
    unsetenv("TRAX_IN");
    runReinitialisation(client);
}

TEST(ClientReplay, Version1HelloWithoutVersion)
{
    sessions::Session session = sessions::sessionV1(kSeq);
    // The recording is extended by an answer to frame 2 and a quit. The quit has to come last:
    // scriptFor drops tracker lines after the client's last line, so without it this state would
    // never be sent. Its x of 11 tells it apart from the first answer's 10.
    session.lines.push_back({'S', "@@TRAX:state \"11,20,30,40\" \n"});
    session.lines.push_back({'C', "@@TRAX:quit \"trax.reason=\" \n"});
    Peer peer;
    Client client(peer.options(testing_trax::scriptFor(session)));
    EXPECT_EQ(client.version(), 1);
    EXPECT_EQ(client.initialize(frame(1), region(kGroundTruth)).encode(), "10.0000,20.0000,30.0000,40.0000");
    EXPECT_EQ(client.frame(frame(2)).encode(), "11.0000,20.0000,30.0000,40.0000");
    EXPECT_TRUE(client.quit().success());
}

TEST(ClientRobustness, BadAnswersEndTheSessionWithAClearError)
{
    // The client sends the initialisation and the first frame before it waits for a state, so the
    // peer expects both messages as one run of bytes before it answers.
    const std::string init = "@@TRAX:initialize \"1.0000,2.0000,3.0000,4.0000\" \n@@TRAX:frame \"file:///f.jpg\" \n";
    // Cases fall into three groups: well-formed messages that are wrong here, lines that break the
    // syntax, and trackers that exit, die by a signal or stall. The expected texts are fragments,
    // so details such as a signal's name may vary.
    const struct {
        std::string answer;  // script records after the initialisation was received
        const char* error;
    } cases[] = {
        {testing_trax::sendRecord("@@TRAX:state \"1,2\" \n"), "tracker sent an invalid state: region of 2 numbers"},
        {testing_trax::sendRecord("@@TRAX:state \"1,2,3,4x\" \n"), "tracker sent an invalid state"},
        {testing_trax::sendRecord("@@TRAX:state \n"), "tracker sent 0 regions in its state"},
        {testing_trax::sendRecord("@@TRAX:state \"\" \n"), "tracker sent a state without a region"},
        {testing_trax::sendRecord("@@TRAX:state \"1,2,3,4\" \"5,6,7,8\" \n"), "tracker sent 2 regions"},
        {testing_trax::sendRecord("@@TRAX:foo \n"), "tracker sent a malformed message: unknown message \"foo\""},
        {testing_trax::sendRecord("@@TRAX:state \"1,2,3,4\\\n"), "backslash at the end of a line"},
        {testing_trax::sendRecord("@@TRAX:state \"1,2,3,4\" \"a\"b\n"), "after a closing quote"},
        {testing_trax::sendRecord("@@TRAX:hello \n"), "tracker sent hello instead of a state"},
        {testing_trax::sendRecord("@@TRAX:quit \"trax.reason=out of memory\" \n"), "tracker quit: out of memory"},
        {testing_trax::sendRecord("@@TRAX:quit \n"), "tracker quit: no reason given"},
        {testing_trax::sendRecord("@@TRAX:state \"1,2,3,4") + "X0\n",
         "malformed message: the stream ended in the middle of a message"},
        {"X3\n", "tracker closed the connection (tracker process: exit code 3)"},
        {"K6\n", "tracker closed the connection (tracker process: killed by signal 6"},
        {"W5000\n", "tracker gave no state within 0.5 s (tracker process: killed by signal 15"},
    };
    for (const auto& c : cases) {
        Peer peer;
        Client::Options options =
            peer.options(testing_trax::sendRecord(kProbeHello) + testing_trax::expectRecord(init) + c.answer);
        // Half a second is far below the 5000 ms sleep of the stalling case, which therefore ends
        // by timeout, and the value appears in the expected message.
        options.timeout = 0.5;
        Client client(options);
        const std::string error =
            errorOf([&] { client.initialize(Image::createPath("/f.jpg"), Region::createRectangle(1, 2, 3, 4)); });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.answer << " gave: " << error;
        EXPECT_FALSE(client.connected());
        // Once the session has failed, further calls report a ClientError, unlike the
        // std::invalid_argument that a live session gives for a frame before initialize.
        EXPECT_THROW(client.frame(frame(2)), trax::ClientError);
    }
}

TEST(ClientRobustness, ReportsHowTheTrackerEnded)
{
    Peer peer;
    Client client(peer.options(testing_trax::sendRecord(kProbeHello) + "X3\n"));
    // Just the exception type is checked. The peer exits without reading, so whether the client
    // first notices while writing or while reading depends on timing.
    EXPECT_THROW(client.initialize(Image::createPath("/f.jpg"), Region::createRectangle(1, 2, 3, 4)),
                 trax::ClientError);
    EXPECT_TRUE(client.exitStatus().ended);
    EXPECT_TRUE(client.exitStatus().exited);
    EXPECT_EQ(client.exitStatus().code, 3);
}

TEST(ClientRobustness, AcceptsWhatReferenceTrackersMaySend)
{
    const std::string init = "@@TRAX:initialize \"1.0000,2.0000,3.0000,4.0000\" \n@@TRAX:frame \"file:///f.jpg\" \n";
    // Pairs of tracker output and the region the client must return. They cover NaN coordinates,
    // an unquoted status line ending in CRLF, and a print and an empty line before the state. The
    // mask and the three-point polygon come back in their own form although the hello asks for
    // rectangles.
    const struct {
        const char* answer;
        const char* state;
    } cases[] = {
        {"@@TRAX:state \"nan,nan,nan,nan\" \n", "0"},
        {"@@TRAX:status 10,20,30,40\r\n", "10.0000,20.0000,30.0000,40.0000"},
        {"printed by the tracker\n\n@@TRAX:state \"mask:1,2,2,2,1,3\" \"confidence=0.75\" \n", "mask:1,2,2,2,1,3"},
        {"@@TRAX:state \"0,0,1,0,1,1\" \n", "0.0000,0.0000,1.0000,0.0000,1.0000,1.0000"},
    };
    for (const auto& c : cases) {
        Peer peer;
        // The final E makes the peer wait for the end of input after the quit, so the client must
        // close the connection and write nothing more, or the exit status is not a success.
        Client client(peer.options(testing_trax::sendRecord(kProbeHello) + testing_trax::expectRecord(init) +
                                   testing_trax::sendRecord(c.answer) +
                                   testing_trax::expectRecord("@@TRAX:quit \"trax.reason=\" \n") + "E\n"));
        EXPECT_EQ(client.initialize(Image::createPath("/f.jpg"), Region::createRectangle(1, 2, 3, 4)).encode(), c.state)
            << c.answer;
        EXPECT_TRUE(client.quit().success());
    }
}

TEST(ClientRobustness, TrackersThatCannotStartOrGreet)
{
    // These failures arise in the constructor, so no Client ever exists; errorOf therefore wraps
    // the construction itself.
    const struct {
        std::string script;
        const char* error;
    } cases[] = {
        {"X0\n", "tracker closed the connection before its hello (tracker process: exit code 0)"},
        {testing_trax::sendRecord("@@TRAX:state \"1\" \n"), "tracker sent state before its hello"},
        {testing_trax::sendRecord("@@TRAX:hello \"trax.version=5\" \n"), "tracker speaks protocol version 5"},
        {testing_trax::sendRecord("@@TRAX:hello \"x\" \n"), "unusable hello: hello carries positional arguments"},
        {testing_trax::sendRecord("@@TRAX:hello \"trax.region=rect;\" \n"), "unusable hello: hello lists no known"},
        {testing_trax::sendRecord("@@TRAX:hel\"lo\n"), "malformed message instead of its hello"},
        {"W5000\n", "tracker sent no hello within 0.5 s"},
    };
    for (const auto& c : cases) {
        Peer peer;
        Client::Options options = peer.options(c.script);
        options.timeout = 0.5;
        EXPECT_NE(errorOf([&] { Client client(options); }).find(c.error), std::string::npos) << c.script;
    }
    Client::Options missing;
    missing.command = {"/nonexistent/tracker"};
    EXPECT_NE(errorOf([&] { Client client(missing); }).find("cannot start /nonexistent/tracker: No such file"),
              std::string::npos);
    Peer peer;
    // The script is not used here, as the command is replaced by programs that never connect. One
    // outlives the timeout and the other ends at once, which must give two different errors.
    Client::Options socketTimeout = peer.options("", Client::Transport::Socket);
    socketTimeout.command = {"sleep", "5"};
    socketTimeout.timeout = 0.5;
    EXPECT_NE(errorOf([&] { Client client(socketTimeout); }).find("did not connect to port"), std::string::npos);
    socketTimeout.command = {"true"};
    EXPECT_NE(errorOf([&] { Client client(socketTimeout); }).find("tracker ended before connecting"),
              std::string::npos);
}

// A late hello is noticed once, and the session then starts as any other.
TEST(ClientRobustness, TellsOfALateHelloAndStillTakesIt)
{
    for (const bool late : {false, true}) {
        Peer peer;
        // The late script sleeps 400 ms, past the 0.1 s notice but well within the 10 s timeout.
        // The delay spans several notice periods, yet the callback must run once.
        Client::Options options =
            peer.options(std::string(late ? "W400\n" : "") + testing_trax::sendRecord(kProbeHello) +
                         testing_trax::expectRecord("@@TRAX:quit \"trax.reason=\" \n") + "E\n");
        int told = 0;
        options.slowHello = [&] { ++told; };
        options.helloNotice = 0.1;
        Client client(options);
        EXPECT_EQ(told, late ? 1 : 0) << (late ? "late" : "prompt");
        EXPECT_TRUE(client.quit().success());
    }
}

TEST(ClientRobustness, RefusesCallerMistakesWithoutEndingTheSession)
{
    Peer peer;
    // Apart from its hello, the script allows nothing but the quit. If a refused call wrote even
    // one byte, the peer would exit with 3 and the last check would fail.
    const std::string script = testing_trax::sendRecord(kProbeHello) +
                               testing_trax::expectRecord("@@TRAX:quit \"trax.reason=\" \n") + "E\n";
    Client client(peer.options(script));
    EXPECT_THROW(client.frame(frame(1)), std::invalid_argument);  // before initialize
    // The tracker offered path images only, so a URL image is refused.
    EXPECT_THROW(client.initialize(Image::createUrl("http://x/y.jpg"), Region::createRectangle(1, 2, 3, 4)),
                 std::invalid_argument);
    // Two images do not fit the single color channel of the hello.
    EXPECT_THROW(client.initialize(std::vector<Image>{frame(1), frame(1)}, Region::createRectangle(1, 2, 3, 4)),
                 std::invalid_argument);
    // A special region has no area to start tracking from.
    EXPECT_THROW(client.initialize(frame(1), Region::createSpecial(0)), std::invalid_argument);
    EXPECT_TRUE(client.connected());
    EXPECT_TRUE(client.quit().success());
}

TEST(ClientRobustness, TracesTheTraffic)
{
    Peer peer;
    // Declared before the client, so it outlives the logging callback that refers to it.
    std::vector<std::string> trace;
    Client::Options options = peer.options(testing_trax::sendRecord("stray line\n" + kProbeHello) +
                                           testing_trax::expectRecord("@@TRAX:quit \"trax.reason=bye\" \n"));
    options.logging = trax::Logging([&](const std::string& line) { trace.push_back(line); });
    Client client(options);
    client.quit("bye");
    // Prefixes mark the origin: three spaces for a tracker's own print, "<- " for received and "->
    // " for sent messages. The LF is cut off but the space before it stays. The print and the
    // hello arrive in one write and are still traced as two lines.
    EXPECT_EQ(trace, (std::vector<std::string>{"   stray line", "<- " + kProbeHello.substr(0, kProbeHello.size() - 1),
                                               "-> @@TRAX:quit \"trax.reason=bye\" "}));
}
