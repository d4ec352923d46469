/*
 * Runs the tracker's end of a session as a small state machine over one connection. Construction
 * sends the hello; the program then alternates wait, which reads messages until they make up a
 * request, with reply, which sends the state for it. awaitingReply enforces that alternation,
 * while tracking and pending decide whether a frame is acceptable and whether it completes an
 * initialisation. A bad message goes through fail, which tells the client why and ends in finish;
 * from then on wait repeats the stored result and reply refuses.
 */
#include "trax/Server.h"

#include <cmath>

#include "trax/text.h"

#include <bitset>

namespace trax {

namespace {

const char* imageKindName(int type)
{
    switch (type) {
    case TRAX_IMAGE_PATH: return "path";
    case TRAX_IMAGE_URL: return "url";
    case TRAX_IMAGE_MEMORY: return "memory";
    case TRAX_IMAGE_BUFFER: return "buffer";
    default: return "empty";
    }
}

}  // namespace

// A channel that cannot be opened does not throw: fail marks the session finished, so the first
// wait returns TRAX_ERROR and error() holds the reason.
Server::Server(const Metadata& metadata, const Logging& logging) : announced(metadata), logging(logging)
{
    Channel channel;
    std::string error;
    if (!openServerChannel(channel, error)) {
        fail(error);
        return;
    }
    begin(std::move(channel));
}

Server::Server(const Metadata& metadata, const Logging& logging, int input, int output)
    : announced(metadata), logging(logging)
{
    begin(Channel(input, output, false));
}

Server::~Server()
{
    if (!finished && connection.open()) {
        std::string ignored;
        connection.send(formatMessage(TRAX_QUIT), deadlineIn(1), ignored);
    }
}

// The connection is set up before the metadata is checked, so that fail has a channel on which to
// send its quit with the reason.
void Server::begin(Channel channel)
{
    connection = Connection(std::move(channel), logging);
    const Metadata& m = announced;
    if (m.version < 1 || m.version > TRAX_VERSION || !(m.regionFormats & TRAX_REGION_ANY) ||
        !(m.imageFormats & TRAX_IMAGE_ANY) || !(m.channels & TRAX_CHANNEL_ANY)) {
        fail("cannot serve: the metadata needs a version from 1 to " + std::to_string(TRAX_VERSION) +
             " and at least one region format, image format and channel");
        return;
    }
    // Each channel is one bit, so the number of set bits is the number of images per request:
    // colour plus infrared is 1 | 4 = 5, which gives 2. The check above rules out 0.
    imageCount = static_cast<int>(std::bitset<8>(m.channels & TRAX_CHANNEL_ANY).count());
    std::string error;
    if (connection.send(formatMessage(TRAX_HELLO, {}, m.helloProperties()), kNoDeadline, error) !=
        Channel::Done)
        fail("cannot send the hello: " + error);
}

// Returns TRAX_ERROR in every case, so callers can return its result directly. The quit must go
// out before finish closes the connection, and a failure to send it is ignored so that problem
// keeps the first reason.
int Server::fail(const std::string& reason)
{
    problem = reason;
    reportError(reason);
    if (connection.open()) {
        Properties why;
        why.set("trax.reason", reason);
        std::string ignored;
        connection.send(formatMessage(TRAX_QUIT, {}, why), deadlineIn(1), ignored);
    }
    return finish(TRAX_ERROR);
}

int Server::finish(int result)
{
    connection.close();
    finished = true;
    finalResult = result;
    awaitingReply = false;
    return result;
}

// The caller must have checked the argument count, as the indexing here does not. Every image is
// decoded and checked, but just the first is handed out. On false, fail has already ended the
// session.
bool Server::takeImages(const Message& message, size_t first, const char* what, Image& image)
{
    for (int i = 0; i < imageCount; ++i) {
        Image decoded;
        std::string error;
        if (!Image::decode(message.arguments[first + i], decoded, error)) {
            fail(std::string(what) + ": image " + std::to_string(i + 1) + ": " + error);
            return false;
        }
        // Kinds are bits: announced formats 5 (path and memory) accept kind 4 and refuse kind 8.
        // An empty image has kind 0 and matches no set.
        if (!(decoded.type() & announced.imageFormats)) {
            fail(std::string(what) + ": " + imageKindName(decoded.type()) +
                 " images are not accepted (announced: " + imageFormatList(announced.imageFormats) + ")");
            return false;
        }
        if (i == 0)
            image = std::move(decoded);
    }
    return true;
}

bool Server::takeRegion(const std::string& text, Region& region)
{
    std::string error;
    if (!Region::decode(text, region, error)) {
        fail("initialize: " + error);
        return false;
    }
    // Empty text decodes successfully to an empty region, so it needs this test of its own.
    if (region.empty()) {
        fail("initialize without a region");
        return false;
    }
    if (region.type() == TRAX_REGION_SPECIAL) {
        fail("initialize: region " + excerpt(text) + " gives no position");
        return false;
    }
    const Rectangle box = region.bounds();
    if (!(box.width > 0 && box.height > 0)) {
        fail("initialize: region " + excerpt(text) + " has an empty bounding box");
        return false;
    }
    // A tracker starts on whole pixels, its box's numbers each rounded half away
    // from zero (opencv.h's region_to_rect): less than half a pixel is none.
    if (std::lround(box.width) < 1 || std::lround(box.height) < 1) {
        // A width of 0.4 rounds to 0 and is refused here; 0.5 rounds to 1 and passes.
        fail("initialize: region " + excerpt(text) + " is less than a pixel wide or high once rounded to whole "
             "pixels");
        return false;
    }
    return true;
}

// done tells wait whether to return the result or read on. In version 4 a good initialize is only
// stored, with done false, until its frame brings the image; older versions carry images and
// region in one message.
int Server::onInitialize(Message& message, Image& image, Region& region, Properties& properties,
                         bool& done)
{
    done = true;
    const size_t count = message.arguments.size();
    if (announced.version >= 4) {
        if (count == 0) {  // forget the object; a new initialize follows
            pending = false;
            tracking = false;
            done = false;
            return TRAX_OK;
        }
        if (count > 1)
            return fail("initialize: expected one region, got " + std::to_string(count) + " arguments");
        // The frame clears pending, so an initialize later in the session is accepted and replaces
        // the object at the next frame.
        if (pending)
            return fail("initialize: a second object before the frame of the first; this tracker "
                        "follows one object");
        if (!takeRegion(message.arguments[0], pendingRegion))
            return TRAX_ERROR;
        pendingProperties = std::move(message.properties);
        pending = true;
        done = false;
        return TRAX_OK;
    }
    // Images come first and the region last, so two channels need three arguments.
    if (count != static_cast<size_t>(imageCount) + 1)
        return fail("initialize: expected " + std::to_string(imageCount) + " image(s) and a region, got " +
                    std::to_string(count) + " arguments");
    if (!takeImages(message, 0, "initialize", image) || !takeRegion(message.arguments.back(), region))
        return TRAX_ERROR;
    properties = std::move(message.properties);
    tracking = true;
    awaitingReply = true;
    return TRAX_INITIALIZE;
}

int Server::onFrame(Message& message, Image& image, Region& region, Properties& properties)
{
    const bool initialising = announced.version >= 4 && pending;
    if (!initialising && !tracking)
        return fail("frame without an object to track: initialize first");
    const size_t count = message.arguments.size();
    if (count != static_cast<size_t>(imageCount))
        return fail("frame: expected " + std::to_string(imageCount) + " image(s), got " +
                    std::to_string(count) + " arguments");
    if (!takeImages(message, 0, "frame", image))
        return TRAX_ERROR;
    awaitingReply = true;
    if (!initialising) {
        properties = std::move(message.properties);
        return TRAX_FRAME;
    }
    region = std::move(pendingRegion);
    properties = std::move(pendingProperties);
    properties.merge(message.properties);
    // A moved-from value is unspecified, so both are reset explicitly.
    pendingRegion = Region();
    pendingProperties.clear();
    pending = false;
    tracking = true;
    return TRAX_INITIALIZE;
}

int Server::wait(Image& image, Region& region, Properties& properties)
{
    image = Image();
    region = Region();
    properties.clear();
    if (finished)
        return finalResult;
    // Calling wait again without a reply ends the session.
    if (awaitingReply)
        return fail("the tracker gave no answer to the last request");
    while (true) {
        Message message;
        std::string error;
        switch (connection.receive(message, kNoDeadline, error)) {
        case Connection::End:
            return finish(TRAX_QUIT);  // end of input counts as quit
        case Connection::Failed:
        case Connection::TimedOut:
            return fail("protocol error: " + error);
        case Connection::Received:
            break;
        }
        switch (message.type) {
        case TRAX_QUIT:
            properties = std::move(message.properties);
            return finish(TRAX_QUIT);
        case TRAX_INITIALIZE: {
            bool done = false;
            const int result = onInitialize(message, image, region, properties, done);
            if (done)
                return result;
            // Leaves only the switch; the loop then reads the next message.
            break;
        }
        case TRAX_FRAME:
            return onFrame(message, image, region, properties);
        default:
            return fail(std::string("protocol error: unexpected ") + messageName(message.type) +
                        " message from the client");
        }
    }
}

int Server::reply(const Region& region, const Properties& properties)
{
    if (finished)
        return TRAX_ERROR;
    if (!awaitingReply) {
        reportError("reply without a request: not sent");
        return TRAX_ERROR;
    }
    if (region.empty())
        return fail("the tracker answered without a region");
    // Cleared before sending, so a second reply to the same request is refused.
    awaitingReply = false;
    std::string bytes;
    appendMessage(bytes, TRAX_STATE, {region.encode()}, properties);
    std::string error;
    // Unlike fail, this path attempts no quit, as sending has just failed.
    if (connection.send(bytes, kNoDeadline, error) != Channel::Done) {
        problem = "cannot send the state: " + error;
        reportError(problem);
        finish(TRAX_ERROR);
        return TRAX_ERROR;
    }
    return TRAX_OK;
}

}  // namespace trax
