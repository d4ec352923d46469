#pragma once
// Levelled console logger: a message is one expression on a temporary,
// `Log(level) << ... << std::endl`, printed only when its level is at most the
// process-wide threshold `Log::level`. Also the two banner reports, and the
// stream the trackers' fixed lines go to.
//
// The console switch (setVerbose) is process-wide and on at start: off, the
// levelled messages, the warning banner and the fixed lines written to
// console() print nothing, in every thread. The fatal banner still prints.

#include <atomic>
#include <iostream>
#include <string>

class Log {
public:
    explicit Log(const int& level) : msgLevel(level) {}

    template <class T>
    Log& operator<<(const T& value) {
        if (msgLevel <= level && verbose()) std::cout << value;
        return *this;
    }

    Log& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        if (msgLevel <= level && verbose()) std::cout << manipulator;
        return *this;
    }

    static void setLevel(const int& newLevel) { level = newLevel; }

    static void setVerbose(bool on) { verboseOn.store(on, std::memory_order_relaxed); }
    static bool verbose() { return verboseOn.load(std::memory_order_relaxed); }

    // Standard output while verbose, else a stream of this thread that discards.
    static std::ostream& console();

    // Prints the "[FATAL] " banner, pauses for Return and throws
    // std::runtime_error carrying the banner text.
    [[noreturn]] static void fatal(const std::string& message);

    // Prints the "[WARNING] " banner and returns.
    static void warning(const std::string& message);

    int msgLevel;
    static int level;

private:
    static std::atomic<bool> verboseOn;
};
