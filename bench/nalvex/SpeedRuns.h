#pragma once
// The runs the speed benchmark compares: OpenCV's trackers in process behind
// the evaluation library's session interface (so that they are driven and
// timed exactly as the programs over TraX), and the split probe of the
// keypoint tracker's loop, started as a child process.

#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/tracking.hpp>

#include "LoopSplit.h"
#include "eval/experiments/Experiment.h"

// CSRT or KCF in process. Each exchange decodes the image file as the TraX
// server does (the programs over TraX decode their path images themselves)
// and runs the tracker; both are inside the exchange's seconds, and the
// decoding alone is summed in decodeSeconds. A lost target answers noBox().
class OpenCVSession : public TrackerSession {
public:
    explicit OpenCVSession(std::string name);  // "CSRT" or "KCF"

    SessionStatus initialise(const std::string& image, const Annotation& region,
                             Region& answer, double& seconds) override;
    SessionStatus track(const std::string& image, Region& answer, double& seconds) override;
    void stop() override { tracker.release(); }

    double decodeSeconds = 0;
    int decoded = 0;

private:
    SessionStatus load(const std::string& path, cv::Mat& image);

    std::string name;
    cv::Ptr<cv::Tracker> tracker;
};

struct ProbeResult {
    std::string error;  // empty on success
    LoopSplit split;
    std::uint64_t digest = 0;
    size_t fenwixFrom = 0;  // frame message from which the embedded Fenwix answers; 0: never
};

// Runs probe on the sequence folder (maxFrames <= 0: all frames) and reads its line.
ProbeResult runProbe(const std::string& probe, const std::string& folder, int maxFrames);
