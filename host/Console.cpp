/*
 * Turns the low byte of one polled key into quit or pause.
 */
#include "Console.h"

#include <cstdlib>

#include "ui/Display.h"

bool keyboardManagerStandard(int delay) {
    const char key = char(display::waitKey(delay) & 0xFF);
    if (key == 27) std::exit(0);
    if (key == 'p') sp();
    return true;
}
