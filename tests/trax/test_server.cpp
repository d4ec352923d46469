// The server against the recorded client streams, byte for byte, and against
// every kind of bad input: each ends the connection with a quit carrying the
// reason, a line on standard error and a result that ends the loop.
#include "helpers.h"
#include "sessions.h"
#include "trax/Server.h"
#include "trax/base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using testing_trax::TempDir;

namespace {

// One result of wait with all that it filled in. A quit also has properties, such as the client's
// trax.reason.
struct Request {
    int result;
    trax::Image image;
    trax::Region region;
    trax::Properties properties;
};

struct Served {
    std::vector<Request> requests;  // every result of wait, the last one included
    std::string output;             // what the server wrote
};

// Answers a request; the default repeats the last initialisation region.
using Answer = std::function<trax::Region(const Request&, int index)>;

// Runs one whole connection without a client process: the client's bytes lie complete in a file,
// and the end of that file stands for a client that closed the connection. The server cannot block
// waiting for input, but neither can the input react to the answers.
Served serve(const trax::Metadata& metadata, const std::string& clientBytes, Answer answer = nullptr,
             bool useEnvironment = false)
{
    TempDir dir;
    testing_trax::writeFile(dir.file("in"), clientBytes);
    const int in = open(dir.file("in").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Served served;
    {
        // The inner block destroys the server before the output file is read, so that everything
        // it writes, up to its end, is in the result.
        std::unique_ptr<trax::Server> server;
        if (useEnvironment) {
            // The server has to pick up the descriptor numbers while it is constructed, because
            // the variables are removed straight after. Left in place, they would also reach later
            // tests in this process.
            setenv("TRAX_IN", std::to_string(in).c_str(), 1);
            setenv("TRAX_OUT", std::to_string(out).c_str(), 1);
            server = std::make_unique<trax::Server>(metadata, trax::trax_no_log);
            unsetenv("TRAX_IN");
            unsetenv("TRAX_OUT");
        } else {
            server = std::make_unique<trax::Server>(metadata, trax::trax_no_log, in, out);
        }
        trax::Region initial;
        // index counts every request, initialisations included, so an Answer sees 0 for the first
        // initialisation and 1 for the frame after it. Any result other than initialise or frame
        // ends the loop, after it has been recorded.
        for (int index = 0;; ++index) {
            Request request;
            request.result = server->wait(request.image, request.region, request.properties);
            served.requests.push_back(request);
            if (request.result == trax::TRAX_INITIALIZE)
                initial = request.region;
            else if (request.result != trax::TRAX_FRAME)
                break;
            // initial changes with each initialisation, so after a second one the default answer
            // follows the new region.
            server->reply(answer ? answer(request, index) : initial);
        }
        // Once ended, the server stays ended.
        Request again;
        // A further wait must repeat the final result, be it quit or error, instead of reading on.
        EXPECT_EQ(server->wait(again.image, again.region, again.properties), served.requests.back().result);
    }
    served.output = testing_trax::readFile(dir.file("out"));
    return served;
}

std::vector<int> results(const Served& served)
{
    std::vector<int> kinds;
    for (const Request& r : served.requests)
        kinds.push_back(r.result);
    return kinds;
}

// These formats are spelled out in kHello, so a change here needs the same change there. The
// version and channels in that text come from the defaults of Metadata.
trax::Metadata runVotMetadata()
{
    return trax::Metadata(trax::TRAX_REGION_RECTANGLE,
                          trax::TRAX_IMAGE_PATH | trax::TRAX_IMAGE_MEMORY | trax::TRAX_IMAGE_BUFFER);
}

const std::string kHello =
    "@@TRAX:hello \"trax.image=path;memory;buffer;\" \"trax.region=rectangle;\" \"trax.version=4\" "
    "\"trax.channels=color;\" \n";
// In version 4 these two messages form a single TRAX_INITIALIZE request, with the region from the
// first and the image from the second. Input that begins with kInit therefore has one answered
// request before anything else happens.
const std::string kInit = "@@TRAX:initialize \"10,20,30,40\" \n@@TRAX:frame \"file:///f1.jpg\" \n";

}  // namespace

TEST(ServerReplay, SessionB_Version3WritesTheRecordedBytes)
{
    trax::Metadata m(trax::TRAX_REGION_ANY, trax::TRAX_IMAGE_ANY, "Static", "Static demo tracker", "Demo");
    // Set before the server exists, since the version decides both the hello and how an
    // initialisation is read.
    m.version = 3;
    const sessions::Session session = sessions::sessionB("/data/ball1");
    const Served served = serve(m, session.stream('C'));
    EXPECT_EQ(served.output, session.stream('S'));
    EXPECT_EQ(results(served), (std::vector<int>{trax::TRAX_INITIALIZE, trax::TRAX_FRAME, trax::TRAX_FRAME,
                                                 trax::TRAX_FRAME, trax::TRAX_QUIT}));
    EXPECT_EQ(served.requests[0].image.path(), "/data/ball1/imgs/00000001.jpg");
    EXPECT_EQ(served.requests[0].properties.get("threshold", 0.0), 0.5);
    // The initialisation takes the first image, so the request at index 3 has the fourth.
    EXPECT_EQ(served.requests[3].image.path(), "/data/ball1/imgs/00000004.jpg");
}

TEST(ServerReplay, SessionA_Version4InitialisesOnTheFollowingFrame)
{
    const sessions::Session session = sessions::sessionA("/data/ball1");
    trax::Metadata m(trax::TRAX_REGION_ANY, trax::TRAX_IMAGE_ANY, "Static", "Static demo tracker", "Demo");
    const Served served = serve(m, session.stream('C'));
    // The recorded sample also announced multiobject; everything after the hello is identical.
    const std::string expected = session.stream('S');
    // Everything up to and including the first newline is the hello. It is checked against our own
    // formatting, and only the rest against the recording.
    const std::string hello = expected.substr(0, expected.find('\n') + 1);
    EXPECT_EQ(served.output.substr(0, served.output.find('\n') + 1),
              trax::formatMessage(trax::TRAX_HELLO, {}, m.helloProperties()));
    EXPECT_EQ(served.output.substr(served.output.find('\n') + 1), expected.substr(hello.size()));
    // ASSERT, because the lines below index up to requests[4] and would read past the end of a
    // shorter list.
    ASSERT_EQ(results(served), (std::vector<int>{trax::TRAX_INITIALIZE, trax::TRAX_FRAME, trax::TRAX_FRAME,
                                                 trax::TRAX_FRAME, trax::TRAX_QUIT}));
    // The initialisation carries the frame's image and the parameter sent with it.
    EXPECT_EQ(served.requests[0].image.path(), "/data/ball1/imgs/00000001.jpg");
    EXPECT_EQ(served.requests[0].region.type(), trax::TRAX_REGION_POLYGON);
    EXPECT_EQ(served.requests[0].properties.get("threshold", ""), "0.5");
    EXPECT_EQ(served.requests[1].image.path(), "/data/ball1/imgs/00000002.jpg");
    EXPECT_TRUE(served.requests[4].properties.contains("trax.reason"));
}

TEST(ServerReplay, SessionC_OneStatePerRequest)
{
    // The recorded sample answered its first frame twice; ours answers each request once.
    const sessions::Session session = sessions::sessionC("/data/ball1");
    trax::Metadata m(trax::TRAX_REGION_RECTANGLE,
                     trax::TRAX_IMAGE_PATH | trax::TRAX_IMAGE_MEMORY | trax::TRAX_IMAGE_BUFFER, "camshift-sample");
    const std::vector<trax::Region> states{
        trax::Region::createRectangle(492, 417, 47, 46), trax::Region::createRectangle(490, 390, 56, 70),
        trax::Region::createRectangle(493, 385, 54, 66), trax::Region::createRectangle(483, 381, 71, 61)};
    // The lambda indexes states by request, so the stream may hold four requests at most, the
    // initialisation included. The final quit is not passed to it.
    const Served served = serve(m, session.stream('C'), [&](const Request&, int index) { return states[index]; });
    std::string expected = session.stream('S');
    const std::string extra = "@@TRAX:state \"495.0000,418.0000,44.0000,53.0000\" \n";
    // If the recording no longer held this line, find would return npos and erase would throw
    // std::out_of_range, so a changed sample cannot pass unnoticed.
    expected.erase(expected.find(extra), extra.size());
    EXPECT_EQ(served.output, expected);
    EXPECT_EQ(served.requests[0].properties.get("vmin", 0), 20);
}

TEST(ServerReplay, RefusesASecondReplyAndAMissingOne)
{
    // Drives the server by hand, because serve() replies exactly once to each request and cannot
    // produce either mistake.
    TempDir dir;
    testing_trax::writeFile(dir.file("in"), kInit + "@@TRAX:frame \"file:///f2.jpg\" \n@@TRAX:frame \"file:///f3.jpg\" \n");
    const int in = open(dir.file("in").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    testing_trax::StderrCapture errors;
    {
        trax::Server server(runVotMetadata(), trax::trax_no_log, in, out);
        trax::Image image;
        trax::Region region;
        trax::Properties properties;
        // A refused reply does not end the connection: the wait after it still delivers the
        // initialisation.
        EXPECT_EQ(server.reply(region), trax::TRAX_ERROR);  // nothing asked yet
        ASSERT_EQ(server.wait(image, region, properties), trax::TRAX_INITIALIZE);
        EXPECT_EQ(server.reply(region), trax::TRAX_OK);
        EXPECT_EQ(server.reply(region), trax::TRAX_ERROR);  // a second state for one request
        ASSERT_EQ(server.wait(image, region, properties), trax::TRAX_FRAME);
        // No answer to this frame: the next wait ends the connection.
        EXPECT_EQ(server.wait(image, region, properties), trax::TRAX_ERROR);
    }
    // Exactly one state was sent. The refused replies left no bytes in the stream, only a line on
    // standard error, and the frame f3.jpg was not delivered.
    EXPECT_EQ(testing_trax::readFile(dir.file("out")),
              kHello + "@@TRAX:state \"10.0000,20.0000,30.0000,40.0000\" \n"
                       "@@TRAX:quit \"trax.reason=the tracker gave no answer to the last request\" \n");
    const std::string text = errors.text();
    EXPECT_NE(text.find("trax: reply without a request: not sent\n"), std::string::npos) << text;
}

TEST(ServerReplay, SessionE_ReinitialisesOnOneConnection)
{
    // The two versions have different recordings but must give the tracker the same five results,
    // so one set of checks serves both.
    for (const int version : {4, 3}) {
        const sessions::Session session = version == 4 ? sessions::sessionE4() : sessions::sessionE3();
        trax::Metadata m(trax::TRAX_REGION_RECTANGLE, trax::TRAX_IMAGE_PATH);
        m.version = version;
        const Served served = serve(m, session.stream('C'));
        EXPECT_EQ(served.output, session.stream('S')) << version;
        ASSERT_EQ(results(served), (std::vector<int>{trax::TRAX_INITIALIZE, trax::TRAX_FRAME, trax::TRAX_INITIALIZE,
                                                     trax::TRAX_FRAME, trax::TRAX_QUIT}));
        EXPECT_EQ(served.requests[0].properties.get("round", ""), "first");
        EXPECT_EQ(served.requests[2].properties.get("round", ""), "second");
        // 11.5 has an exact float value, so plain equality is right here.
        EXPECT_EQ(served.requests[2].region.rectangle().x, 11.5f);
        EXPECT_EQ(served.requests[2].image.path(), "/data/seq/00000001.jpg");
        EXPECT_EQ(served.requests[4].properties.get("trax.reason", ""), "done testing");
    }
}

TEST(ServerReplay, SessionD_BufferImagesAndDescriptorsFromTheEnvironment)
{
    // Just the first bytes resemble a JPEG file. The server hands buffer images on without
    // decoding them, so any bytes would do. Nine bytes make twelve base64 characters without
    // padding.
    std::vector<uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5};
    std::string encoded;
    trax::appendBase64(encoded, jpeg.data(), jpeg.size());
    const sessions::Session session = sessions::sessionD(encoded);
    trax::Metadata m(trax::TRAX_REGION_ANY, trax::TRAX_IMAGE_ANY, "Static", "Static demo tracker", "Demo");
    m.version = 3;
    const Served served = serve(m, session.stream('C'), nullptr, true);
    EXPECT_EQ(served.output, session.stream('S'));
    // The request at index 20 is the last one checked for an image; the entry after it is the
    // result that ended the loop.
    ASSERT_EQ(served.requests.size(), 22u);
    EXPECT_EQ(served.requests[0].image.type(), trax::TRAX_IMAGE_BUFFER);
    EXPECT_EQ(served.requests[20].image.data(), jpeg);
}

TEST(ServerReplay, EndOfInputCountsAsQuit)
{
    // The second case ends while the initialisation still waits for its frame. The last one has
    // text without the message prefix, which is ignored; a real message cut off in the middle is
    // an error instead, as the next test shows.
    const std::string cases[] = {
        "",
        "@@TRAX:initialize \"10,20,30,40\" \n",  // the reference v4 server spins here
        kInit,
        kInit + "stray text without newline",
    };
    for (const std::string& input : cases) {
        testing_trax::StderrCapture errors;
        const Served served = serve(runVotMetadata(), input);
        EXPECT_EQ(served.requests.back().result, trax::TRAX_QUIT) << input;
        // The client is gone, so the server sends no quit of its own and reports nothing.
        EXPECT_EQ(served.output.find("@@TRAX:quit"), std::string::npos) << input;
        EXPECT_EQ(errors.text(), "") << input;
    }
}

TEST(ServerReplay, BadInputEndsTheConnectionWithAReason)
{
    const std::string frame2 = "@@TRAX:frame \"file:///f2.jpg\" \n";
    // served tells where the error struck: 0 if the initialisation itself failed, which includes a
    // bad frame right after it, and 1 if kInit was answered first. An initialize without arguments
    // drops the current object and only the next frame is refused, while one with an empty region
    // is an error at once. The 100000x100000 rgb image needs 3 * 10^10 bytes, more than 32 bits
    // hold, so the size check must not wrap around.
    const struct {
        std::string input;
        std::string reason;
        int served;  // requests answered before the error
    } cases[] = {
        {"@@TRAX:foo \"bar\" \n", "protocol error: unknown message \"foo\"", 0},
        {kInit + "@@TRAX:frame \"file:///x", "protocol error: the stream ended in the middle of a message", 1},
        {"@@TRAX:initialize \"10,20,30,40\\\n" + frame2, "protocol error: backslash at the end of a line", 0},
        {"@@TRAX:initialize \"10,20,30,40\"x \n", "protocol error: unexpected byte \"x\" after a closing quote", 0},
        {"@@TRAX:initialize \"1,2\" \n", "initialize: region of 2 numbers \"1,2\" (expected 1, 4, or an even number of at least 6)", 0},
        {"@@TRAX:initialize \"nan,nan,nan,nan\" \n", "initialize: region \"nan,nan,nan,nan\" gives no position", 0},
        {"@@TRAX:initialize \"1e30,0,10,10\" \n", "initialize: region number \"1e30\" is out of range", 0},
        {"@@TRAX:initialize \"10,20,0,40\" \n", "initialize: region \"10,20,0,40\" has an empty bounding box", 0},
        {"@@TRAX:initialize \"\" \n", "initialize without a region", 0},
        {"@@TRAX:initialize \"1,2,3,4\" \"5,6,7,8\" \n", "initialize: expected one region, got 2 arguments", 0},
        {"@@TRAX:initialize \"1,2,3,4\" \n@@TRAX:initialize \"5,6,7,8\" \n",
         "initialize: a second object before the frame of the first; this tracker follows one object", 0},
        {frame2, "frame without an object to track: initialize first", 0},
        {kInit + "@@TRAX:initialize \n" + frame2, "frame without an object to track: initialize first", 1},
        {kInit + "@@TRAX:frame \"file:///a.jpg\" \"file:///b.jpg\" \n", "frame: expected 1 image(s), got 2 arguments", 1},
        {kInit + "@@TRAX:frame \n", "frame: expected 1 image(s), got 0 arguments", 1},
        {kInit + "@@TRAX:frame \"image:3;2;gray8;AQIDBA==\" \n",
         "frame: image 1: memory image: payload holds 4 bytes, header says 3x2 gray8 (6 bytes)", 1},
        {kInit + "@@TRAX:frame \"image:100000;100000;rgb;AAAA\" \n",
         "frame: image 1: memory image: payload holds 3 bytes, header says 100000x100000 rgb (30000000000 bytes)", 1},
        {kInit + "@@TRAX:frame \"data:image/jpeg;base64,/9j/\" \n", "frame: image 1: buffer image: payload is not base64", 1},
        {kInit + "@@TRAX:frame \"http://example.invalid/x.jpg\" \n",
         "frame: url images are not accepted (announced: path;memory;buffer;)", 1},
        {"@@TRAX:initialize \"1,2,3,4\" \n@@TRAX:frame \"file://\" \n", "frame: image 1: image path is empty", 0},
        {kInit + "@@TRAX:state \"1,2,3,4\" \n", "protocol error: unexpected state message from the client", 1},
        {"@@TRAX:hello \n", "protocol error: unexpected hello message from the client", 0},
    };
    for (const auto& c : cases) {
        testing_trax::StderrCapture errors;
        const Served served = serve(runVotMetadata(), c.input);
        EXPECT_EQ(served.requests.back().result, trax::TRAX_ERROR) << c.input;
        // One more than the answered requests, because the final error is recorded too.
        EXPECT_EQ(served.requests.size(), static_cast<size_t>(c.served) + 1) << c.input;
        // Hello, the answers so far, then the quit with the reason, nothing else.
        trax::Properties why;
        why.set("trax.reason", c.reason);
        // Built with formatMessage because reasons may contain quotes, which are escaped in the
        // message but not on standard error.
        const std::string quit = trax::formatMessage(trax::TRAX_QUIT, {}, why);
        // Without this check a shorter output would make the unsigned subtraction below wrap
        // around, and substr would throw.
        ASSERT_GE(served.output.size(), quit.size()) << c.input;
        EXPECT_EQ(served.output.substr(served.output.size() - quit.size()), quit) << c.input << "\n" << served.output;
        EXPECT_EQ(served.output.compare(0, kHello.size(), kHello), 0);
        // The whole text is compared, so a second diagnostic for the same error would fail too.
        EXPECT_EQ(errors.text(), "trax: " + c.reason + "\n") << c.input;
    }
}

TEST(ServerReplay, RefusesAnOverlongMessage)
{
    testing_trax::StderrCapture errors;
    // The argument alone is as long as the limit, so the message with its prefix and quotes is
    // sure to exceed it.
    const std::string huge = kInit + "@@TRAX:frame \"" + std::string(trax::TRAX_MAX_MESSAGE_BYTES, 'a') + "\" \n";
    const Served served = serve(runVotMetadata(), huge);
    EXPECT_EQ(served.requests.back().result, trax::TRAX_ERROR);
    EXPECT_NE(errors.text().find("message longer than"), std::string::npos);
}

TEST(ServerReplay, RefusesMetadataItCannotAnnounce)
{
    // A region format of 0 names no kind at all, so there is nothing to put in the hello. The
    // input is valid, which leaves the metadata as the cause of the error.
    trax::Metadata m(0, trax::TRAX_IMAGE_PATH);
    testing_trax::StderrCapture errors;
    const Served served = serve(m, kInit);
    EXPECT_EQ(served.requests.back().result, trax::TRAX_ERROR);
    EXPECT_NE(errors.text().find("cannot serve"), std::string::npos);
}

TEST(ServerReplay, SurvivesAClientThatStoppedReading)
{
    // Writing to a pipe nobody reads would raise SIGPIPE and kill the tracker.
    int toClient[2];
    ASSERT_EQ(pipe(toClient), 0);
    // With the read end closed, the first write to the pipe already fails.
    close(toClient[0]);
    TempDir dir;
    testing_trax::writeFile(dir.file("in"), kInit);
    // Created before the server so that a line written during construction is caught as well.
    testing_trax::StderrCapture errors;
    trax::Server server(runVotMetadata(), trax::trax_no_log, open(dir.file("in").c_str(), O_RDONLY), toClient[1]);
    trax::Image image;
    trax::Region region;
    trax::Properties properties;
    // The input holds a complete request, yet wait reports the failed hello instead of delivering
    // it.
    EXPECT_EQ(server.wait(image, region, properties), trax::TRAX_ERROR);
    // error() returns the bare reason; the "trax: " prefix is added only on standard error.
    EXPECT_EQ(server.error(), "cannot send the hello: the peer closed the connection");
    EXPECT_NE(errors.text().find("trax: cannot send the hello"), std::string::npos);
}
