// The live command line.

#include <gtest/gtest.h>

#include "LiveArgs.h"

// The parser returns an empty string on success and a message otherwise. A box of four whole
// numbers fills only the optional rectangle and leaves the corners empty, and a negative position
// is accepted.
TEST(LiveArgs, ReadsEveryOption) {
    LiveArgs args;
    ASSERT_EQ(parseLiveArgs({"--tracker", "fenwix", "--video", "clip.avi", "--box", "1,-2,30,40",
                             "--output", "boxes.txt", "--debug"},
                            args),
              "");
    EXPECT_EQ(args.kind, "fenwix");
    EXPECT_EQ(args.video, "clip.avi");
    EXPECT_EQ(args.camera, 0);
    // Stops the test here if no box was stored, since the next line dereferences the optional.
    ASSERT_TRUE(args.box);
    EXPECT_EQ(*args.box, cv::Rect(1, -2, 30, 40));
    EXPECT_TRUE(args.corners.empty());
    EXPECT_EQ(args.output, "boxes.txt");
    EXPECT_TRUE(args.debug);

    LiveArgs camera;
    // Options may come in any order: here the source precedes the tracker.
    ASSERT_EQ(parseLiveArgs({"--camera", "2", "--tracker", "nalvex"}, camera), "");
    EXPECT_EQ(camera.camera, 2);
    EXPECT_FALSE(camera.box);
    EXPECT_FALSE(camera.debug);
}

// Eight numbers are four corners, kept as given, and the box is their whole-pixel bounding
// rectangle. Across, 292.23 goes down to 292 and 438.19 reaches into pixel 438, so the width is
// 439 - 292 = 147; down, 261 - 128 = 133.
TEST(LiveArgs, APolygonBoxIsTheOfflineRunsBox) {
    LiveArgs args;
    ASSERT_EQ(parseLiveArgs({"--tracker", "fenwix", "--box",
                             "334.020,128.360,438.190,188.780,396.390,260.830,292.230,200.410"},
                            args),
              "");
    EXPECT_EQ(*args.box, cv::Rect(292, 128, 147, 133));
    ASSERT_EQ(args.corners.size(), 4u);
    EXPECT_EQ(args.corners[1], cv::Point2f(438.19f, 188.78f));
}

TEST(LiveArgs, RefusesWhatItCannotUse) {
    // Messages are compared whole, so changing their wording means changing this table. Several
    // rows pin which complaint is given: a playback option without a video is refused whether a
    // camera is named or not, and a box with a nan is reported as not finite rather than as the
    // wrong shape.
    const struct { std::vector<std::string> args; const char* message; } cases[] = {
        {{}, "--tracker is required"},
        {{"--video", "a.avi"}, "--tracker is required"},
        {{"--tracker"}, "--tracker needs a value"},
        {{"--tracker", "fenwix", "--slow"}, "unknown argument --slow"},
        {{"--tracker", "fenwix", "--fast"},
         "--fps, --fast and --exit-at-end need a --video (a camera keeps its own pace)"},
        {{"--tracker", "fenwix", "--camera", "1", "--exit-at-end"},
         "--fps, --fast and --exit-at-end need a --video (a camera keeps its own pace)"},
        {{"--tracker", "fenwix", "--video", "a.avi", "--fast", "--fps", "10"},
         "--fast and --fps exclude each other"},
        {{"--tracker", "fenwix", "--video", "a.avi", "--fps", "0.5"},
         "--fps needs a number of frames a second from 1 to 1000, not '0.5'"},
        {{"--tracker", "fenwix", "--video", "a.avi", "--fps", "nan"},
         "--fps needs a number of frames a second from 1 to 1000, not 'nan'"},
        {{"--tracker", "fenwix", "--box", "1,2,nan,4"}, "--box needs finite numbers, not '1,2,nan,4'"},
        {{"--tracker", "fenwix", "--box", "1,2,-0.5,4"},
         "--box needs X,Y,W,H with W and H above 0, not '1,2,-0.5,4'"},
        {{"--tracker", "fenwix", "clip.avi"}, "unknown argument clip.avi"},
        {{"--tracker", "fenwix", "--camera", "x"}, "--camera needs a device number, not 'x'"},
        {{"--tracker", "fenwix", "--camera", "-1"}, "--camera needs a device number, not '-1'"},
        {{"--tracker", "fenwix", "--camera", "1", "--video", "a.avi"},
         "--camera and --video exclude each other"},
        {{"--tracker", "fenwix", "--video", ""}, "--video needs a file name"},
        {{"--tracker", "fenwix", "--output", ""}, "--output needs a file name"},
    };
    for (const auto& c : cases) {
        LiveArgs args;
        EXPECT_EQ(parseLiveArgs(c.args, args), c.message);
    }
    // These must fail with some complaint about the box, whichever it is. They cover wrong counts
    // (three, five), empty fields, trailing separators or text, zero and negative sizes, and
    // numbers that are not finite. 3e9 is finite but exceeds a 32-bit int, and 1e999 overflows a
    // double.
    const char* const badBoxes[] = {"",          "1,2,3",     "1,2,0,4",     "1,2,3,-4",
                                    "1,2,3,4,",  "a,b,c,d",   "1,2,3,4,5",   "1,2,nan,4",
                                    "1,2,3e9,4", "1,2,inf,4", "1,2,0.0,4",   "1,2,3,4,5,6,7,NaN",
                                    "1,,2,3,4",  ",1,2,3,4",  "1;2;3;4",     "1,2,3,4x",
                                    "1 2 3 4 ,", "1,2,3,1e999"};
    for (const char* box : badBoxes) {
        LiveArgs args;
        EXPECT_NE(parseLiveArgs({"--tracker", "fenwix", "--box", box}, args).find("--box needs"),
                  std::string::npos)
            << box;
    }
}

// A box with fractions is read as the TraX host reads a rectangle: each field
// rounded half away from zero, the corners (x, y) to (x+w-1, y+h-1) in floats.
// Ground-truth lines separate their numbers with commas, tabs or spaces.
TEST(LiveArgs, AFractionalBoxIsTheServedProgramsBox) {
    // The far corners follow from the text's numbers, not from the rounded box: 243.05 + 115.9 - 1
    // = 357.95 and 165.16 + 112.68 - 1 = 276.84.
    const std::vector<cv::Point2f> otb = {
        {243.05f, 165.16f}, {357.95f, 165.16f}, {357.95f, 276.84f}, {243.05f, 276.84f}};
    // All four spellings of the first box must give the same result, including one ending in a
    // carriage return, as lines from files with CRLF endings do. In the negative case -2.5 rounds
    // to -3 and -0.4 to 0, while the corners keep the fractions. Whether a box counts as whole
    // depends on the values, not the spelling, so 1.0 and 30.0 yield no corners.
    const struct { const char* text; cv::Rect box; std::vector<cv::Point2f> corners; } cases[] = {
        {"243.05,165.16,115.9,112.68", {243, 165, 116, 113}, otb},
        {"243.05\t165.16\t115.9\t112.68\r", {243, 165, 116, 113}, otb},
        {" 243.05 165.16  115.9 112.68", {243, 165, 116, 113}, otb},
        {"243.05, 165.16 ,115.9,  112.68", {243, 165, 116, 113}, otb},
        {"10.5,20.5,30.5,40.5", {11, 21, 31, 41}, {{10.5f, 20.5f}, {40, 20.5f}, {40, 60}, {10.5f, 60}}},
        {"-2.5,-0.4,8.5,6.25", {-3, 0, 9, 6}, {{-2.5f, -0.4f}, {5, -0.4f}, {5, 4.85f}, {-2.5f, 4.85f}}},
        {"1.0,2,30.0,40", {1, 2, 30, 40}, {}},  // whole numbers: the integer box
        {"1 -2\t30 40", {1, -2, 30, 40}, {}},
    };
    for (const auto& c : cases) {
        cv::Rect box;
        std::vector<cv::Point2f> corners;
        ASSERT_EQ(parseBox(c.text, box, corners), "") << c.text;
        EXPECT_EQ(box, c.box) << c.text;
        // A size mismatch must end the test before the loop indexes the expected corners.
        ASSERT_EQ(corners.size(), c.corners.size()) << c.text;
        for (size_t i = 0; i < corners.size(); ++i) {
            // Corners are sums in float, so they are compared within a few units in the last place
            // instead of exactly.
            EXPECT_FLOAT_EQ(corners[i].x, c.corners[i].x) << c.text << " corner " << i;
            EXPECT_FLOAT_EQ(corners[i].y, c.corners[i].y) << c.text << " corner " << i;
        }
    }
}

TEST(LiveArgs, AFileIsPlayedAtTheRateAskedForItsOwnOr25) {
    // A rate given with --fps wins over the file's own, the file's own wins over the default of
    // 25, and an own rate of 0 counts as unknown. --fast yields 0 whatever the file says, so 0 as
    // a result means no pacing, not an unknown rate.
    const struct { std::vector<std::string> options; double ownRate, rate; } cases[] = {
        {{}, 30, 30},
        {{}, 0, 25},  // unknown, numbered images among them
        {{"--fps", "12.5"}, 30, 12.5},
        {{"--fps", "12.5"}, 0, 12.5},
        {{"--fast"}, 30, 0},
        {{"--fast", "--exit-at-end"}, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> line = {"--tracker", "fenwix", "--video", "a.avi"};
        // The options go after a valid base line, because --fps and --fast are refused without a
        // video.
        line.insert(line.end(), c.options.begin(), c.options.end());
        LiveArgs args;
        ASSERT_EQ(parseLiveArgs(line, args), "");
        EXPECT_EQ(playbackRate(args, c.ownRate), c.rate) << c.options.size() << " options";
    }
    // Ending at the last frame and playing without pacing are separate choices: --exit-at-end
    // alone must not switch on fast.
    LiveArgs args;
    ASSERT_EQ(parseLiveArgs({"--tracker", "fenwix", "--video", "a.avi", "--exit-at-end"}, args), "");
    EXPECT_TRUE(args.exitAtEnd);
    EXPECT_FALSE(args.fast);
}
