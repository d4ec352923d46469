#pragma once
// The per-frame keyboard poll of the offline and camera loops, and the console
// pause it shares with the rest of the program.

#include "ui/Pause.h"

// Polls the keyboard for `delay` ms: Escape ends the process with status 0,
// 'p' pauses until Return. Always returns true.
bool keyboardManagerStandard(int delay);
