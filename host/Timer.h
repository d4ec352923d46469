#pragma once
// Measures processor time (clock()) from its last start, either printing each
// measurement or accumulating it into `totalSeconds`.

#include <ctime>
#include <string>

class Timer {
public:
    Timer() : startTicks(std::clock()), totalSeconds(0.0) {}

    void timerStart() { startTicks = std::clock(); }

    // Seconds since the last start; printed as a "== TIMER [" line unless
    // accumulated. The start is left unchanged.
    double timerEnd(std::string name, bool accumulate);

    std::clock_t startTicks;
    double totalSeconds;
};
