#pragma once
// The one-character console pause: the hosts' 'p' key, the fatal-error banner
// and a failed image load all wait on it. While a program serves a protocol on
// its standard streams nobody is at the console, and the pause waits for no one.

// Prints "Press Return to continue..." and reads one character from standard
// input; does nothing while pauses are off.
void sp();

// Turns the pause off (a server whose standard input is the protocol's) or on
// again. On at the start of the process.
void setPausesWait(bool wait);
