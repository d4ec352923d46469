#pragma once
// The one-character console pause: the hosts' 'p' key, the fatal-error banner
// and a failed image load all wait on it.

// Prints "Press Return to continue..." and reads one character from standard input.
void sp();
