/*
 * Flushes its prompt with std::endl, then blocks until std::cin yields a character.
 */
#include "Pause.h"

#include <iostream>

void sp() {
    std::cout << std::endl << "Press Return to continue..." << std::endl;
    std::cin.get();
}
