#pragma once
// Plays the frames of a file at their frame rate by the wall clock: after a
// frame has been tracked and shown, the key wait takes only what is left of
// its period, so the tracker's time is not added on top of it. A run that
// falls more than a period behind (a slow frame, a pause) starts its rhythm
// again from there rather than rushing to catch up.

#include <functional>

class FramePacer {
public:
    // Seconds on a clock that never jumps; tests give a clock of their own.
    using Clock = std::function<double()>;
    static double steadySeconds();

    // framesPerSecond 0: no pacing, every wait is the shortest one.
    explicit FramePacer(double framesPerSecond, Clock clock = steadySeconds);

    // The period of the first frame begins now.
    void start();
    // Milliseconds of the current frame's period still to wait, at least 1 (a
    // key wait of 0 would have no time limit).
    int remainingMs() const;
    // The next frame's period begins where the current one ends, or now when
    // that is more than a period ago.
    void next();

    double period;  // seconds per frame; 0 when not paced
    Clock clock;
    double frameStart = 0;
};
