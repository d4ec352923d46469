// The live command line.

#include <gtest/gtest.h>

#include "LiveArgs.h"

TEST(LiveArgs, ReadsEveryOption) {
    LiveArgs args;
    ASSERT_EQ(parseLiveArgs({"--tracker", "fenwix", "--video", "clip.avi", "--box", "1,-2,30,40",
                             "--output", "boxes.txt", "--debug"},
                            args),
              "");
    EXPECT_EQ(args.kind, "fenwix");
    EXPECT_EQ(args.video, "clip.avi");
    EXPECT_EQ(args.camera, 0);
    ASSERT_TRUE(args.box);
    EXPECT_EQ(*args.box, cv::Rect(1, -2, 30, 40));
    EXPECT_TRUE(args.corners.empty());
    EXPECT_EQ(args.output, "boxes.txt");
    EXPECT_TRUE(args.debug);

    LiveArgs camera;
    ASSERT_EQ(parseLiveArgs({"--camera", "2", "--tracker", "nalvex"}, camera), "");
    EXPECT_EQ(camera.camera, 2);
    EXPECT_FALSE(camera.box);
    EXPECT_FALSE(camera.debug);
}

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
    const struct { std::vector<std::string> args; const char* message; } cases[] = {
        {{}, "--tracker is required"},
        {{"--video", "a.avi"}, "--tracker is required"},
        {{"--tracker"}, "--tracker needs a value"},
        {{"--tracker", "fenwix", "--fast"}, "unknown argument --fast"},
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
    const char* const badBoxes[] = {"",        "1,2,3",   "1,2,0,4",   "1,2,3,-4", "1,2,3,4,",
                                    "1,2,3.5,4", "a,b,c,d", "1,2,3,4,5", "1,2,nan,4",
                                    "1,2,3e9,4", "1,2,3,4,5,6,7,NaN"};
    for (const char* box : badBoxes) {
        LiveArgs args;
        EXPECT_NE(parseLiveArgs({"--tracker", "fenwix", "--box", box}, args).find("--box needs"),
                  std::string::npos)
            << box;
    }
}
