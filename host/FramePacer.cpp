/*
 * Keeps a schedule of frame starts: start() sets it, remainingMs() measures against it and next()
 * moves it on by one period.
 */
#include "FramePacer.h"

#include <chrono>
#include <cmath>

#include <opencv2/core.hpp>

double FramePacer::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

FramePacer::FramePacer(double framesPerSecond, Clock clock)
    : period(framesPerSecond > 0 ? 1 / framesPerSecond : 0), clock(std::move(clock)) {
    CV_Assert(std::isfinite(framesPerSecond) && framesPerSecond >= 0 && this->clock);
}

void FramePacer::start() { frameStart = clock(); }

int FramePacer::remainingMs() const {
    const long ms = std::lround((frameStart + period - clock()) * 1000);
    return ms > 1 ? int(ms) : 1;
}

void FramePacer::next() {
    frameStart += period;
    const double now = clock();
    // At 25 frames per second the period is 0.04 s: 0.03 s late keeps the schedule, 0.05 s late
    // restarts it.
    if (now - frameStart > period) frameStart = now;
}
