// The keypoints tool as a user runs it: exit status, messages, output file.
#include "TestImages.h"
#include "features/GridAdaptedFeatureDetector.h"
#include "features/Surf.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch directory, and run() leaves the tool's two output streams in out
// and err. Both strings hold only the latest run, so a check on them must follow the run() it
// belongs to.
class KeypointsTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time apart, and the test name
        // separates tests within one process.
        dir = fs::temp_directory_path() /
              ("keypoints_tool_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the tool; returns its exit status (-1 if it did not exit normally).
    int run(const std::string& args)
    {
        // args is pasted in unquoted and the shell splits it at spaces, which is how one string
        // carries several arguments. Each redirection truncates its file, so no text of an earlier
        // run is left to be matched.
        const std::string cmd = std::string(KEYPOINTS_TOOL) + " " + args + " > " +
                                (dir / "out.txt").string() + " 2> " + (dir / "err.txt").string();
        // std::system() returns a wait status rather than the exit code, hence the decoding in the
        // return below. On Linux an exit code of 2 arrives here as 512.
        const int status = std::system(cmd.c_str());
        out = slurp(dir / "out.txt");
        err = slurp(dir / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A file that is empty or cannot be opened gives an empty string, not an error.
    static std::string slurp(const fs::path& p)
    {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
    std::string out, err;
};

TEST_F(KeypointsTool, RejectsBadUse)
{
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the tool reads it.
    std::ofstream(path("garbage.png")) << "not an image";
    cv::imwrite(path("ok.png"), texturedImage({64, 48}));
    // Status 2 stands for a faulty command line, and status 1 for a well-formed one whose files
    // cannot be used. The .txt output name is therefore a 2, while a path in a directory that does
    // not exist is a 1.
    const struct {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"", 2, "expected IMAGE and OUT.yml"},
        {path("ok.png") + " " + path("o.yml"), 2, "--engine is required"},
        {path("ok.png") + " " + path("o.yml") + " --engine sift", 2, "unknown engine 'sift'"},
        {path("ok.png") + " " + path("o.yml") + " --engine", 2, "--engine needs a value"},
        {path("ok.png") + " " + path("o.yml") + " --engine orb --fast", 2, "unknown option '--fast'"},
        {path("ok.png") + " " + path("o.txt") + " --engine orb", 2, "must end in .yml"},
        {path("missing.png") + " " + path("o.yml") + " --engine surf", 1, "no such image file"},
        {dir.string() + " " + path("o.yml") + " --engine surf", 1, "no such image file"},
        {path("garbage.png") + " " + path("o.yml") + " --engine surf", 1, "cannot decode image"},
        {path("ok.png") + " " + path("nodir/o.yml") + " --engine surf", 1, "cannot write"},
    };
    for (const auto& c : cases) {
        // run() must come first because it refills err. The checks do not stop the test, so each
        // row is tried even after a failure.
        EXPECT_EQ(run(c.args), c.status) << c.args;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << "\n" << err;
    }
}

TEST_F(KeypointsTool, WritesWhatTheEngineComputes)
{
    // PNG is lossless, so the tool decodes exactly these pixels and its result can be compared
    // with one computed here from memory.
    const cv::Mat image = texturedImage({180, 140}, 3);
    cv::imwrite(path("in.png"), image);
    // Expected row format: extended SURF has 128 floats, ORB has 32 bytes, that is 256 bits.
    const struct {
        const char* engine;
        int cols, type;
    } cases[] = {{"surf", 128, CV_32F}, {"orb", 32, CV_8U}};
    for (const auto& c : cases) {
        // Both cases write the same file, so the test stops on a failed run instead of reading the
        // surf result as the orb one.
        ASSERT_EQ(run(path("in.png") + " " + path("o.yml.gz") + " --engine " + c.engine), 0) << err;
        cv::FileStorage fs(path("o.yml.gz"), cv::FileStorage::READ);
        ASSERT_TRUE(fs.isOpened());
        std::vector<cv::KeyPoint> kps;
        cv::Mat desc;
        cv::read(fs["keypoints"], kps);
        fs["descriptors"] >> desc;
        ASSERT_FALSE(kps.empty()) << c.engine;
        EXPECT_EQ(int(fs["count"]), int(kps.size()));
        // This is the height of the input image, not the number of descriptor rows, which is
        // checked next.
        EXPECT_EQ(int(fs["rows"]), 140);
        EXPECT_EQ(desc.rows, int(kps.size()));
        EXPECT_EQ(desc.cols, c.cols);
        EXPECT_EQ(desc.type(), c.type);
        EXPECT_NE(out.find(std::to_string(kps.size()) + " keypoints"), std::string::npos) << out;
        if (std::string(c.engine) == "surf") {
            std::vector<cv::KeyPoint> expected;
            cv::Mat expectedDesc;
            // The exact comparisons below hold only while the tool's surf engine uses these same
            // settings and the file keeps float values without loss.
            Surf::create(200, 2, 2, true, false)->detectAndCompute(image, cv::noArray(), expected, expectedDesc);
            ASSERT_EQ(kps.size(), expected.size());
            for (size_t i = 0; i < kps.size(); ++i) {
                EXPECT_EQ(kps[i].pt, expected[i].pt);
                EXPECT_EQ(kps[i].angle, expected[i].angle);
                EXPECT_EQ(kps[i].class_id, expected[i].class_id);
            }
            EXPECT_EQ(cv::norm(desc, expectedDesc, cv::NORM_INF), 0);
        }
    }
}

// --time adds one parseable line and still writes the file.
TEST_F(KeypointsTool, TimesTheEngineAgainstOrb)
{
    cv::imwrite(path("in.png"), texturedImage({180, 140}, 3));
    // regex_match needs the whole line to fit, and the digit class admits no sign, exponent, inf
    // or nan.
    const std::regex timing("^engine_ms [0-9.]+ orb_ms [0-9.]+ ratio [0-9.]+$");
    for (const char* engine : {"surf", "orb"}) {
        // Without this, a second run that wrote nothing would pass on the file left by the first
        // engine.
        fs::remove(path("o.yml"));
        const std::string args = path("in.png") + " " + path("o.yml") + " --engine " + engine;
        ASSERT_EQ(run(args + " --time 3"), 0) << err;
        std::istringstream lines(out);
        int timingLines = 0;
        for (std::string line; std::getline(lines, line);)
            timingLines += std::regex_match(line, timing);
        EXPECT_EQ(timingLines, 1) << engine << "\n" << out;
        EXPECT_NE(out.find(" keypoints -> "), std::string::npos) << out;
        cv::FileStorage fs(path("o.yml"), cv::FileStorage::READ);
        ASSERT_TRUE(fs.isOpened()) << engine;
        std::vector<cv::KeyPoint> kps;
        cv::read(fs["keypoints"], kps);
        EXPECT_FALSE(kps.empty()) << engine;
        EXPECT_EQ(int(fs["count"]), int(kps.size())) << engine;
    }
}

TEST_F(KeypointsTool, RejectsBadRunCounts)
{
    cv::imwrite(path("in.png"), texturedImage({64, 48}));
    // The string ends with the option itself. Each value below brings its own leading space, and
    // the empty one leaves --time without an argument.
    const std::string args = path("in.png") + " " + path("o.yml") + " --engine orb --time";
    const struct {
        const char* value;
        const char* message;
    } cases[] = {
        {" 0", "--time needs a positive whole number of runs, got '0'"},
        {" -1", "--time needs a positive whole number of runs, got '-1'"},
        {" abc", "--time needs a positive whole number of runs, got 'abc'"},
        {"", "--time needs a value"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(args + c.value), 2) << c.value;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.value << "\n" << err;
        // A rejected count must leave no trace: nothing on standard output and no result file.
        EXPECT_EQ(out, "") << c.value;
        EXPECT_FALSE(fs::exists(path("o.yml"))) << c.value;
    }
}

// Above 129600 pixels the grid splits the image into cells of about 250 px.
TEST_F(KeypointsTool, GridFollowsTheImageSize)
{
    // 480 x 270 is exactly 129600 pixels and so stays without a grid. The other rows agree with
    // whole division by 250 and a minimum of one cell: 640 / 250 gives 2, 480 / 250 gives 1, 1000
    // / 250 gives 4, and a height of 200 still gets one row.
    const struct {
        cv::Size size;
        int grid, gridRows, gridCols;
    } cases[] = {{{480, 270}, 0, 0, 0}, {{640, 480}, 1, 1, 2}, {{1000, 200}, 1, 1, 4}};
    for (const auto& c : cases) {
        cv::imwrite(path("in.png"), texturedImage(c.size, 2));
        ASSERT_EQ(run(path("in.png") + " " + path("o.yml") + " --engine surf --grid"), 0) << err;
        cv::FileStorage fs(path("o.yml"), cv::FileStorage::READ);
        EXPECT_EQ(int(fs["grid"]), c.grid) << c.size;
        if (c.grid) {
            EXPECT_EQ(int(fs["gridRows"]), c.gridRows) << c.size;
            EXPECT_EQ(int(fs["gridCols"]), c.gridCols) << c.size;
            // The total allows 400 keypoints per cell, so 640 x 480 with its 1 x 2 grid expects
            // 800.
            EXPECT_EQ(int(fs["maxTotalKeypoints"]), c.gridRows * c.gridCols * 400) << c.size;
        }
    }
}

} // namespace
