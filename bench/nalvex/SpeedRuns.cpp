/*
 * Runs the benchmark's two kinds of contestant. OpenCVSession drives an OpenCV tracker in process,
 * with initialise creating the tracker that track then updates, and load decoding and timing the
 * image for both. runProbe starts a child process, collects its output through a pipe and parses
 * the first result or error line into a ProbeResult.
 */
#include "SpeedRuns.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include "ServedRegion.h"
#include "eval/regions/Overlap.h"
#include "trax/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

OpenCVSession::OpenCVSession(std::string name) : name(std::move(name)) {
    // The parameter hides the member and has been moved from, hence this->name. initialise relies
    // on this check when it takes any name but CSRT as KCF.
    CV_Assert(this->name == "CSRT" || this->name == "KCF");
}

SessionStatus OpenCVSession::load(const std::string& path, cv::Mat& image) {
    const Clock::time_point start = Clock::now();
    image = cv::imread(path, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    // Counted before the test for an empty image, so failed decodes and the initialisation image
    // are in both sums.
    decodeSeconds += since(start);
    ++decoded;
    if (image.empty()) return {SessionStatus::ImageError, "cannot decode " + path};
    return {};
}

SessionStatus OpenCVSession::initialise(const std::string& image, const Annotation& region,
                                        Region& answer, double& seconds) {
    const Clock::time_point start = Clock::now();
    cv::Mat frame;
    const SessionStatus status = load(image, frame);
    if (!status.ok()) return status;
    if (name == "CSRT")
        tracker = cv::TrackerCSRT::create();
    else
        tracker = cv::TrackerKCF::create();
    const cv::Rect box = servedRegion(region).box;
    tracker->init(frame, box);
    answer = cv::Rect2d(box);
    seconds = since(start);
    return {};
}

SessionStatus OpenCVSession::track(const std::string& image, Region& answer, double& seconds) {
    const Clock::time_point start = Clock::now();
    // Set first, so a failed decode or a lost target leaves noBox() as the answer. On a failed
    // decode seconds is not written.
    answer = noBox();
    cv::Mat frame;
    const SessionStatus status = load(image, frame);
    if (!status.ok()) return status;
    cv::Rect box;
    if (tracker->update(frame, box)) answer = cv::Rect2d(box);
    seconds = since(start);
    return {};
}

ProbeResult runProbe(const std::string& probe, const std::string& folder, int maxFrames) {
    ProbeResult result;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) < 0) {
        result.error = "cannot make a pipe for " + probe;
        return result;
    }
    trax::Process process;
    trax::Process::Setup setup;
    setup.command = {probe, folder};
    if (maxFrames > 0) setup.command.push_back(std::to_string(maxFrames));
    setup.output = channel[1];
    std::string error;
    // The parent's write end is closed right after the start; while it stayed open, read would
    // never report the end of the output.
    const bool started = process.start(setup, error);
    ::close(channel[1]);
    std::string output;
    if (started) {
        char buffer[4096];
        ssize_t n;
        // Reads to the end before waiting, since a child blocked on a full pipe would not exit. An
        // interrupted read is retried; another error ends reading, and what has arrived is still
        // parsed.
        while ((n = ::read(channel[0], buffer, sizeof buffer)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            output.append(buffer, size_t(n));
        }
        process.waitFor(60);
    }
    ::close(channel[0]);
    if (!started) {
        result.error = error;
        return result;
    }

    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("error ", 0) == 0) {
            result.error = line.substr(6);
            return result;
        }
        if (line.rfind("split ", 0) != 0) continue;
        // Expects "split key=value ... digest=HEX fenwixFrom=N". With " digest=" at position 40,
        // the 34 characters from position 6 go to decodeSplit.
        const size_t digest = line.find(" digest="), from = line.find(" fenwixFrom=");
        if (digest == std::string::npos || from == std::string::npos ||
            !decodeSplit(line.substr(6, digest - 6), result.split)) {
            result.error = "unreadable line from " + probe;
            return result;
        }
        // The offsets 8 and 12 are the lengths of " digest=" and " fenwixFrom=".
        result.digest = std::strtoull(line.c_str() + digest + 8, nullptr, 16);
        result.fenwixFrom = std::strtoull(line.c_str() + from + 12, nullptr, 10);
        return result;
    }
    result.error = probe + " ended (" + process.status().describe() + ") without a result";
    return result;
}
