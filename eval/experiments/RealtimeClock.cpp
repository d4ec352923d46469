/*
 * Turns the time each answer took into a lateness, which skipNext then pays off one interval per
 * unsent frame until the tracker has caught up.
 */
#include "eval/experiments/RealtimeClock.h"

#include <cmath>
#include <stdexcept>
#include <string>

RealtimeClock::RealtimeClock(double interval, int grace) : interval(interval), grace(grace)
{
    // Written as a negation so that NaN is refused too.
    if (!(interval > 0) || !std::isfinite(interval))
        throw std::invalid_argument("RealtimeClock: the frame interval must be a positive number of seconds, not " +
                                    std::to_string(interval));
    if (grace < 0) throw std::invalid_argument("RealtimeClock: grace must be >= 0, not " + std::to_string(grace));
    startRun();
}

void RealtimeClock::startRun()
{
    countdown = grace;
    lateness = 0;
    held = false;
}

bool RealtimeClock::skipNext()
{
    // Strict: a tracker behind by exactly one interval still gets the frame.
    if (lateness > interval) {
        lateness -= interval;
        return true;
    }
    lateness = 0;
    held = false;
    return false;
}

bool RealtimeClock::answered(double seconds)
{
    if (!(seconds >= 0))
        throw std::invalid_argument("RealtimeClock: a time must be >= 0 seconds, not " + std::to_string(seconds));
    lateness = 0;
    held = false;
    if (seconds > interval) {
        if (countdown > 0) {
            --countdown;
        } else {
            // With interval 0.04 and an answer after 0.1, lateness is 0.06: the next frame is
            // skipped, leaving 0.02, and the one after is sent.
            lateness = seconds - interval;
            held = true;
        }
    }
    return held;
}
