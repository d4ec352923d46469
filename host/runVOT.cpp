#include "runVOT.h"

#include <iostream>
#include <string>

#include "Log.h"
#include "ui/Pause.h"
#include "trax/opencv.h"
#include "trax/trax.h"

namespace {

// One line on standard error, written at once so that it stays whole.
void reportUndecodable(int frameNumber, const trax::Image& image) {
    std::string line = "runVOT: the image of frame message " + std::to_string(frameNumber);
    if (image.type() == trax::TRAX_IMAGE_PATH) line += " (" + image.path() + ")";
    line += " cannot be decoded; answering with the last box\n";
    std::cerr << line << std::flush;
}

// Puts the tracker in the state it is served in: the log threshold and the
// debug flag as at the start of the connection, the object of the region.
void startOn(Tracker& tracker, const trax::Region& region) {
    Log::setLevel(0);
    tracker.debug = false;
    tracker.firstBB = trax::region_to_rect(region);
    tracker.firstCorners = trax::region_to_points(region);
}

}  // namespace

void runVOT(cv::Ptr<Tracker>& tracker, const TrackerFactory& newTracker) {
    CV_Assert(tracker && newTracker);
    const trax::Logging logging(trax::trax_no_log);
    const trax::Metadata metadata(trax::TRAX_REGION_RECTANGLE,
                                  trax::TRAX_IMAGE_PATH | trax::TRAX_IMAGE_MEMORY | trax::TRAX_IMAGE_BUFFER,
                                  "", "", "");
    trax::Server server(metadata, logging);
    Log::setLevel(0);
    tracker->debug = false;
    // The standard input may be the protocol's: a fatal failure's pause must
    // not take a byte of it for a key press.
    setPausesWait(false);

    int frameMessages = 0;
    bool tracked = false;  // whether the tracker behind the handle has tracked a frame
    for (;;) {
        trax::Image image;
        trax::Region region;
        trax::Properties properties;
        const int result = server.wait(image, region, properties);
        if (result == trax::TRAX_INITIALIZE) {
            if (tracked) {
                // The old tracker goes before the new one is built: never two at once.
                tracker.release();
                tracker = newTracker();
                CV_Assert(tracker);
                tracked = false;
            }
            startOn(*tracker, region);
            server.reply(region, trax::Properties());
        } else if (result == trax::TRAX_FRAME) {
            ++frameMessages;
            cv::Mat frame = trax::image_to_mat(image);
            if (frame.empty()) {
                reportUndecodable(frameMessages, image);
            } else {
                tracker->frame = frame;
                tracker->track();
                tracked = true;
            }
            server.reply(trax::rect_to_region(tracker->currentBB), trax::Properties());
        } else {
            break;
        }
    }
}
