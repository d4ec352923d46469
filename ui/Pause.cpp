/*
 * Holds the program at the console, gated by one file-local flag.
 */
#include "Pause.h"

#include <iostream>

namespace {
bool pausesWait = true;
}

void sp() {
    if (!pausesWait) return;
    std::cout << std::endl << "Press Return to continue..." << std::endl;
    // Takes one character; the rest of a typed line stays buffered.
    std::cin.get();
}

void setPausesWait(bool wait) { pausesWait = wait; }
