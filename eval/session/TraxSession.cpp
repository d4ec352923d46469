/*
 * Drives one tracker through a trax::Client and turns the client's exceptions into statuses. The
 * client pointer is the state shared by all steps: it is set while a tracker runs and null
 * otherwise. Initialising starts a tracker when needed, tracking requires one, and a failed
 * exchange drops it, so the next initialise begins with a new one. Regions are converted on the
 * way out and on the way back.
 */
#include "eval/session/TraxSession.h"

#include <chrono>

#include "eval/regions/Overlap.h"
#include "trax/opencv.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so the durations hold.
double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const char* imageKind(int format)
{
    switch (format) {
    case trax::TRAX_IMAGE_PATH: return "path";
    case trax::TRAX_IMAGE_MEMORY: return "memory";
    case trax::TRAX_IMAGE_BUFFER: return "buffer";
    case trax::TRAX_IMAGE_URL: return "url";
    default: return "none";
    }
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

// Only the three types with a position pass. The box comes from the bounds in each case, and only
// a polygon also fills the corner list, so a mask goes on as a plain box.
Region answerRegion(const trax::Region& region)
{
    if (region.type() != trax::TRAX_REGION_RECTANGLE && region.type() != trax::TRAX_REGION_POLYGON &&
        region.type() != trax::TRAX_REGION_MASK)
        return noBox();
    const trax::Rectangle b = region.bounds();
    Region answer(cv::Rect2d(b.x, b.y, b.width, b.height));
    // One NaN or infinite value in the box discards the whole answer, polygon included.
    if (!isFinite(answer.box)) return noBox();
    if (region.type() == trax::TRAX_REGION_POLYGON)
        for (const trax::Point& p : region.points()) answer.polygon.emplace_back(p.x, p.y);
    return answer;
}

trax::Region toRegion(const Annotation& annotation)
{
    // Fewer than three corners enclose no area, so such an annotation is sent as its box. Either
    // way the coordinates narrow from double to float.
    if (annotation.polygon.size() >= 3) {
        std::vector<trax::Point> points;
        for (const cv::Point2d& p : annotation.polygon) points.push_back({float(p.x), float(p.y)});
        return trax::Region::createPolygon(points);
    }
    const cv::Rect2d& b = annotation.box;
    return trax::Region::createRectangle(float(b.x), float(b.y), float(b.width), float(b.height));
}

TraxSession::TraxSession(const TraxSessionOptions& options) : options(options) {}

// Ends a tracker that still runs; a virtual call made in a destructor resolves to this class's own
// stop().
TraxSession::~TraxSession() { stop(); }

SessionStatus TraxSession::failure(const std::string& what, double seconds) const
{
    // The client reports failures as text only: a closed or broken channel
    // means the tracker died, an unusable message is its fault, and what
    // remains, once the time-out has passed, is a time-out.
    SessionStatus status{SessionStatus::ProtocolError, what};
    // The texts are tested before the time, so a connection that closes after 29.5 of 30 seconds
    // counts as Died, not Timeout. The time test allows 2 percent of slack: with a limit of 30 it
    // holds from 29.4 seconds. A limit of 0 rules out Timeout, and what matches nothing stays a
    // ProtocolError. The prefixes must keep step with the client's wording.
    if (startsWith(what, "tracker closed the connection") || startsWith(what, "cannot send to the tracker"))
        status.kind = SessionStatus::Died;
    else if (startsWith(what, "tracker sent") || startsWith(what, "tracker quit") ||
             startsWith(what, "unusable hello"))
        status.kind = SessionStatus::ProtocolError;
    else if (options.timeout > 0 && seconds >= options.timeout * 0.98)
        status.kind = SessionStatus::Timeout;
    return status;
}

SessionStatus TraxSession::start()
{
    trax::Client::Options o;
    o.command = options.command;
    o.transport = options.transport;
    o.timeout = options.timeout;
    o.imageFormat = options.imageFormat;
    o.slowHello = options.slowHello;
    const auto begin = Clock::now();
    try {
        client = std::make_unique<trax::Client>(o);
    } catch (const std::exception& e) {
        client.reset();
        SessionStatus status = failure(e.what(), since(begin));
        // A tracker that never got going is reported as StartFailed, whether failure() saw a death
        // or a bad message; only a time-out keeps its own kind.
        if (status.kind != SessionStatus::Timeout) status.kind = SessionStatus::StartFailed;
        return status;
    }
    const trax::Metadata& m = client->metadata();
    // Stored before the checks below, so info() can still tell what a refused tracker offered.
    // stop() leaves these values alone.
    announced.version = m.version;
    announced.name = m.name;
    announced.regions = trax::regionFormatList(m.regionFormats);
    announced.images = trax::imageFormatList(m.imageFormats);
    const int format = client->imageFormat();
    announced.imageSent = imageKind(format);
    // An imageFormat of 0 asks for no particular kind and skips this test. A tracker that is
    // refused is stopped first, which leaves no client behind for track() to use.
    if (options.imageFormat != 0 && format != options.imageFormat) {
        stop();
        return {SessionStatus::StartFailed, std::string("the tracker does not accept ") +
                                                imageKind(options.imageFormat) + " images (it lists " +
                                                announced.images + ")"};
    }
    if (format != trax::TRAX_IMAGE_PATH && format != trax::TRAX_IMAGE_MEMORY &&
        format != trax::TRAX_IMAGE_BUFFER) {
        stop();
        return {SessionStatus::StartFailed,
                "the tracker accepts no image kind this client can send (it lists " + announced.images + ")"};
    }
    if (client->channels().size() != 1) {
        stop();
        return {SessionStatus::StartFailed, "the tracker wants the channels " +
                                                trax::channelList(m.channels) +
                                                "; sequences here have colour images only"};
    }
    return {};
}

// Needs a client, because the image is prepared in the kind that client settled on.
SessionStatus TraxSession::loadImage(const std::string& path, trax::Image& image)
{
    std::string error;
    if (!trax::load_image(path, client->imageFormat(), image, error))
        return {SessionStatus::ImageError, error};
    // A path or a file's bytes are decoded by the tracker, which may answer a
    // frame it cannot decode with some box. Decoding it here as a tracker
    // does gives every image kind the same status on the same frames.
    if (client->imageFormat() != trax::TRAX_IMAGE_MEMORY && trax::image_to_mat(image).empty())
        return {SessionStatus::ImageError, "cannot read image " + path};
    return {};
}

SessionStatus TraxSession::initialise(const std::string& image, const Annotation& region,
                                      Region& answer, double& seconds)
{
    seconds = 0;
    answer = noBox();
    // With restart set, every initialisation gets a new process; without it, a running tracker is
    // initialised again and keeps whatever state it holds.
    if (client && options.restart) stop();
    if (!client) {
        const SessionStatus started = start();
        if (!started.ok()) return started;
    }
    trax::Image picture;
    SessionStatus status = loadImage(image, picture);
    // An unreadable image returns before anything is sent, so the tracker stays running and
    // seconds stays 0.
    if (!status.ok()) return status;
    // The clock starts after start-up and image loading, so seconds covers the exchange and the
    // conversion of the regions.
    const auto begin = Clock::now();
    try {
        answer = answerRegion(client->initialize(picture, toRegion(region)));
    } catch (const std::invalid_argument& e) {
        // std::invalid_argument derives from std::exception and so must be caught first. Here the
        // tracker is ended with a regular quit, and seconds stays 0.
        stop();
        return {SessionStatus::StartFailed, e.what()};
    } catch (const std::exception& e) {
        seconds = since(begin);
        // The client is dropped without the quit that stop() would send, as the exchange with it
        // has failed. With the pointer null, track() refuses further frames until the next
        // initialise.
        client.reset();
        return failure(e.what(), seconds);
    }
    seconds = since(begin);
    return {};
}

SessionStatus TraxSession::track(const std::string& image, Region& answer, double& seconds)
{
    seconds = 0;
    answer = noBox();
    // Also the result for frames asked for after a failed exchange, since that failure cleared the
    // client.
    if (!client) return {SessionStatus::ProtocolError, "frame without a running tracker"};
    trax::Image picture;
    SessionStatus status = loadImage(image, picture);
    if (!status.ok()) return status;
    const auto begin = Clock::now();
    try {
        answer = answerRegion(client->frame(picture));
    } catch (const std::exception& e) {
        seconds = since(begin);
        // As in initialise(), a failed exchange ends this tracker for good; the elapsed time was
        // taken before the client is torn down, so that work is not counted.
        client.reset();
        return failure(e.what(), seconds);
    }
    seconds = since(begin);
    return {};
}

void TraxSession::stop()
{
    if (!client) return;
    // The exit status has to be fetched before the client goes. An unclean end becomes a note and
    // not a status, so results already obtained stand; notes gather over all restarts of the
    // session. Calling stop() again does nothing.
    const trax::ExitStatus exit = client->quit();
    if (!exit.success())
        notes.push_back("the tracker did not end cleanly after quit: " + exit.describe());
    client.reset();
}
