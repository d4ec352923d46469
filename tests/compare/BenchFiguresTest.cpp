// compare_bench run as `make bench` runs it, on one short generated sequence:
// every job completes, and the report-only path draws every figure again.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "FigureFiles.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

struct BenchRun {
    // The exit status, or -1 when the shell did not exit normally, so a crash cannot pass for 0.
    int status;
    std::string err;
};

// The extra arguments come after the fixed ones. Each call overwrites the captured stderr, but the
// output folder stays, which lets a second call build on the results of the first.
BenchRun bench(const TempFolder& tmp, const std::string& arguments)
{
    const std::string command = std::string(COMPARE_BENCH) + " -j 2 --data none --sequences syn-translate "
                                "--trackers fenwix,MOSSE --frames 12 --out " + (tmp / "out") + " " + arguments +
                                " > " + (tmp / "stdout") + " 2> " + (tmp / "stderr");
    const int status = std::system(command.c_str());
    std::ifstream in(tmp / "stderr");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}

}  // namespace

TEST(BenchFigures, ReportOnlyDrawsEveryFigureAsPdfAndPng)
{
    TempFolder tmp;
    BenchRun r = bench(tmp, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("FAILED"), std::string::npos) << r.err;
    // With the plots of the full run gone, the figures checked at the end can only come from the
    // report-only run.
    fs::remove_all(tmp.path / "out/plots");
    r = bench(tmp, "--report-only");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("plots:"), std::string::npos) << r.err;
    // The names with a slash lie in a subfolder of the plots, so the redraw must create that again
    // too.
    for (const char* stem : {"syn-translate", "success", "success-synthetic", "standard/success",
                             "standard/precision", "standard/eao", "standard/ar"})
        EXPECT_EQ(figureProblem((tmp.path / "out/plots" / stem).string()), "");
}
