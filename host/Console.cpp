#include "Console.h"

#include <cstdlib>
#include <iostream>

#include "Display.h"

void sp() {
    std::cout << std::endl << "Press Return to continue..." << std::endl;
    std::cin.get();
}

bool keyboardManagerStandard(int delay) {
    const char key = char(display::waitKey(delay) & 0xFF);
    if (key == 27) std::exit(0);
    if (key == 'p') sp();
    return true;
}
