// The three tracker programs under trax-run's reset experiment, re-initialised
// after every failure either by a new process or on the same connection: each
// initialisation starts a fresh tracker, so both write the same result files.

#include <algorithm>

#include "Fixtures.h"

namespace fs = std::filesystem;

namespace {

// The sequences of the shared data: its folders that hold a ground truth.
std::vector<std::string> sharedSequences()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(SHARED_DATA_DIR))
        if (fs::exists(entry.path() / "groundtruth.txt")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Reinit : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(Reinit, SameConnectionWritesTheResultsOfARestart)
{
    if (!fs::is_directory(SHARED_DATA_DIR)) GTEST_SKIP() << SHARED_DATA_DIR << " is absent";
    const std::vector<std::string> names = sharedSequences();
    ASSERT_FALSE(names.empty());
    TempFolder tmp;
    for (const char* how : {"restart", "same"}) {
        const Outcome r = runTraxRun(tmp, std::string("--no-progress -e reset -j 4 --reinit ") + how + " -o " +
                                              (tmp / how) + " " + SHARED_DATA_DIR + " -- " + GetParam());
        ASSERT_EQ(r.status, 0) << how << "\n" << r.out << r.err;
    }
    int failures = 0;
    for (const std::string& name : names) {
        const std::string file = "reset/" + name + "/" + name + "_001.txt";
        const std::string restarted = readFile(tmp / ("restart/" + file));
        ASSERT_FALSE(restarted.empty()) << file;
        EXPECT_EQ(readFile(tmp / ("same/" + file)), restarted) << file;
        for (const std::string& line : readLines(tmp / ("restart/" + file))) failures += line == "2";
    }
    // Without failures there would be no re-initialisation to compare.
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, Reinit,
                         ::testing::Values(std::string(FENWIX_PROGRAM), std::string(NALVEX_HYBRID_PROGRAM),
                                           std::string(NALVEX_PROGRAM)),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).filename().string();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
