/*
 * Drives whole Fenwix runs over synthetic frames and checks how cells vote for the box's
 * displacement, how they are judged, disabled and brought back, and how the box and the grey
 * buffers behave at their limits. A typical test lets startFenwix take frame 1, adds cells of
 * known place and weight, and hands a shifted frame to trackFrame, which tracks it as frame 2 and
 * returns the printed text. Results are read from that text and from the public fields.
 */
#include <gtest/gtest.h>

#include "Helper/helper.h"
#include "fenwix/Fenwix.h"
#include "frames.h"
#include "ui/RecordingDisplay.h"

namespace {

// Keeps 20 pixels to each border of a 640x480 frame. The displacements chosen with it stay within
// 6 pixels, so the box moves without clipping and its size can be compared unchanged.
const cv::Rect wholeBox(20, 20, 600, 440);

// A group of cells of side 10 in the band [x0, x1) whose content moves by
// `shift`, all with the same weight.
struct Group {
    cv::Point shift;
    int cells;
    int weight;
};

// Lays out each group's cells in a band of its own, in group order, and
// returns the frame that moves every band by its group's shift.
cv::Mat placeGroups(Fenwix& fenwix, const cv::Mat& first, const std::vector<Group>& groups) {
    const int bandWidth = first.cols / int(groups.size());
    std::vector<Band> bands;
    for (size_t g = 0; g < groups.size(); ++g) {
        const int x0 = int(g) * bandWidth;
        bands.push_back({x0, x0 + bandWidth, groups[g].shift});
        for (int i = 0; i < groups[g].cells; ++i) {
            // Cells stand 12 pixels apart, so squares of side 10 leave a gap of 2. The 70 keeps 30
            // pixels free on the left and at least 42 on the right, away from content that moves
            // differently. Four bands of 160 get 90 / 12 = 7 columns each. A band narrower than 82
            // pixels would give 0 columns and a division by zero.
            const int columns = (bandWidth - 70) / 12;
            const cv::Point tl(x0 + 30 + 12 * (i % columns), 40 + 12 * (i / columns));
            addCellAt(fenwix, tl, 10, groups[g].weight);
        }
    }
    return movedBands(first, bands);
}

// The count belongs to the most voted displacement, which need not be the one printed beside it:
// the 39-vote row below expects (6, 0) with 39 votes, although (6, 0) itself has 25.
std::string votesLine(cv::Point best, int votes) {
    return "BestDisplacement: [" + std::to_string(best.x) + ", " + std::to_string(best.y) +
           "], with votes: " + std::to_string(votes) + "\n";
}

}  // namespace

// A displacement with 40 votes wins outright; below that the vote-weighted median decides. In the
// mode row 8 cells of 5 votes give (3, 0) its 40, although the median of all 85 votes lies at 6.
// In the 39-vote row the shifts 3, 6 and 7 have 7 * 5 + 4 = 39, 25 and 20 votes, 84 in all, and
// counting up from 3 passes the half, 42, within the votes for 6.
TEST(FenwixVoting, ModeFromFortyVotesOtherwiseWeightedMedian) {
    const struct {
        const char* name;
        std::vector<Group> groups;
        cv::Point chosen;
        int votes;
    } cases[] = {
        {"50 cells agree", {{{3, -2}, 50, 0}}, {3, -2}, 50},
        {"21 against 20: the medians", {{{1, 0}, 20, 0}, {{0, 0}, 21, 0}}, {0, 0}, 21},
        // Weight 40 and more gives 5 votes, 30 to 39 gives 4.
        {"40 votes on one key: the mode",
         {{{3, 0}, 8, 40}, {{6, 0}, 5, 40}, {{7, 0}, 4, 40}},
         {3, 0},
         40},
        {"39 votes: the vote-weighted median",
         {{{3, 0}, 7, 40}, {{3, 0}, 1, 30}, {{6, 0}, 5, 40}, {{7, 0}, 4, 40}},
         {6, 0},
         39},
        {"equal totals: the first to reach it", {{{2, 0}, 8, 40}, {{5, 0}, 8, 40}}, {2, 0}, 40},
        {"weights 10 to 19 give two votes", {{{0, 4}, 20, 10}}, {0, 4}, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat first = noiseFrame();
        Fenwix fenwix;
        // Passing true leaves the tracker without cells of its own: the tests index trackers from
        // the first cell they add themselves.
        startFenwix(fenwix, first, wholeBox, true);
        const cv::Mat second = placeGroups(fenwix, first, c.groups);
        const std::string out = trackFrame(fenwix, second);
        EXPECT_NE(out.find(votesLine(c.chosen, c.votes)), std::string::npos) << out;
        EXPECT_EQ(fenwix.currentBB.tl(), wholeBox.tl() + c.chosen);
        EXPECT_EQ(fenwix.currentBB.size(), wholeBox.size());
        // Every group lies within 7 pixels of the choice: all stay enabled.
        for (const LocalTracker& cell : fenwix.trackers)
            EXPECT_EQ(cell.state, LocalTracker::Inlier);
        EXPECT_NE(out.find("Trackers: " + std::to_string(fenwix.trackers.size()) +
                           ", inlier: " + std::to_string(fenwix.trackers.size()) +
                           ", transition: 0, disabled now: 0\n"),
                  std::string::npos)
            << out;
    }
}

// The limit holds per axis and includes 7: (-7, 7) stays enabled although its length is about 9.9,
// while (8, 0) is disabled. Eight cells of weight 40 give (0, 0) its 8 * 5 = 40 votes, so the
// single cell of weight 0 cannot change the choice and is only judged against it.
TEST(FenwixJudging, DisagreementBeyondMaxDisplacementDiffDisables) {
    const struct {
        cv::Point shift;
        bool disabled;
    } cases[] = {{{7, 0}, false}, {{8, 0}, true}, {{-7, 7}, false}, {{0, -8}, true}};
    for (const auto& c : cases) {
        for (const bool debug : {false, true}) {
            SCOPED_TRACE(testing::Message() << "shift " << c.shift << ", debug " << debug);
            const cv::Mat first = noiseFrame();
            Fenwix fenwix;
            startFenwix(fenwix, first, wholeBox, true);
            const cv::Mat second = placeGroups(fenwix, first, {{{0, 0}, 8, 40}, {c.shift, 1, 0}});
            fenwix.debug = debug;
            ScopedRecordingDisplay display;
            const std::string out = trackFrame(fenwix, second);
            ASSERT_NE(out.find(votesLine({0, 0}, 40)), std::string::npos) << out;
            const LocalTracker& cell = fenwix.trackers.back();
            EXPECT_EQ(cell.displacement, c.shift);
            EXPECT_EQ(cell.state, c.disabled ? LocalTracker::Outlier : LocalTracker::Inlier);
            EXPECT_EQ(cell.disabledFrame, c.disabled ? 2 : -10);
            EXPECT_EQ(cell.weight, c.disabled ? 0 : 1);
            const int red = countColour(fenwix.frame, cv::Vec3b(0, 0, 255));
            EXPECT_EQ(red > 0, c.disabled && debug);
            if (red > 0) {
                EXPECT_EQ(fenwix.frame.at<cv::Vec3b>(cell.tl), cv::Vec3b(0, 0, 255));
            }
            // With debug every enabled cell is drawn at the end of the frame.
            EXPECT_EQ(countColour(fenwix.frame, cv::Vec3b(0, 255, 0)) > 0, debug);
            EXPECT_TRUE(display->shown.empty());
        }
    }
}

TEST(FenwixJudging, UnmatchedCellIsJudgedOnItsOldDisplacement) {
    const cv::Mat first = noiseFrame();
    Fenwix fenwix;
    startFenwix(fenwix, first, cv::Rect(400, 100, 230, 300), true);
    for (int i = 0; i < 8; ++i) addCellAt(fenwix, {420 + 12 * i, 150}, 10, 40);
    // Search windows reaching 5 pixels past the right border: not matched.
    addCellAt(fenwix, {615, 200});
    // addCellAt returns the cell, so its past displacement can be set here. (2, 1) is one pixel
    // per axis from the chosen (3, 0): the cell stays enabled without having been matched, and its
    // weight still rises.
    addCellAt(fenwix, {615, 250}).displacement = cv::Point(2, 1);
    // The top-left corner outside the search area (340..690 x 25..475).
    addCellAt(fenwix, {420, 10});

    const std::string out = trackFrame(fenwix, moved(first, {3, 0}));
    ASSERT_NE(out.find(votesLine({3, 0}, 40)), std::string::npos) << out;
    const LocalTracker& freshCell = fenwix.trackers[8];
    const LocalTracker& settledCell = fenwix.trackers[9];
    const LocalTracker& away = fenwix.trackers[10];
    // A new cell's last update is its placement from (0, 0): far from (3, 0).
    EXPECT_EQ(freshCell.tl, cv::Point(615, 200));
    EXPECT_EQ(freshCell.state, LocalTracker::Outlier);
    EXPECT_EQ(freshCell.disabledFrame, 2);
    EXPECT_EQ(settledCell.tl, cv::Point(615, 250));
    EXPECT_EQ(settledCell.state, LocalTracker::Inlier);
    EXPECT_EQ(settledCell.weight, 1);
    EXPECT_EQ(away.state, LocalTracker::Outlier);
    // Leaving the search area records frame 0, not the current frame 2 that a failed judging
    // records, which tells the two routes into Outlier apart.
    EXPECT_EQ(away.disabledFrame, 0);
    EXPECT_EQ(away.tl, cv::Point(420, 10));
}

// Two regimes bring disabled cells back. The emergency one acts at 2 inliers of 20 but not at 3,
// takes cells disabled at least two frames ago and asks for 1 agreeing frame. The periodic one
// acts at frame 30 but not 29, with a ratio of 0.40 but not 0.45, and asks for 3. It takes cells
// disabled more than 20 frames ago: 30 - 9 = 21 qualifies, 30 - 10 = 20 does not.
TEST(FenwixReenabling, RegimesByInlierRatioAndFrame) {
    const struct {
        const char* name;
        int inliers;        // of 20 cells; the others are disabled
        int frame;          // the frame tracked
        int disabledAt;     // frame the disabled cells were disabled at
        int reinitialised;  // disabled cells brought back
        int neededFrames;   // their transitionFrames
    } cases[] = {
        {"3 of 20 is 0.15: no emergency", 3, 2, 0, 0, 0},
        {"2 of 20: emergency", 2, 2, 0, 18, 1},
        {"emergency needs two frames since disabling", 2, 3, 2, 0, 0},
        {"emergency, disabled two frames ago", 2, 4, 2, 18, 1},
        {"9 of 20 is 0.45 at frame 30: no periodic call", 9, 30, 0, 0, 0},
        {"8 of 20 at frame 30: periodic", 8, 30, 0, 12, 3},
        {"periodic takes frame 9", 6, 30, 9, 14, 3},
        {"periodic leaves frame 10", 6, 30, 10, 0, 0},
        {"8 of 20 at frame 29: not a periodic frame", 8, 29, 0, 0, 0},
        {"8 of 20 at frame 15: cells disabled at 0 not yet due", 8, 15, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat first = noiseFrame();
        Fenwix fenwix;
        startFenwix(fenwix, first, wholeBox, true);
        const cv::Mat same = placeGroups(fenwix, first, {{{0, 0}, 20, 0}});
        for (int i = c.inliers; i < 20; ++i)
            fenwix.trackers[size_t(i)].setStateOutlier(c.disabledAt);
        fenwix.frameCount = c.frame - 1;
        const std::string out = trackFrame(fenwix, same);
        int back = 0;
        for (int i = c.inliers; i < 20; ++i) {
            const LocalTracker& cell = fenwix.trackers[size_t(i)];
            if (cell.state == LocalTracker::Outlier) continue;
            ++back;
            EXPECT_EQ(cell.state, LocalTracker::Transition);
            EXPECT_EQ(cell.transitionFrames, c.neededFrames);
            EXPECT_EQ(cell.tl, wholeBox.tl() + cell.offset);
        }
        EXPECT_EQ(back, c.reinitialised) << out;
        if (c.reinitialised > 0) {
            EXPECT_NE(out.find("Reinitialized: " + std::to_string(back) + "\n"), std::string::npos);
        }
    }
}

// Frame 2 finds 2 inliers of 20 and brings 18 cells back with one agreeing frame to show. Frame 3
// counts only the 2 inliers' votes and then promotes the 18, so frame 4 is the first with 20
// votes. Weights are still below 10, which leaves each cell a single vote.
TEST(FenwixReenabling, EmergencyCellVotesFromTheFrameAfterItAgreed) {
    const cv::Mat first = noiseFrame();
    Fenwix fenwix;
    startFenwix(fenwix, first, wholeBox, true);
    const cv::Mat same = placeGroups(fenwix, first, {{{0, 0}, 20, 0}});
    for (size_t i = 2; i < 20; ++i) fenwix.trackers[i].setStateOutlier(0);

    const std::string second = trackFrame(fenwix, same);
    EXPECT_NE(second.find("Reinitialized: 18\n"), std::string::npos) << second;
    const std::string third = trackFrame(fenwix, same);
    // Promoted in this frame's judging, after the two inliers voted.
    EXPECT_NE(third.find(votesLine({0, 0}, 2)), std::string::npos) << third;
    EXPECT_NE(third.find("Trackers: 20, inlier: 20, transition: 0"), std::string::npos) << third;
    const std::string fourth = trackFrame(fenwix, same);
    EXPECT_NE(fourth.find(votesLine({0, 0}, 20)), std::string::npos) << fourth;
}

// The box first ends at 640, the frame's width. Moving by 5 would end it at 645, so the width
// drops from 80 to 75. The move back keeps 75, and the box then ends at 635.
TEST(FenwixBox, ClippingAtTheBorderIsPermanent) {
    const cv::Mat first = noiseFrame();
    Fenwix fenwix;
    startFenwix(fenwix, first, cv::Rect(560, 100, 80, 60), false);
    ASSERT_FALSE(fenwix.trackers.empty());
    const cv::Mat second = moved(first, {5, 0});
    trackFrame(fenwix, second);
    EXPECT_EQ(fenwix.currentBB, cv::Rect(565, 100, 75, 60));
    trackFrame(fenwix, moved(second, {-5, 0}));
    EXPECT_EQ(fenwix.currentBB, cv::Rect(560, 100, 75, 60));
}

TEST(FenwixBox, FollowsATranslatingTexture) {
    cv::Mat frame = noiseFrame();
    Fenwix fenwix;
    startFenwix(fenwix, frame, cv::Rect(200, 150, 96, 72), false);
    for (int i = 0; i < 20; ++i) {
        frame = moved(frame, {3, -1}, 100 + i);
        trackFrame(fenwix, frame, 0);
    }
    EXPECT_EQ(fenwix.currentBB, cv::Rect(260, 130, 96, 72));
}

TEST(FenwixBox, FirstAnswerIsFirstBBEvenOutsideTheImage) {
    const cv::Rect boxes[] = {{-50, -30, 100, 80},
                              {600, 450, 100, 80},
                              {1000, 1000, 50, 50},
                              {100, 100, -40, -30},
                              {100, 100, 0, 0}};
    const cv::Mat image(480, 640, CV_8UC1);
    for (const cv::Rect& box : boxes) {
        SCOPED_TRACE(testing::Message() << box);
        const cv::Mat first = noiseFrame();
        Fenwix fenwix;
        startFenwix(fenwix, first, box, false);
        EXPECT_EQ(fenwix.currentBB, box);
        for (const LocalTracker& cell : fenwix.trackers)
            if (!rectInsideImageCheck(image, cell.square())) {
                EXPECT_EQ(cell.state, LocalTracker::Outlier);
                EXPECT_EQ(cell.disabledFrame, 0);
            }
        ASSERT_NO_THROW(trackFrame(fenwix, moved(first, {2, 2}), 0));
        // Clipping a box that is already clipped changes nothing, so comparing the box with its
        // clipped copy shows that it was cut to the image, without an expected rectangle for each
        // start box.
        cv::Rect clipped = fenwix.currentBB;
        rectInsideImage(image, clipped);
        EXPECT_EQ(fenwix.currentBB, clipped);
    }
}

// A 4x4 box holds no cell, so there is neither a vote nor an inlier to count. The loop covers
// frames 2 to 31 and so passes frame 30, where periodic re-enabling acts when cells exist.
TEST(FenwixBox, NoCellsNeverMove) {
    cv::Mat frame = noiseFrame();
    Fenwix fenwix;
    startFenwix(fenwix, frame, cv::Rect(300, 200, 4, 4), false);
    ASSERT_TRUE(fenwix.trackers.empty());
    for (int i = 0; i < 30; ++i) {
        frame = moved(frame, {4, 0}, 200 + i);
        const std::string out = trackFrame(fenwix, frame);
        EXPECT_EQ(out.find("Reinitialized"), std::string::npos);
    }
    EXPECT_EQ(fenwix.currentBB, cv::Rect(300, 200, 4, 4));
}

// The first trackFrame call starts from firstBB, and the same Fenwix then gets the other sizes, so
// its previous frame and the new one can differ. Only the absence of an exception is checked, not
// a position.
TEST(FenwixFrames, TinyAndChangingFramesDoNotFail) {
    const struct {
        const char* name;
        std::vector<cv::Size> sizes;
        cv::Rect box;
    } cases[] = {
        {"1x1 frames", {{1, 1}, {1, 1}, {1, 1}}, {0, 0, 1, 1}},
        {"frames smaller than a search window", {{30, 20}, {30, 20}}, {2, 2, 20, 14}},
        {"frame shrinks", {{640, 480}, {320, 240}, {320, 240}}, {200, 150, 96, 72}},
        {"frame grows", {{320, 240}, {640, 480}, {640, 480}}, {100, 100, 96, 72}},
        {"frame shrinks, then grows",
         {{640, 480}, {640, 480}, {640, 480}, {60, 60}, {640, 480}},
         {30, 30, 60, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fenwix fenwix;
        fenwix.debug = false;
        fenwix.firstBB = c.box;
        for (size_t i = 0; i < c.sizes.size(); ++i)
            ASSERT_NO_THROW(trackFrame(fenwix, noiseFrame(c.sizes[i], 1), 0)) << "frame " << i;
    }
}

TEST(FenwixFrames, CellOutsideTheSmallerPreviousFrameIsNotMatched) {
    // After a 60x60 frame, the cells whose square that frame does not hold
    // have no template on the next, larger frame: they keep their place.
    const cv::Mat large = noiseFrame(cv::Size(640, 480), 1);
    Fenwix fenwix;
    startFenwix(fenwix, large, cv::Rect(30, 30, 60, 60), true);
    addCellAt(fenwix, cv::Point(25, 25), 10);  // inside the small frame
    addCellAt(fenwix, cv::Point(55, 45), 10);  // reaches past its right edge
    addCellAt(fenwix, cv::Point(70, 70), 10);  // wholly past it
    trackFrame(fenwix, large, 0);
    trackFrame(fenwix, large(cv::Rect(0, 0, 60, 60)).clone(), 0);
    const std::vector<LocalTracker> before = fenwix.trackers;
    ASSERT_NO_THROW(trackFrame(fenwix, moved(large, {2, 1}), 0));
    EXPECT_EQ(fenwix.trackers[0].prevTL, before[0].tl) << "matched: its square was in the small frame";
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(fenwix.trackers[i].tl, before[i].tl) << "cell " << i;
        EXPECT_EQ(fenwix.trackers[i].displacement, before[i].displacement) << "cell " << i;
    }
}

TEST(FenwixFrames, SixteenBitFramesAreNotMatchedAndDoNotFail) {
    cv::Mat deep;
    // The factor 257 spreads 0..255 over the full 16-bit range, as 255 * 257 = 65535. The frame
    // list then covers a change from 8 to 16 bits and a pair of 16-bit frames.
    noiseFrame().convertTo(deep, CV_16U, 257);
    const cv::Mat frames[] = {noiseFrame(), deep, deep};
    Fenwix fenwix;
    fenwix.debug = false;
    fenwix.firstBB = cv::Rect(200, 150, 96, 72);
    for (const cv::Mat& frame : frames) ASSERT_NO_THROW(trackFrame(fenwix, frame, 0));
    EXPECT_EQ(fenwix.currentBB, cv::Rect(200, 150, 96, 72));
}

TEST(FenwixFrames, ColourFramesAndSwappedGreyFrames) {
    cv::Mat grey = noiseFrame();
    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    Fenwix fenwix;
    startFenwix(fenwix, colour, cv::Rect(200, 150, 96, 72), false);
    // Buffer addresses tell a swap from a copy. After frame 1 the two grey images need buffers of
    // their own; with a shared one, writing the next grey frame would overwrite the template
    // source. Frame 2 exchanges them: the buffer it filled becomes prevFrameGray and the older one
    // returns as frameGray.
    const uchar* firstCopy = fenwix.prevFrameGray.data;
    EXPECT_NE(firstCopy, fenwix.frameGray.data);
    cv::Mat next;
    cv::cvtColor(moved(grey, {2, 0}), next, cv::COLOR_GRAY2BGR);
    const uchar* before = fenwix.frameGray.data;
    trackFrame(fenwix, next, 0);
    // This frame's grey image became the template source without a copy.
    EXPECT_EQ(fenwix.prevFrameGray.data, before);
    EXPECT_EQ(fenwix.frameGray.data, firstCopy);
    EXPECT_EQ(fenwix.currentBB, cv::Rect(202, 150, 96, 72));
}
