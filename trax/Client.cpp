/*
 * Runs a tracker as a child process, talks to it over pipes or a loopback socket, and turns each
 * initialize or frame into a request answered by one state. The constructor launches the process
 * and returns once a usable hello has arrived; the hello then decides which images, regions and
 * message layout are sent. Once the process is started, protocol and transport errors go through
 * fail(), which ends the session and throws ClientError, while unsuitable images or regions throw
 * std::invalid_argument before a request is sent. The alive flag bars requests after the session
 * has ended, and the destructor quits if the caller has not.
 */
#include "trax/Client.h"

#include <limits>

#include "trax/text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace trax {

namespace {

constexpr int kFirstPort = 9090;   // where the reference clients start looking
constexpr int kPortsTried = 1000;
constexpr double kFailGrace = 0.5;  // seconds a failed tracker gets before SIGTERM
constexpr double kQuitGrace = 2.0;  // seconds a quitting tracker gets before SIGTERM

std::string seconds(double value)
{
    std::ostringstream text;
    text << value << " s";
    return text.str();
}

// Channel::write offers all remaining bytes in one call, which on a blocking pipe could stall past
// the deadline once the buffer is full. Without blocking, it writes a part and returns to poll().
// The flag is set on our end only, so the tracker's end of a pipe keeps its own mode.
void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Both ends are close-on-exec, so a child does not inherit them by accident. There is no
// destructor: whoever creates a Pipe must close each end or hand it on.
struct Pipe {
    int read = -1, write = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) < 0)
            throw ClientError(std::string("cannot create a pipe: ") + std::strerror(errno));
        read = fds[0];
        write = fds[1];
    }
};

}  // namespace

Client::Client(const Options& options) : options(options)
{
    Process::Setup setup;
    setup.command = options.command;
    setup.environment = options.environment;
    setup.directory = options.directory;
    // Our own channel variables (when we are served ourselves) must not leak.
    setup.unset = {"TRAX_SOCKET", "TRAX_IN", "TRAX_OUT"};
    switch (options.transport) {
    case Transport::Stdio: startStdio(setup); break;
    case Transport::Explicit: startExplicit(setup); break;
    case Transport::Socket: startSocket(setup); break;
    }
    Message hello;
    std::string error;
    // Fixed before the notice wait, so both receives share one limit: with timeout 30 and
    // helloNotice 5, slowHello runs after 5 s and the second receive has the remaining 25 s.
    const Deadline limit = deadlineIn(options.timeout);
    Connection::Status received = Connection::TimedOut;
    const bool notice = options.slowHello && options.helloNotice > 0 &&
                        (options.timeout <= 0 || options.helloNotice < options.timeout);
    if (notice) {
        received = connection.receive(hello, deadlineIn(options.helloNotice), error);
        if (received == Connection::TimedOut) options.slowHello();
    }
    if (!notice || received == Connection::TimedOut) received = connection.receive(hello, limit, error);
    // The cases without a break do not run on into the next, because fail() ends by throwing.
    switch (received) {
    case Connection::End:
        fail("tracker closed the connection before its hello");
    case Connection::Failed:
        fail("tracker sent a malformed message instead of its hello: " + error);
    case Connection::TimedOut:
        fail("tracker sent no hello within " + seconds(options.timeout));
    case Connection::Received:
        break;
    }
    if (hello.type != TRAX_HELLO)
        fail(std::string("tracker sent ") + messageName(hello.type) + " before its hello");
    if (!Metadata::fromHello(hello, server, error))
        fail("unusable hello: " + error);
    alive = true;
}

Client::~Client()
{
    if (alive) {
        // An exception leaving a destructor would terminate the program, so it is dropped here.
        try {
            quit();
        } catch (...) {
        }
    }
}

void Client::startStdio(Process::Setup& setup)
{
    const Pipe toTracker, fromTracker;
    setup.input = toTracker.read;
    setup.output = fromTracker.write;
    std::string error;
    // Whether or not the start worked, the parent then drops its copies of the tracker's ends. If
    // it kept fromTracker.write open, reading would never see end of stream when the tracker
    // exits.
    const bool started = process.start(setup, error);
    ::close(toTracker.read);
    ::close(fromTracker.write);
    setNonBlocking(toTracker.write);
    setNonBlocking(fromTracker.read);
    // Built even when the start failed, so that the connection owns the two remaining descriptors
    // and fail() closes them.
    connection = Connection(Channel(fromTracker.read, toTracker.write, false), options.logging);
    if (!started)
        fail(error);
}

// The tracker finds its pipe ends through TRAX_IN and TRAX_OUT instead of on 0 and 1, so its
// standard streams need not carry the protocol.
void Client::startExplicit(Process::Setup& setup)
{
    const Pipe toTracker, fromTracker;
    // pipe2() made these close-on-exec, so they are named here to stay open in the tracker.
    setup.keep = {toTracker.read, fromTracker.write};
    setup.environment.emplace_back("TRAX_IN", std::to_string(toTracker.read));
    setup.environment.emplace_back("TRAX_OUT", std::to_string(fromTracker.write));
    std::string error;
    const bool started = process.start(setup, error);
    ::close(toTracker.read);
    ::close(fromTracker.write);
    setNonBlocking(toTracker.write);
    setNonBlocking(fromTracker.read);
    connection = Connection(Channel(fromTracker.read, toTracker.write, false), options.logging);
    if (!started)
        fail(error);
}

// Listening starts before the process does, so the tracker can connect at any moment after its
// launch. Errors up to then throw directly, as there is no process yet for fail() to stop.
void Client::startSocket(Process::Setup& setup)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        throw ClientError(std::string("socket: ") + std::strerror(errno));
    int port = kFirstPort;
    for (;; ++port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(listener, 1) == 0)
            break;
        // The last port tried is 9090 + 1000 - 1 = 10089.
        if (port == kFirstPort + kPortsTried - 1) {
            ::close(listener);
            throw ClientError("no free port on 127.0.0.1 from " + std::to_string(kFirstPort) + " to " +
                              std::to_string(port));
        }
    }
    setup.environment.emplace_back("TRAX_SOCKET", std::to_string(port));
    std::string error;
    if (!process.start(setup, error)) {
        ::close(listener);
        fail(error);
    }
    const Deadline deadline = deadlineIn(options.timeout);
    int fd = -1;
    while (fd < 0) {
        pollfd p{listener, POLLIN, 0};
        // Waiting in steps of 100 ms lets the loop notice a tracker that has exited or a deadline
        // that has passed, instead of hanging in accept4().
        if (::poll(&p, 1, 100) > 0)
            fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            break;
        if (!process.running()) {
            ::close(listener);
            fail("tracker ended before connecting to port " + std::to_string(port));
        }
        if (Clock::now() >= deadline) {
            ::close(listener);
            fail("tracker did not connect to port " + std::to_string(port) + " within " +
                 seconds(options.timeout));
        }
    }
    ::close(listener);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    setNonBlocking(fd);
    connection = Connection(Channel(fd, fd, true), options.logging);
}

// Does not return. The quit message is sent only if a transport got as far as building the
// connection, and its result is ignored so that the first problem is the one reported. The process
// is stopped before the exception is built, so that its status can go into the text. Clearing
// alive keeps a later quit() from repeating the shutdown.
void Client::fail(const std::string& what)
{
    if (connection.open()) {
        Properties why;
        why.set("trax.reason", what);
        std::string ignored;
        connection.send(formatMessage(TRAX_QUIT, {}, why), deadlineIn(kFailGrace), ignored);
    }
    connection.close();
    alive = false;
    process.stop(kFailGrace);
    throw ClientError(what + " (tracker process: " + process.status().describe() + ")");
}

// The fixed order colour, depth, IR is also the order in which callers must pass images:
// checkImages compares their number and kind, but cannot tell which channel an image belongs to.
std::vector<int> Client::channels() const
{
    std::vector<int> order;
    for (const int channel : {TRAX_CHANNEL_COLOR, TRAX_CHANNEL_DEPTH, TRAX_CHANNEL_IR})
        if (server.channels & channel)
            order.push_back(channel);
    return order;
}

// The caller's preference wins if the tracker accepts it; otherwise the first accepted format in
// the order below is used, and 0 means none matched.
int Client::imageFormat() const
{
    if (options.imageFormat & server.imageFormats)
        return options.imageFormat;
    for (const int format : {TRAX_IMAGE_PATH, TRAX_IMAGE_BUFFER, TRAX_IMAGE_MEMORY, TRAX_IMAGE_URL})
        if (server.imageFormats & format)
            return format;
    return 0;
}

namespace {

// The pointers refer into images, so that vector must outlive their use and must not be resized
// meanwhile.
std::vector<const Image*> pointersTo(const std::vector<Image>& images)
{
    std::vector<const Image*> pointers;
    for (const Image& image : images)
        pointers.push_back(&image);
    return pointers;
}

}  // namespace

std::vector<std::string> Client::encodeImages(const std::vector<const Image*>& images) const
{
    std::vector<std::string> encoded;
    for (const Image* image : images)
        encoded.push_back(image->encode());
    return encoded;
}

// Runs before anything is sent, so a caller's mistake leaves the session usable. A tracker that
// asked for colour and depth needs exactly two images here.
void Client::checkImages(const std::vector<const Image*>& images) const
{
    if (images.size() != channels().size())
        throw std::invalid_argument("trax::Client: the tracker needs " + std::to_string(channels().size()) +
                                    " image(s) per frame (" + channelList(server.channels) + "), got " +
                                    std::to_string(images.size()));
    for (const Image* image : images)
        if (!(image->type() & server.imageFormats))
            throw std::invalid_argument("trax::Client: the tracker accepts images of kind " +
                                        imageFormatList(server.imageFormats) + " only");
}

// Replies are matched to requests by order alone. A message already waiting would be taken for the
// answer to the next request, so it ends the session instead. The deadline of now asks for a check
// without waiting, and TimedOut is the good result.
void Client::expectNothingPending()
{
    Message message;
    std::string error;
    switch (connection.receive(message, Clock::now(), error)) {
    case Connection::TimedOut:
        return;
    case Connection::End:
        fail("tracker closed the connection");
    case Connection::Failed:
        fail("tracker sent a malformed message: " + error);
    case Connection::Received:
        if (message.type == TRAX_QUIT)
            fail("tracker quit: " + message.properties.get("trax.reason", "no reason given"));
        fail(std::string("tracker sent an unrequested ") + messageName(message.type) + " message");
    }
}

// Sending and receiving share one deadline: with a timeout of 10 s, a send that takes 4 s leaves 6
// s for the state.
Region Client::request(const std::string& bytes, Properties* stateProperties)
{
    const Deadline deadline = deadlineIn(options.timeout);
    std::string error;
    switch (connection.send(bytes, deadline, error)) {
    case Channel::Done:
        break;
    case Channel::TimedOut:
        fail("tracker did not read its request within " + seconds(options.timeout));
    default:
        fail("cannot send to the tracker: " + error);
    }
    Message message;
    switch (connection.receive(message, deadline, error)) {
    case Connection::End:
        fail("tracker closed the connection");
    case Connection::Failed:
        fail("tracker sent a malformed message: " + error);
    case Connection::TimedOut:
        fail("tracker gave no state within " + seconds(options.timeout));
    case Connection::Received:
        break;
    }
    if (message.type == TRAX_QUIT)
        fail("tracker quit: " + message.properties.get("trax.reason", "no reason given"));
    if (message.type != TRAX_STATE)
        fail(std::string("tracker sent ") + messageName(message.type) + " instead of a state");
    if (message.arguments.size() != 1)
        fail("tracker sent " + std::to_string(message.arguments.size()) +
             " regions in its state for one object");
    // An answer far off the image is a wrong answer, not a broken message.
    Region state;
    if (!Region::decode(message.arguments[0], state, error, std::numeric_limits<double>::infinity()))
        fail("tracker sent an invalid state: " + error);
    if (state.empty())
        fail("tracker sent a state without a region");
    // Handed over only after the state has passed its checks, so a failed request leaves the
    // caller's properties untouched.
    if (stateProperties)
        *stateProperties = std::move(message.properties);
    return state;
}

Region Client::initialize(const std::vector<Image>& images, const Region& region,
                          const Properties& properties, Properties* stateProperties)
{
    return initializeWith(pointersTo(images), region, properties, stateProperties);
}

Region Client::initializeWith(const std::vector<const Image*>& images, const Region& region,
                              const Properties& properties, Properties* stateProperties)
{
    if (!alive)
        throw ClientError("the tracker is no longer connected");
    checkImages(images);
    const Region sent = region.convert(server.regionFormats);
    if (sent.empty())
        throw std::invalid_argument("trax::Client: this region cannot be given to a tracker that accepts " +
                                    regionFormatList(server.regionFormats));
    expectNothingPending();
    std::vector<std::string> arguments = encodeImages(images);
    std::string bytes;
    // From version 4 the region and the images travel in separate messages, and a repeated
    // initialize is preceded by one without arguments. Older versions get a single message with
    // the images first and the region last. Either way the bytes go out as one request, and one
    // state is awaited.
    if (server.version >= 4) {
        if (initialised)
            appendMessage(bytes, TRAX_INITIALIZE, {}, Properties());
        appendMessage(bytes, TRAX_INITIALIZE, {sent.encode()}, Properties());
        appendMessage(bytes, TRAX_FRAME, arguments, properties);
    } else {
        arguments.push_back(sent.encode());
        appendMessage(bytes, TRAX_INITIALIZE, arguments, properties);
    }
    const Region state = request(bytes, stateProperties);
    // Reached only when a state came back, since request() throws otherwise; frameWith refuses to
    // run before that.
    initialised = true;
    return state;
}

Region Client::frame(const std::vector<Image>& images, const Properties& properties,
                     Properties* stateProperties)
{
    return frameWith(pointersTo(images), properties, stateProperties);
}

Region Client::frameWith(const std::vector<const Image*>& images, const Properties& properties,
                         Properties* stateProperties)
{
    if (!alive)
        throw ClientError("the tracker is no longer connected");
    if (!initialised)
        throw std::invalid_argument("trax::Client: frame before initialize");
    checkImages(images);
    expectNothingPending();
    return request(formatMessage(TRAX_FRAME, encodeImages(images), properties), stateProperties);
}

// Sending, reading on and stopping share the 2 s of kQuitGrace: if the first two use 1.5 s, the
// process gets the remaining 0.5 s. A second call, or one after fail(), just returns the status.
// Send errors are ignored because the tracker may already be gone.
ExitStatus Client::quit(const std::string& reason)
{
    if (alive) {
        Properties why;
        why.set("trax.reason", reason);
        std::string ignored;
        const Deadline deadline = deadlineIn(kQuitGrace);
        connection.send(formatMessage(TRAX_QUIT, {}, why), deadline, ignored);
        // A tracker may answer with its own quit before it exits: read on
        // until it closes its end, so that it never writes into a closed pipe.
        connection.closeOutput();
        Message last;
        while (connection.receive(last, deadline, ignored) == Connection::Received) {
        }
        connection.close();
        alive = false;
        // Negative once the deadline has passed, so it is raised to 0 before it is used as the
        // grace period.
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        process.stop(left > 0 ? left : 0);
    }
    return process.status();
}

}  // namespace trax
