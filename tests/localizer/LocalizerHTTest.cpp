// The Hough accumulator: bins, the running best, the early stop, carried-over
// votes, the detection's means and the debug view.
#include <gtest/gtest.h>

#include "nalvex/LocalizerHT.h"
#include "ui/RecordingDisplay.h"

namespace {

// A pool of one 100 x 60 sample whose engine-0 keypoints all sit on the image
// centre with angle 0: a match against it votes for the frame keypoint's own
// position, at the angle difference.
struct VotingFixture {
    std::vector<MultiImage> pool;
    std::vector<cv::KeyPoint> frameKeyPoints;
    std::vector<cv::DMatch> matches;

    explicit VotingFixture(int trainKeyPoints = 64) {
        pool.emplace_back(cv::Mat(60, 100, CV_8UC1, cv::Scalar(0)), 2);
        // Every keypoint needs its descriptor row, so both counts come from trainKeyPoints. The
        // keypoints are identical, so it makes no difference to a vote which of them a match
        // names.
        pool[0].addFeature(0, std::vector<cv::KeyPoint>(size_t(trainKeyPoints),
                                                        cv::KeyPoint(50, 30, 10, 0)),
                           cv::Mat(trainKeyPoints, 32, CV_8UC1, cv::Scalar(0)));
    }
    // A match whose vote lands at `center` with angle -queryAngle.
    void vote(cv::Point2f center, float queryAngle = 0) {
        const int index = int(frameKeyPoints.size());
        frameKeyPoints.emplace_back(center, 10, queryAngle);
        // The query index is the position of the keypoint just added. The train index wraps at 64
        // to stay within the default pool, however many votes are cast.
        matches.emplace_back(index, index % 64, 0, 1.f);
    }
};

// Looks the bin up with find at each level, because operator[] would create empty bins and cannot
// be used on a const accumulator. A bin that does not exist counts as 0 votes.
unsigned votesIn(const LocalizerHT& hough, int kx, int ky, int ka) {
    const auto x = hough.houghSpace.find(kx);
    if (x == hough.houghSpace.end()) return 0;
    const auto y = x->second.find(ky);
    if (y == x->second.end()) return 0;
    const auto a = y->second.find(ka);
    return a == y->second.end() ? 0 : a->second.votes;
}

}  // namespace

TEST(LocalizerHT, Construction) {
    const LocalizerHT hough(35, 3, 2);
    EXPECT_EQ(hough.binSize, 35);
    // The angle bin size is not a constructor argument; the angle cases below depend on this
    // value.
    EXPECT_EQ(hough.angleBinSize, 25);
    EXPECT_EQ(hough.minVotes, 3u);
    EXPECT_EQ(hough.maxPreviousVotes, 2u);
    EXPECT_EQ(hough.maxVotes, 0u);
    EXPECT_TRUE(hough.houghSpace.empty());
    EXPECT_EQ(hough.bestBucket.votes, 0u);
}

TEST(LocalizerHT, BinKeysRoundHalfAwayFromZero) {
    // A key is the value divided by its bin size, rounded. 17.4 / 35 = 0.497 gives 0, while 17.5 /
    // 35 = 0.5 gives 1 and -17.5 gives -1. Angles use 25 and are not wrapped: -350 lands in bin
    // -14, although 10, the same direction, lands in bin 0.
    const struct { cv::Point2f center; float angle; int kx, ky, ka; } cases[] = {
        {{17.4f, 0}, 0, 0, 0, 0},
        {{17.6f, 0}, 0, 1, 0, 0},
        {{-17.6f, 0}, 0, -1, 0, 0},
        {{-17.4f, 0}, 0, 0, 0, 0},
        {{0, 17.5f}, 0, 0, 1, 0},
        {{0, -17.5f}, 0, 0, -1, 0},
        {{70, 52.4f}, 0, 2, 1, 0},
        {{0, 0}, 12.4f, 0, 0, 0},
        {{0, 0}, 12.6f, 0, 0, 1},
        {{0, 0}, 12.5f, 0, 0, 1},
        {{0, 0}, -12.5f, 0, 0, -1},
        {{0, 0}, -350, 0, 0, -14},
        {{0, 0}, 10, 0, 0, 0},
        {{0, 0}, 359, 0, 0, 14},
    };
    for (const auto& c : cases) {
        // A fresh accumulator for each case, so that the expected count is exactly 1 even where
        // cases share a bin.
        LocalizerHT hough(35, 3, 2);
        LHTBucket received;
        hough.addVote(c.center, c.angle, {50, 30}, 0, received, {1, 2}, {3, 4});
        EXPECT_EQ(votesIn(hough, c.kx, c.ky, c.ka), 1u) << c.center << " " << c.angle;
        EXPECT_EQ(received.votes, 1u);
    }
}

TEST(LocalizerHT, AddVoteHandsBackASnapshotOfTheReceivingBucket) {
    LocalizerHT hough(35, 3, 2);
    LHTBucket first, second;
    hough.addVote({10, 10}, 0, {50, 30}, 2, first, {1, 2}, {10, 10});
    // Both centres and angles round to bin (0, 0, 0), so this is the second vote of the same
    // bucket. Its image index of -1 adds nothing to imageVotes, which keeps just the entry for
    // image 2.
    hough.addVote({11, 12}, 1, {50, 30}, -1, second, {0, 0}, {0, 0});
    // Still 1 after the second vote: the caller holds a copy, not a reference to the live bucket.
    EXPECT_EQ(first.votes, 1u);
    EXPECT_EQ(second.votes, 2u);
    EXPECT_EQ(second.centers, (std::vector<cv::Point2f>{{10, 10}, {11, 12}}));
    EXPECT_EQ(second.imageVotes, (std::map<size_t, unsigned>{{2, 1}}));
    EXPECT_EQ(hough.allCenters, (std::vector<cv::Point2f>{{10, 10}, {11, 12}}));
    // addVote alone never changes the running best.
    EXPECT_EQ(hough.maxVotes, 0u);
}

TEST(LocalizerHT, FirstBucketToReachACountStaysBest) {
    VotingFixture f;
    const cv::Point2f a(100, 100), b(300, 100);
    for (int i = 0; i < 3; ++i) f.vote(a);
    for (int i = 0; i < 4; ++i) f.vote(b);  // b reaches 4 first
    f.vote(a);                               // a reaches 4
    // A minVotes of 100 moves the early stop far out of reach, so all eight votes are cast.
    LocalizerHT hough(35, 100, 2);
    hough.addMatches(f.matches, 0, f.frameKeyPoints, f.pool);
    EXPECT_EQ(hough.maxVotes, 4u);
    // Bucket a ties with b at 4 but does not replace it: a bucket has to exceed the best count to
    // take over.
    EXPECT_EQ(hough.bestBucket.centers.front(), b);

    VotingFixture more;
    more.vote(a);  // a reaches 5
    // The accumulator keeps its votes between calls, so this single match brings a from 4 to 5 and
    // past b.
    hough.addMatches(more.matches, 0, more.frameKeyPoints, more.pool);
    EXPECT_EQ(hough.maxVotes, 5u);
    EXPECT_EQ(hough.bestBucket.centers.front(), a);
}

TEST(LocalizerHT, TenthVoteEndsTheCallAndTheNextEngineVotesOnce) {
    VotingFixture f;
    for (int i = 0; i < 15; ++i) f.vote({100, 100});
    LocalizerHT hough(35, 3, 2);
    hough.addMatches(f.matches, 0, f.frameKeyPoints, f.pool);
    // The call goes on until the best count is above 3 * minVotes = 9. The tenth vote reaches
    // that, and the last five matches are not used.
    EXPECT_EQ(hough.maxVotes, 10u);
    EXPECT_EQ(hough.allCenters.size(), 10u);

    // The next engine's call stops after its first vote, wherever it lands.
    VotingFixture second;
    // 500 / 35 = 14.3, so this vote falls into bin (14, 14, 0), away from the leading bucket. The
    // stop is tested after a vote and against the best of all calls, which is already 10.
    second.vote({500, 500});
    second.vote({100, 100});
    second.vote({100, 100});
    // The fixture fills engine 0 only, and the matches are cast for engine 1 below, so that engine
    // needs keypoints too.
    second.pool[0].keypoints[1] = second.pool[0].keypoints[0];
    hough.addMatches(second.matches, 1, second.frameKeyPoints, second.pool);
    EXPECT_EQ(hough.allCenters.size(), 11u);
    EXPECT_EQ(votesIn(hough, 14, 14, 0), 1u);
    EXPECT_EQ(hough.maxVotes, 10u);
}

TEST(LocalizerHT, StopsOnlyAboveThreeTimesMinVotes) {
    // The expected count is 3 * minVotes + 1, since all votes go to one bin: 10, 4, 1 and 16. With
    // minVotes 0 the first vote already ends the call.
    const struct { unsigned minVotes; size_t votesCast; } cases[] = {{3, 10}, {1, 4}, {0, 1}, {5, 16}};
    for (const auto& c : cases) {
        VotingFixture f;
        for (int i = 0; i < 40; ++i) f.vote({100, 100});
        LocalizerHT hough(35, c.minVotes, 2);
        hough.addMatches(f.matches, 0, f.frameKeyPoints, f.pool);
        EXPECT_EQ(hough.allCenters.size(), c.votesCast) << c.minVotes;
    }
}

TEST(LocalizerHT, CarriedOverVotesAreCappedAndNeverLeadAlone) {
    // The votes added are the smaller of previousVotes and maxPrevious: 7 with a limit of 2 adds
    // 2, and 3 with a limit of 5 adds 3.
    const struct { unsigned previousVotes, maxPrevious, added; } cases[] = {
        {1, 2, 1}, {7, 2, 2}, {0, 2, 0}, {7, 0, 0}, {3, 5, 3}};
    for (const auto& c : cases) {
        LHTBucket previous;
        previous.votes = c.previousVotes;
        previous.meanQueryCenter = {100, 100};
        previous.meanAngle = 5;
        previous.meanTrainCenter = {50, 30};
        LocalizerHT hough(35, 3, c.maxPrevious);
        hough.addPreviousVote(previous);
        // 100 / 35 = 2.86 rounds to 3 and 5 / 25 = 0.2 to 0, hence bin (3, 3, 0).
        EXPECT_EQ(votesIn(hough, 3, 3, 0), c.added) << c.previousVotes << " " << c.maxPrevious;
        // The votes are in the bin but do not touch the running best, so the detection stays empty
        // until a match votes.
        EXPECT_EQ(hough.maxVotes, 0u);
        LHTBucket best;
        hough.getBestEntry(best);
        EXPECT_EQ(best.votes, 0u);
        EXPECT_EQ(best.getRect(), cv::Rect());
    }
}

TEST(LocalizerHT, MatchVoteJoiningCarriedOverVotesCountsThemAll) {
    LHTBucket previous;
    previous.votes = 7;
    previous.meanQueryCenter = {106, 100};
    previous.meanAngle = 0;
    previous.meanTrainCenter = {20, 10};
    LocalizerHT hough(35, 3, 2);
    hough.addPreviousVote(previous);

    VotingFixture f;
    // 103 / 35 rounds to 3 just as 106 / 35 does, so this vote joins the carried-over bucket. The
    // 7 earlier votes were cut to 2, and 2 + 1 makes 3.
    f.vote({100, 103});
    hough.addMatches(f.matches, 0, f.frameKeyPoints, f.pool);
    EXPECT_EQ(hough.maxVotes, 3u);

    LHTBucket best;
    hough.getBestEntry(best);
    EXPECT_EQ(best.votes, 3u);
    // Carried-over votes belong to no training image, so the image counts and point pairs hold the
    // one match alone.
    EXPECT_EQ(best.imageVotes, (std::map<size_t, unsigned>{{0, 1}}));
    ASSERT_EQ(best.imagePoints.count(0), 1u);
    EXPECT_EQ(best.imagePoints[0].first, (std::vector<cv::Point2f>{{50, 30}}));
    EXPECT_EQ(best.imagePoints[0].second, (std::vector<cv::Point2f>{{100, 103}}));
    // The means include the carried-over votes.
    EXPECT_FLOAT_EQ(best.meanQueryCenter.x, 104);
    EXPECT_FLOAT_EQ(best.meanQueryCenter.y, 101);
    EXPECT_FLOAT_EQ(best.meanTrainCenter.x, 30);
    EXPECT_FLOAT_EQ(best.meanTrainCenter.y, 50.f / 3);
    // The size is twice the mean training centre, not the size of the matched image, so
    // carried-over votes change it as well.
    EXPECT_EQ(best.meanTrainSize, cv::Size2f(60, 100.f / 3));
}

TEST(LocalizerHT, BestEntryMeans) {
    VotingFixture f;
    // The three votes differ in position and angle but all round to bin (3, 3, 0), so they are
    // averaged together.
    f.vote({100, 100}, -4);  // angle +4
    f.vote({104, 90}, -10);  // angle +10
    f.vote({96, 95}, 0);
    LocalizerHT hough(35, 3, 2);
    hough.addMatches(f.matches, 0, f.frameKeyPoints, f.pool);

    LHTBucket best;
    hough.getBestEntry(best);
    ASSERT_EQ(best.votes, 3u);
    EXPECT_NEAR(best.meanQueryCenter.x, 100, 1e-3);
    EXPECT_NEAR(best.meanQueryCenter.y, 95, 1e-3);
    EXPECT_FLOAT_EQ(best.meanAngle, 14.f / 3);
    // One 100 x 60 training image behind every vote gives its size.
    EXPECT_EQ(best.meanTrainCenter, cv::Point2f(50, 30));
    EXPECT_EQ(best.meanTrainSize, cv::Size2f(100, 60));
    // The rectangle is centred on the mean query centre: 100 - 100 / 2 = 50 and 95 - 60 / 2 = 65.
    EXPECT_EQ(best.getRect(), cv::Rect(50, 65, 100, 60));
    // The running best itself is left without means.
    EXPECT_EQ(hough.bestBucket.meanTrainSize, cv::Size2f());
    EXPECT_EQ(best.imageVotes, (std::map<size_t, unsigned>{{0, 3}}));
}

TEST(LocalizerHT, NoMatchesGiveAnEmptyDetection) {
    VotingFixture f;
    LocalizerHT hough(35, 3, 2);
    hough.addMatches(f.matches, 0, f.frameKeyPoints, f.pool);
    LHTBucket best;
    // A leftover count shows that getBestEntry overwrites what the caller passes in, even when
    // there is no detection.
    best.votes = 9;
    hough.getBestEntry(best);
    EXPECT_EQ(best.votes, 0u);
    EXPECT_TRUE(best.centers.empty());
}

TEST(LocalizerHT, RejectsMatchesOutsideThePool) {
    VotingFixture f;
    f.vote({100, 100});
    // The pool holds one image, so index 1 is the first invalid one; likewise 64 is the first
    // invalid keypoint index below.
    f.matches[0].imgIdx = 1;
    LocalizerHT hough(35, 3, 2);
    EXPECT_THROW(hough.addMatches(f.matches, 0, f.frameKeyPoints, f.pool), cv::Exception);
    f.matches[0].imgIdx = 0;
    f.matches[0].trainIdx = 64;
    EXPECT_THROW(hough.addMatches(f.matches, 0, f.frameKeyPoints, f.pool), cv::Exception);
    // The indices are checked before the vote is cast, so a rejected match leaves no trace in the
    // accumulator.
    EXPECT_TRUE(hough.allCenters.empty());
}

TEST(LocalizerHT, DebugViewShowsVoteCentresOnTheBinGrid) {
    ScopedRecordingDisplay display;
    LocalizerHT hough(35, 3, 2);
    LHTBucket scratch;
    hough.addVote({52.4f, 20.6f}, 0, {0, 0}, 0, scratch, {0, 0}, {0, 0});
    cv::Mat frame(120, 160, CV_8UC3, cv::Scalar(10, 20, 30));
    hough.debug(frame);

    const std::vector<cv::Mat> shown = display->shownIn("Hough Space");
    ASSERT_EQ(shown.size(), 1u);
    const cv::Mat& canvas = shown[0];
    EXPECT_EQ(canvas.type(), CV_8UC1);
    EXPECT_EQ(canvas.size(), frame.size());
    // Pixels are addressed as (row, column), so the y coordinate comes first. Grid lines lie at
    // multiples of the bin size of 35.
    EXPECT_EQ(canvas.at<uchar>(0, 10), 0);     // grid line y = 0
    EXPECT_EQ(canvas.at<uchar>(50, 35), 0);    // grid line x = 35
    EXPECT_EQ(canvas.at<uchar>(50, 50), 255);  // background
    // The centre (52.4, 20.6) is rounded to pixel (52, 21). The ring is dark on both sides of it
    // and leaves the middle at the background value.
    EXPECT_EQ(canvas.at<uchar>(21, 51), 0);    // ring around the centre (52, 21)
    EXPECT_EQ(canvas.at<uchar>(21, 53), 0);
    EXPECT_EQ(canvas.at<uchar>(21, 52), 255);  // the centre of a radius-1 ring
    // This pixel lies on a grid line, so it would have changed if the view had been drawn into the
    // caller's frame.
    EXPECT_EQ(frame.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, 30));
}
