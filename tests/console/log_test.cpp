/*
 * Checks the text that Log and Timer write to standard output, and how much of standard input a
 * fatal message consumes. Each test swaps the global streams' buffers for strings in memory, acts,
 * then compares. The log level and the pause setting outlive a test, so the tests that change them
 * reset them.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "host/Log.h"
#include "host/Timer.h"
#include "ui/Pause.h"

namespace {

// Captures standard output (and feeds standard input) for the lifetime of the object.
struct Console {
    explicit Console(const std::string& input = "") : in(input) {
        oldOut = std::cout.rdbuf(out.rdbuf());
        oldIn = std::cin.rdbuf(in.rdbuf());
    }
    // Runs before the members out and in are destroyed; without it the global streams would keep
    // pointing at dead buffers.
    ~Console() {
        std::cout.rdbuf(oldOut);
        std::cin.rdbuf(oldIn);
    }
    std::ostringstream out;
    std::istringstream in;
    std::streambuf *oldOut, *oldIn;
};

struct LevelGuard {
    ~LevelGuard() { Log::setLevel(0); }
};

}  // namespace

TEST(Log, LevelThreshold) {
    LevelGuard guard;
    // A message prints when its level is at most the threshold: 2 lets level 2 through and stops
    // 3, and -1 silences even level 0.
    const struct { int threshold, level; bool printed; } cases[] = {
        {0, 0, true}, {0, 1, false}, {0, 2, false}, {2, 0, true},
        {2, 1, true}, {2, 2, true},  {2, 3, false}, {-1, 0, false},
    };
    for (const auto& c : cases) {
        Log::setLevel(c.threshold);
        Console console;
        Log(c.level) << "Frame #" << 5 << ' ' << cv::Rect(1, 2, 3, 4) << std::endl;
        EXPECT_EQ(console.out.str(), c.printed ? "Frame #5 [3 x 4 from (1, 2)]\n" : "")
            << "threshold " << c.threshold << " level " << c.level;
    }
}

TEST(Log, FatalPrintsPausesAndThrows) {
    Console console("xy");
    try {
        Log::fatal("abc");
        FAIL() << "fatal returned";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[FATAL] abc");
    }
    EXPECT_EQ(console.out.str(), "\n=======\n[FATAL] abc\n=======\n\nPress Return to continue...\n");
    EXPECT_EQ(console.in.get(), 'y');  // exactly one character was read
}

TEST(Log, FatalWhileServingReadsNothing) {
    // A server's standard input is the protocol's: the pause takes none of it.
    Console console("xy");
    setPausesWait(false);
    EXPECT_THROW(Log::fatal("abc"), std::runtime_error);
    setPausesWait(true);
    EXPECT_EQ(console.out.str(), "\n=======\n[FATAL] abc\n=======\n");
    EXPECT_EQ(console.in.get(), 'x') << "nothing was read";
}

TEST(Log, WarningPrintsAndReturns) {
    Console console;
    Log::warning("abc");
    EXPECT_EQ(console.out.str(), "\n=========\n[WARNING] abc\n=========\n");
}

TEST(Timer, PrintsOrAccumulates) {
    Timer timer;
    Console console;
    timer.startTicks = std::clock() + 1000000;  // a start in the future: measures negative time
    const double printed = timer.timerEnd("default", false);
    EXPECT_LT(printed, 0);
    EXPECT_EQ(console.out.str().rfind("== TIMER [default] took: -", 0), 0u) << console.out.str();
    EXPECT_EQ(console.out.str().substr(console.out.str().size() - 5), " sec\n");

    // Captures nest: quiet saves console's buffer and, being destroyed first, hands it back before
    // console restores the real one.
    Console quiet;
    timer.timerStart();
    const double accumulated = timer.timerEnd("x", true);
    // Fails if the earlier, printed measurement had been added to the total as well.
    EXPECT_DOUBLE_EQ(timer.totalSeconds, accumulated);
    EXPECT_EQ(quiet.out.str(), "");
}
