#pragma once
// Console pause and the per-frame keyboard poll of the offline and camera loops.

// Prints "Press Return to continue..." and reads one character from standard input.
void sp();

// Polls the keyboard for `delay` ms: Escape ends the process with status 0,
// 'p' pauses until Return. Always returns true.
bool keyboardManagerStandard(int delay);
