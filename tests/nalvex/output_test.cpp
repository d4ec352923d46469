// What both frame loops answer and print, served on the real benchmark
// sequences, stays what it was: a digest of the encoded answers and the
// console output of every run is compared with the one recorded. A change
// that alters any answer or console line fails here; nalvex_served_dump
// writes the full text to find the first difference.

#include <cstdint>
#include <filesystem>
#include <ostream>

#include <gtest/gtest.h>

#include "ServedRun.h"

namespace fs = std::filesystem;

namespace {

constexpr bool kHybrid = NALVEX_FENWIX_FALLBACK;

// Digests of whole sequences as served (log level 0), and of the console at
// log level 2, which shows every match count, learned sample and pruning.
// Together the sequences enlarge frames (crossing, diving, tld_car), prune
// negatives (ball1, diving) and the keypoint budget (motorrolling, nalvex),
// hand over to Fenwix and recover lost objects by their template.
struct Recorded {
    const char* sequence;
    std::uint64_t hybrid, standalone;            // nalvex-hybrid's and nalvex's loop, served
    std::uint64_t hybridTrace, standaloneTrace;  // the same at log level 2
};

const Recorded kRecorded[] = {
    {"bag", 0x035c02bd1cfd66ceull, 0x035c02bd1cfd66ceull,
     0x068401ff0d3c06aaull, 0x068401ff0d3c06aaull},
    {"ball1", 0x92129f0705978ffbull, 0x62392871b4333bb7ull,
     0xf86fe04e6c9e6751ull, 0x2e45e4d234e769c3ull},
    {"coke", 0xc9ffb52fd176aeb7ull, 0xc9ffb52fd176aeb7ull,
     0xdb62800efdec6f57ull, 0xdb62800efdec6f57ull},
    {"crossing", 0x9b26a6ef87897cd6ull, 0x03384a02336d9b32ull,
     0x31aa91d886ecc267ull, 0xca437788c24b2af1ull},
    {"deer", 0xf368ea730622d7d6ull, 0xc957ab4ed6aa4194ull,
     0x07ee293863bfebffull, 0x571c5d30a4cb6e88ull},
    {"diving", 0x6e825b01f9a9ff1cull, 0x6e825b01f9a9ff1cull,
     0x2c242147163f1a63ull, 0x2c242147163f1a63ull},
    {"motorrolling", 0x252f9771df175f70ull, 0xba49eadd8d3f4906ull,
     0xf71453e2478c91aaull, 0xd61fa4eaef214e29ull},
    {"tld_car", 0x61754e3d964e2dbeull, 0x61754e3d964e2dbeull,
     0xb80b281431c796baull, 0xb80b281431c796baull},
    {"tld_david", 0x35ca244ff2bfb6efull, 0xeb934c115b04fb7full,
     0x91a9b13b0403b3ddull, 0xed8803787b7984f5ull},
};

void PrintTo(const Recorded& r, std::ostream* out) { *out << r.sequence; }

class ServedOutput : public ::testing::TestWithParam<Recorded> {};

}  // namespace

TEST_P(ServedOutput, AnswersAndConsoleAsRecorded) {
    const Recorded& r = GetParam();
    const fs::path folder = fs::path(SHARED_DATA_DIR) / r.sequence;
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no benchmark sequence " << folder;
    const size_t all = SIZE_MAX;
    const ServedRun served = serveSequence(folder.string(), all, 0);
    ASSERT_EQ(served.error, "");
    EXPECT_EQ(servedDigest(served), kHybrid ? r.hybrid : r.standalone)
        << "answers or console of " << r.sequence << " changed";
    const ServedRun traced = serveSequence(folder.string(), all, 2);
    ASSERT_EQ(traced.error, "");
    EXPECT_EQ(traced.answers, served.answers);
    EXPECT_EQ(servedDigest(traced), kHybrid ? r.hybridTrace : r.standaloneTrace)
        << "the level-2 trace of " << r.sequence << " changed";
}

INSTANTIATE_TEST_SUITE_P(Benchmark, ServedOutput, ::testing::ValuesIn(kRecorded),
                         [](const auto& info) { return std::string(info.param.sequence); });
