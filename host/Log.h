#pragma once
// Levelled console logger: a message is one expression on a temporary,
// `Log(level) << ... << std::endl`, printed only when its level is at most the
// process-wide threshold `Log::level`. Also the two banner reports.

#include <iostream>
#include <string>

class Log {
public:
    explicit Log(const int& level) : msgLevel(level) {}

    template <class T>
    Log& operator<<(const T& value) {
        if (msgLevel <= level) std::cout << value;
        return *this;
    }

    Log& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        if (msgLevel <= level) std::cout << manipulator;
        return *this;
    }

    static void setLevel(const int& newLevel) { level = newLevel; }

    // Prints the "[FATAL] " banner, pauses for Return and throws
    // std::runtime_error carrying the banner text.
    [[noreturn]] static void fatal(const std::string& message);

    // Prints the "[WARNING] " banner and returns.
    static void warning(const std::string& message);

    int msgLevel;
    static int level;
};
