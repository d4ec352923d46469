// The fenwix program end to end: started and driven over TraX by our client,
// on generated sequences with known motion and on the real benchmark
// sequences when they are present.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tools/seqgen/SequenceGenerator.h"
#include "trax/Client.h"

namespace {

// A fresh folder, named after the running test, removed again at its end.
struct TempFolder {
    // Must be built inside a running test, because current_test_info() is null elsewhere. The
    // process id keeps test programs that run at the same time out of each other's folders.
    TempFolder() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path() /
               ("fenwix-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        // A process that died before its destructor ran may have left a folder of the same name,
        // and stale frames in it would mix with the new ones.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }

    std::filesystem::path path;
};

std::string framePath(const std::string& dir, size_t index) {
    // The index counts from 0 and the files from 1, so index 0 gives 00000001.jpg. Even a 20-digit
    // number with its extension fits the 32 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "%08zu.jpg", index + 1);
    return (std::filesystem::path(dir) / name).string();
}

// One session: initialises on the first frame with `region` and sends every
// further frame; returns the answer to the initialisation, then to each frame
// message (frame 2 on).
std::vector<trax::Region> serve(const std::string& dir, size_t frames, const trax::Region& region,
                                trax::ExitStatus& exit) {
    trax::Client::Options options;
    options.command = {FENWIX_PROGRAM};
    trax::Client client(options);
    std::vector<trax::Region> answers;
    // Each pass adds one answer, so a session that ends normally returns as many answers as
    // frames, and answer i belongs to frame index i.
    for (size_t i = 0; i < frames; ++i) {
        trax::Image image;
        std::string error;
        if (!trax::Image::fromFile(framePath(dir, i), client.imageFormat(), image, error))
            throw std::runtime_error(error);
        answers.push_back(i == 0 ? client.initialize(image, region) : client.frame(image));
    }
    // Set only when every frame went through; after an exception the caller's status stays as it
    // was.
    exit = client.quit();
    return answers;
}

// The upright box around the region, so that polygons and rectangles can be compared with one
// another.
cv::Rect2f bounds(const trax::Region& region) {
    const trax::Rectangle r = region.bounds();
    return cv::Rect2f(r.x, r.y, r.width, r.height);
}

// Intersection over union: two 10x10 boxes set 5 apart in x share 50 of 150 pixels, which gives
// 0.33. Testing the common area first also keeps two empty boxes from dividing 0 by 0.
float overlap(const cv::Rect2f& a, const cv::Rect2f& b) {
    const float common = (a & b).area();
    return common > 0 ? common / (a.area() + b.area() - common) : 0.f;
}

trax::Region polygon(const std::vector<cv::Point2f>& corners) {
    std::vector<trax::Point> points;
    for (const cv::Point2f& p : corners) points.push_back({p.x, p.y});
    return trax::Region::createPolygon(points);
}

}  // namespace

TEST(FenwixOverTrax, FollowsTranslatingTexturedObjects) {
    const struct {
        const char* name;
        cv::Size frame, object;
        double speed;
        bool grey;
    } cases[] = {
        {"standard object, 3 px a frame", {640, 480}, {96, 72}, 3, false},
        {"small frames and object", {320, 240}, {48, 36}, 2, false},
        {"elongated object, grey frames", {640, 480}, {40, 110}, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made and removed once per case, so no case can read frames of the one before it,
        // although all share one folder name.
        TempFolder folder;
        SequenceOptions options;
        options.frames = 50;
        options.frameSize = c.frame;
        options.objectSize = c.object;
        options.speed = c.speed;
        options.grey = c.grey;
        generateSequence(options, folder.path.string());
        const std::vector<FrameTruth> truth = sequenceGroundTruth(options);

        trax::ExitStatus exit;
        const std::vector<trax::Region> answers =
            serve(folder.path.string(), truth.size(), polygon(truth[0].corners), exit);
        EXPECT_TRUE(exit.success()) << exit.describe();
        // Has to stop the test on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(answers.size(), truth.size());
        float sum = 0;
        // Starts at 1 because answer 0 replies to the initialisation, which was given the true
        // region and would only raise the mean.
        for (size_t i = 1; i < answers.size(); ++i)
            sum += overlap(bounds(answers[i]), bounds(polygon(truth[i].corners)));
        // The limit is on the mean, so single frames may fall below 0.7 as long as others make up
        // for them.
        EXPECT_GT(sum / float(answers.size() - 1), 0.7f);
    }
}

TEST(FenwixOverTrax, FirstAnswerIsTheInitialBoxEvenOutsideTheImage) {
    TempFolder folder;
    SequenceOptions options;
    options.frames = 3;
    generateSequence(options, folder.path.string());
    // Spans x 600 to 700 and y -20 to 60, so it leaves the image at the right and at the top.
    const trax::Region outside = trax::Region::createRectangle(600, -20, 100, 80);
    trax::ExitStatus exit;
    const std::vector<trax::Region> answers = serve(folder.path.string(), 3, outside, exit);
    EXPECT_TRUE(exit.success()) << exit.describe();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], outside);  // the initialisation, echoed
    EXPECT_EQ(answers[1], outside);  // the first frame: the grid is laid, the box kept
    // Then clipped to the 640x480 image.
    const cv::Rect2f second = bounds(answers[2]);
    EXPECT_GE(second.x, 0.f);
    EXPECT_GE(second.y, 0.f);
    EXPECT_LE(second.x + second.width, 640.f);
}

// Every real benchmark sequence runs to its end without an error.
class FenwixOnSharedData : public testing::TestWithParam<std::string> {};

namespace {

// Also called while GoogleTest registers its tests, so a missing folder has to give an empty list;
// the error code overload does this where the plain one would throw. Sorting is needed because
// directory order is unspecified.
std::vector<std::string> sharedSequences() {
    std::vector<std::string> names;
    const std::filesystem::path root(SHARED_DATA_DIR);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error))
        if (std::filesystem::exists(entry.path() / "groundtruth.txt"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Without sequences the suite below has no tests at all, and this skip is what makes that visible
// in the results.
TEST(FenwixOnSharedDataFolder, IsPresent) {
    if (sharedSequences().empty()) GTEST_SKIP() << "no sequences in " << SHARED_DATA_DIR;
}

TEST_P(FenwixOnSharedData, CompletesTheSequence) {
    const std::filesystem::path dir = std::filesystem::path(SHARED_DATA_DIR) / GetParam();
    std::ifstream file(dir / "groundtruth.txt");
    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    trax::Region region;
    std::string error;
    ASSERT_TRUE(trax::Region::decode(line, region, error)) << error;
    // Counts up to the first missing number, so a gap in the numbering ends the sequence there.
    size_t frames = 0;
    while (std::filesystem::exists(framePath(dir.string(), frames))) ++frames;
    ASSERT_GT(frames, 1u);

    trax::ExitStatus exit;
    std::vector<trax::Region> answers;
    ASSERT_NO_THROW(answers = serve(dir.string(), frames, region, exit));
    EXPECT_TRUE(exit.success()) << exit.describe();
    ASSERT_EQ(answers.size(), frames);
    // Holds for the reply to the initialisation too, even when the ground truth line is a polygon.
    for (const trax::Region& answer : answers)
        EXPECT_EQ(answer.type(), trax::TRAX_REGION_RECTANGLE);
}

// GoogleTest reports a parameterised suite without instances as a failure, which an absent data
// folder would cause.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FenwixOnSharedData);
INSTANTIATE_TEST_SUITE_P(Sequences, FenwixOnSharedData, testing::ValuesIn(sharedSequences()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // GoogleTest takes only letters, digits and underscores here, so
                             // ball-1 becomes ball_1. Names must stay distinct after this: folders
                             // a-b and a_b would clash.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
