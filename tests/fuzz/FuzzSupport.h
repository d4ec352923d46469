#pragma once
// What every fuzz target of the project shares: a console that swallows the
// trackers' output and answers the fatal banner's pause at once, a check that
// ends the run on a broken invariant, and the test for the one exception a
// tracker may let escape (the one Log::fatal throws).

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace fuzz {

// A broken invariant is a finding: report it and abort, so that libFuzzer
// keeps the input.
inline void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

// Standard output goes nowhere, standard input holds Return presses, while alive.
class QuietConsole {
public:
    QuietConsole()
        : input("\n\n\n\n"),
          oldOut(std::cout.rdbuf(&discard)),
          oldIn(std::cin.rdbuf(input.rdbuf())) {}
    ~QuietConsole() {
        std::cout.rdbuf(oldOut);
        std::cin.rdbuf(oldIn);
        std::cout.clear();
        std::cin.clear();
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    struct Discard : std::streambuf {
        int overflow(int c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    };
    Discard discard;
    std::istringstream input;
    std::streambuf* oldOut;
    std::streambuf* oldIn;
};

// Log::fatal's exception: how a program ends on an unrecoverable input. Any
// other exception is a finding.
inline bool isFatalReport(const std::runtime_error& error) {
    return std::string(error.what()).rfind("[FATAL] ", 0) == 0;
}

}  // namespace fuzz
