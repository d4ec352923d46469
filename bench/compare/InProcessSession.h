#pragma once
// A TrackerSession for a tracker inside this process that sees exactly what a
// tracker behind our TraX loop sees: the first box as the loop decodes it
// from the client's rectangle (bounding box of the ground truth, rounded), the
// initialisation's image left unread, the tracker started on the next frame's
// image with that box, and images decoded as the loop decodes them. Scored by
// the same experiments, an in-process tracker is thus judged on the same
// footing as ours over TraX.

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "FrameTracker.h"
#include "eval/experiments/Experiment.h"

// Which image a tracker starts on.
enum class StartImage {
    Next,  // the next frame's, as the TraX loop does (the default everywhere)
    Same   // the initialisation frame's own, as OpenCV's trackers are usually run
};

class InProcessSession : public TrackerSession {
public:
    using Factory = std::function<cv::Ptr<FrameTracker>()>;

    // make gives a fresh tracker for every initialisation.
    InProcessSession(Factory make, StartImage start);

    // seconds: the time of the tracker's own work (start or update) only.
    SessionStatus initialise(const std::string& image, const Annotation& region,
                             Region& answer, double& seconds) override;
    SessionStatus track(const std::string& image, Region& answer, double& seconds) override;
    void stop() override;

    double decodeSeconds = 0;  // reading and decoding the images of track() calls
    int lostReports = 0;       // updates in which the tracker said it lost the object

private:
    SessionStatus load(const std::string& path, cv::Mat& image, double& seconds);
    SessionStatus begin(const cv::Mat& image, Region& answer, double& seconds);

    Factory make;
    StartImage startImage;
    cv::Ptr<FrameTracker> tracker;
    bool pending = false;  // initialised, not yet started on an image
    cv::Rect firstBox;
    std::vector<cv::Point2f> firstCorners;
};

// The box and corner points our TraX loop hands its tracker for this ground
// truth, through the same conversion and text round trip as on the wire to
// a tracker that announces rectangle regions only.
void serverView(const Annotation& annotation, cv::Rect& box, std::vector<cv::Point2f>& corners);
