// Keyboard control of the debug switches and the training listing.

#include <functional>

#include <gtest/gtest.h>

#include "NalvexTestSupport.h"
#include "host/Log.h"
#include "ui/RecordingDisplay.h"

using namespace nalvextest;

namespace {

// The recording display hands out scripted keys and notes the length of each wait, so no window or
// real key press is needed. `console` is declared after the tracker and therefore captures only
// what is printed once the tracker exists. A capture made inside a test nests: it gives the output
// back to this one when it ends.
class NalvexKeyboard : public ::testing::Test {
protected:
    void SetUp() override { Log::setLevel(1); }
    void TearDown() override { Log::setLevel(0); }
    ScopedRecordingDisplay display;
    Nalvex t;
    ConsoleCapture console;
};

}  // namespace

TEST_F(NalvexKeyboard, KeysToggleAndAnnounce) {
    // The announcement shows the requested level, the state the one that results. Lowering from -1
    // announces -2 but stays at -1, and raising from 3 announces 4 but stays at 3, so the level
    // keeps within -1 to 3.
    const struct {
        int key;
        std::function<void(Nalvex&)> before;
        std::function<bool(const Nalvex&)> after;
        std::string announcement;
    } cases[] = {
        {'\'', [](Nalvex& n) { n.debugLevel = -1; }, [](const Nalvex& n) { return n.debugLevel == -1; },
         "Setting [Lowering Debug level:-2]\n"},
        {'\'', [](Nalvex& n) { n.debugLevel = 2; }, [](const Nalvex& n) { return n.debugLevel == 1; },
         "Setting [Lowering Debug level:1]\n"},
        {236, [](Nalvex& n) { n.debugLevel = 3; }, [](const Nalvex& n) { return n.debugLevel == 3; },
         "Setting [Increasing Debug level:4]\n"},
        // Only the low byte counts, whatever the sign or the modifier bits.
        {236 - 256, [](Nalvex& n) { n.debugLevel = 0; }, [](const Nalvex& n) { return n.debugLevel == 1; },
         "Setting [Increasing Debug level:1]\n"},
        {0x100000 | 236, [](Nalvex& n) { n.debugLevel = 1; },
         [](const Nalvex& n) { return n.debugLevel == 2; }, "Setting [Increasing Debug level:2]\n"},
        {'d', [](Nalvex& n) { n.setDebug(false); },
         [](const Nalvex& n) { return n.debug && n.drawKeyPoint && n.debugLevel == 1; },
         "Setting [Toggle debug, now: 1]\n"},
        {'f', [](Nalvex&) {}, [](const Nalvex& n) { return n.intelligentFallback; },
         "Setting [Intelligent Fallback:1]\n"},
        {'s', [](Nalvex&) {}, [](const Nalvex& n) { return n.debugScale; }, "Setting [Debug Scale:1]\n"},
        {'k', [](Nalvex&) {}, [](const Nalvex& n) { return n.drawKeyPoint; },
         "Setting [Toggle DrawKeyPoint]\n"},
        {'j', [](Nalvex&) {}, [](const Nalvex& n) { return n.drawKPNegativeDiscarded; },
         "Setting [Toggle drawKPNegativeDiscarded]\n"},
        {'h', [](Nalvex&) {}, [](const Nalvex& n) { return n.houghDebug; },
         "Setting [Toggle Hough Debug]\n"},
    };
    for (const auto& c : cases) {
        Nalvex n;
        c.before(n);
        display->keys = {c.key};
        display->keyWaits.clear();
        // Started after the tracker is built, so that nothing its constructor prints can upset the
        // exact comparison of the text.
        ConsoleCapture local;
        EXPECT_TRUE(n.keyboardCallback(5));
        EXPECT_TRUE(c.after(n)) << c.key;
        EXPECT_EQ(local.text(), c.announcement);
        EXPECT_EQ(display->keyWaits, (std::vector<int>{5, 500})) << c.key;  // cset waits 500 ms
    }
}

TEST_F(NalvexKeyboard, EscapeUnboundAndPause) {
    const Nalvex fresh;
    display->keys = {27};
    EXPECT_FALSE(t.keyboardCallback(0));
    // -1 is what a key wait returns when no key came; like an unbound key it must change nothing
    // and let the loop go on. Only Escape, above, gives false.
    for (const int key : {int('x'), -1}) {
        display->keys = {key};
        EXPECT_TRUE(t.keyboardCallback(0));
    }
    EXPECT_EQ(t.debugLevel, fresh.debugLevel);
    EXPECT_EQ(t.intelligentFallback, fresh.intelligentFallback);
    // Has to come before the pause, since this capture keeps growing; the exact text expected
    // below also depends on it being empty here.
    EXPECT_EQ(console.text(), "");

    display->keys = {'p', ' '};  // the pause waits for any key
    display->keyWaits.clear();
    EXPECT_TRUE(t.keyboardCallback(3));
    EXPECT_EQ(console.text(), "\n======\nPaused\n");
    // First the caller's wait of 3 ms, then 0, which waits without a time limit. The 500 ms wait
    // of the announced switches does not occur.
    EXPECT_EQ(display->keyWaits, (std::vector<int>{3, 0}));
}

TEST_F(NalvexKeyboard, TrainingListing) {
    useDotEngines(t, {"DOT"});
    t.debug = false;
    t.filterPositiveKeypoints = false;
    // Two keypoints each make 300 in all. Samples 1, 51 and 101 are negative, which gives 3
    // negative images and 6 negative keypoints. The first dot starts at 1, the least value the
    // stub detects, so sample 0 has two as well.
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(t.addTrainingSample(dotImage(40, 40, {{5, 5, 1 + i}, {20, 20, 200}}), i % 50 == 1));
    t.trainingPool[1].usage = 4;
    t.trainingPool[2].usage = 3;
    // Set directly on the sample, so the tracker's own key counter stays 0: the listing shows
    // "positive key: 0" from the counter but "Total key images 1" from the flags. Its "Total frame
    // covered: 3" is this sample's usage, without the 4 of the negative one.
    t.trainingPool[2].keySample = true;
    t.trainingPool[2].label = "door";
    for (const bool all : {false, true}) {
        ConsoleCapture listing;
        display->keys = {' '};  // the listing waits for a key
        t.debugTrains(all, "now");
        const std::string text = listing.text();
        // rfind from position 0 can match only at the start, so this checks a prefix.
        EXPECT_EQ(text.rfind("\n\n= Training image usage: [imageIdx]=>[count]\n", 0), 0u);
        EXPECT_NE(text.find("ImageIdx: 1 used 4 times (negative) added at: 0\n"), std::string::npos);
        EXPECT_NE(text.find("ImageIdx: 2 used 3 times (KEY) (door) added at: 0\n"), std::string::npos);
        EXPECT_NE(text.find("ImageIdx: 100 used"), std::string::npos);
        // The short listing ends after index 100 with a line of dots; the full one runs to 149 and
        // has no such line.
        EXPECT_EQ(text.find("ImageIdx: 101 used") == std::string::npos, !all);
        EXPECT_EQ(text.find("ImageIdx: 149 used") == std::string::npos, !all);
        EXPECT_EQ(text.find("\n...\n") != std::string::npos, !all);
        EXPECT_NE(text.find("Total training images: 150 (positive key: 0) with negative images: 3\n"
                            "Total keypoint found: 300, negatives: 6\n\n"
                            "Total frame covered: 3\nTotal key images 1\n\n"),
                  std::string::npos)
            << text;
    }
}
