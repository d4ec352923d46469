/*
 * Turns processor ticks since the last start into seconds, at the million ticks per second that
 * POSIX sets.
 */
#include "Timer.h"

#include <iostream>

double Timer::timerEnd(std::string name, bool accumulate) {
    const double elapsed = double(std::clock() - startTicks) / 1000000.0;
    if (accumulate)
        totalSeconds += elapsed;
    else
        std::cout << "== TIMER [" << name << "] took: " << elapsed << " sec" << std::endl;
    return elapsed;
}
