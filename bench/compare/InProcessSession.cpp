/*
 * Drives a FrameTracker through the TrackerSession calls and times its start and update with a
 * steady clock. initialise() keeps the first box and corners in firstBox and firstCorners; begin()
 * starts a tracker with them, either at once or, under StartImage::Next, from the first track()
 * that can load its image. An exception from the tracker becomes a Died status and drops the
 * tracker, so further frames need a new initialise().
 */
#include "InProcessSession.h"

#include <chrono>
#include <exception>

#include "eval/regions/Overlap.h"
#include "eval/session/TraxSession.h"
#include "trax/codes.h"
#include "trax/opencv.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

SessionStatus thrown(const std::exception& e)
{
    return {SessionStatus::Died, std::string("the tracker threw: ") + e.what()};
}

}  // namespace

void serverView(const Annotation& annotation, cv::Rect& box, std::vector<cv::Point2f>& corners)
{
    const trax::Region sent = toRegion(annotation).convert(trax::TRAX_REGION_RECTANGLE);
    trax::Region received;
    std::string error;
    // A region that cannot be read back raises an OpenCV exception here, which initialise() lets
    // through instead of turning it into a status.
    if (!trax::Region::decode(sent.encode(), received, error))
        CV_Error(cv::Error::StsBadArg, "ground-truth region does not survive encoding: " + error);
    box = trax::region_to_rect(received);
    corners = trax::region_to_points(received);
}

InProcessSession::InProcessSession(Factory make, StartImage start)
    : make(std::move(make)), startImage(start)
{
    // The parameter make hides the member and has been moved from, so the check must name
    // this->make.
    CV_Assert(this->make);
}

SessionStatus InProcessSession::load(const std::string& path, cv::Mat& image, double& seconds)
{
    const auto t0 = Clock::now();
    image = trax::image_to_mat(trax::Image::createPath(path));
    seconds = since(t0);
    if (image.empty()) return {SessionStatus::ImageError, "cannot read the image " + path};
    return {};
}

SessionStatus InProcessSession::begin(const cv::Mat& image, Region& answer, double& seconds)
{
    // Cleared before anything can fail, so a failed start is not tried again: the next track()
    // finds neither pending nor a tracker and answers ProtocolError.
    pending = false;
    try {
        tracker = make();
        if (!tracker) return {SessionStatus::StartFailed, "this worker has no such tracker"};
        // The clock starts after make(), which keeps building the tracker out of seconds.
        const auto t0 = Clock::now();
        tracker->start(image, firstBox, firstCorners, answer.box);
        seconds = since(t0);
    } catch (const std::exception& e) {
        tracker.release();
        return thrown(e);
    }
    return {};
}

SessionStatus InProcessSession::initialise(const std::string& image, const Annotation& region,
                                           Region& answer, double& seconds)
{
    seconds = 0;
    stop();
    serverView(region, firstBox, firstCorners);
    answer = cv::Rect2d(firstBox);
    if (startImage == StartImage::Next) {
        pending = true;  // like the loop: the box is kept, the image is not read
        return {};
    }
    cv::Mat picture;
    double decode = 0;
    const SessionStatus loaded = load(image, picture, decode);
    if (!loaded.ok()) return loaded;
    return begin(picture, answer, seconds);
}

SessionStatus InProcessSession::track(const std::string& image, Region& answer, double& seconds)
{
    seconds = 0;
    answer = noBox();
    if (!pending && !tracker) return {SessionStatus::ProtocolError, "frame before any initialisation"};
    cv::Mat picture;
    double decode = 0;
    const SessionStatus loaded = load(image, picture, decode);
    decodeSeconds += decode;
    if (!loaded.ok()) return loaded;
    // The answer to this frame comes from start(), and seconds is the time of the start. If the
    // image failed to load above, pending is still set and the next frame starts the tracker.
    if (pending) return begin(picture, answer, seconds);
    try {
        const auto t0 = Clock::now();
        const bool found = tracker->update(picture, answer.box);
        seconds = since(t0);
        if (!found) {
            answer = noBox();
            ++lostReports;
        }
    } catch (const std::exception& e) {
        tracker.release();
        return thrown(e);
    }
    return {};
}

void InProcessSession::stop()
{
    tracker.release();
    pending = false;
}
