/*
 * Checks generated sequences from two sides: as JPEG frames and a groundtruth.txt written to a
 * temporary folder, and in memory through the computed ground truth and the renderer. Both sides
 * take the same options, so a test can write a sequence and then recompute its truth to compare.
 * Frames are numbered from 1 but the truth vector from 0, so frame i belongs to truth[i - 1]. Most
 * tests start from the small preset with their own frame count and change just the options they
 * are about.
 */
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "SequenceGenerator.h"
#include "SequenceRenderer.h"
#include "TempFolder.h"

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string frameName(int index)
{
    char name[32];
    // Pads to eight digits, so frame 12 is "00000012.jpg"; the buffer has room for the digits of
    // any int.
    std::snprintf(name, sizeof name, "%08d.jpg", index);
    return name;
}

SequenceOptions smallOptions(int frames)
{
    SequenceOptions o;
    presetOptions("small", o);
    o.frames = frames;
    return o;
}

// Mean absolute difference of two images over the pixels of mask.
double meanDifference(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask = cv::Mat())
{
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    const cv::Scalar mean = cv::mean(diff, mask);
    // A cv::Scalar holds 0 for channels the image lacks, so the sum of three divided by the real
    // channel count suits grey and colour alike: channel means of 3, 6 and 9 give 6. With the
    // default empty mask cv::mean takes the whole image.
    return (mean[0] + mean[1] + mean[2]) / a.channels();
}

}  // namespace

TEST(SequenceGenerator, SameSeedSameBytesOtherSeedOtherSequence)
{
    TempFolder tmp;
    const SequenceOptions options = smallOptions(6);
    generateSequence(options, tmp / "a");
    generateSequence(options, tmp / "b");
    SequenceOptions other = options;
    other.seed = 2;
    generateSequence(other, tmp / "c");

    for (int i = 1; i <= options.frames; ++i) {
        const std::string a = readFile(tmp / ("a/" + frameName(i)));
        // readFile gives an empty string for a file it cannot open, so without this check two
        // missing frames would pass as equal.
        ASSERT_FALSE(a.empty()) << frameName(i);
        EXPECT_EQ(a, readFile(tmp / ("b/" + frameName(i)))) << frameName(i);
        EXPECT_NE(a, readFile(tmp / ("c/" + frameName(i)))) << frameName(i);
    }
    const std::string gt = readFile(tmp / "a/groundtruth.txt");
    EXPECT_EQ(gt, readFile(tmp / "b/groundtruth.txt"));
    EXPECT_NE(gt, readFile(tmp / "c/groundtruth.txt"));
    // Frame 7 of a 6-frame sequence must not exist, which catches a loop that writes one frame too
    // many.
    EXPECT_FALSE(std::filesystem::exists(tmp / ("a/" + frameName(options.frames + 1))));
}

TEST(SequenceGenerator, GroundTruthFileHoldsTheCornersOfEveryFrame)
{
    TempFolder tmp;
    SequenceOptions options = smallOptions(8);
    // Turning gives the corners fractional coordinates, so the number format of the file is really
    // put to the test.
    options.rotation = 7;
    generateSequence(options, tmp.path.string());
    const std::vector<FrameTruth> truth = sequenceGroundTruth(options);
    ASSERT_EQ(truth.size(), 8u);

    std::ifstream gt(tmp / "groundtruth.txt");
    std::string line;
    for (const FrameTruth& t : truth) {
        ASSERT_TRUE(std::getline(gt, line));
        EXPECT_EQ(line, formatCorners(t.corners));
        // Read back as the ground-truth reader does: the same corners and box.
        std::istringstream in(line);
        std::vector<cv::Point2f> read(4);
        char comma;
        for (int k = 0; k < 4; ++k) {
            in >> read[k].x >> comma >> read[k].y;
            // Eight numbers have seven commas between them, so none is read after the last pair.
            if (k < 3)
                in >> comma;
        }
        // Compared exactly, not within a tolerance: the corners in memory must already be the
        // values that the printed text reads back to, or the box below could differ from the one a
        // reader of the file computes.
        EXPECT_EQ(read, t.corners) << line;
        EXPECT_EQ(cv::boundingRect(read), t.box) << line;
    }
    EXPECT_FALSE(std::getline(gt, line));
}

TEST(SequenceGenerator, UnturnedRegionStartsTopLeftAndKeepsItsSize)
{
    SequenceOptions options = smallOptions(20);
    // A fractional speed puts the region between whole pixels, where rounding its corners
    // separately could change its size.
    options.speed = 5.5;
    for (const FrameTruth& t : sequenceGroundTruth(options)) {
        const std::vector<cv::Point2f>& c = t.corners;
        ASSERT_EQ(c.size(), 4u);
        EXPECT_NEAR(c[1].x - c[0].x, options.objectSize.width, 0.002);
        EXPECT_NEAR(c[3].y - c[0].y, options.objectSize.height, 0.002);
        // Together with the positive sizes above, these four equalities fix the corner order: top
        // left, top right, bottom right, bottom left, with y growing downwards.
        EXPECT_FLOAT_EQ(c[0].y, c[1].y);
        EXPECT_FLOAT_EQ(c[1].x, c[2].x);
        EXPECT_FLOAT_EQ(c[2].y, c[3].y);
        EXPECT_FLOAT_EQ(c[3].x, c[0].x);
    }
}

TEST(SequenceGenerator, CornersTurnAndScaleFrameByFrame)
{
    SequenceOptions options = smallOptions(40);
    options.rotation = 4.5;
    options.scale = 1.01;
    const std::vector<FrameTruth> truth = sequenceGroundTruth(options);
    for (int i = 1; i <= options.frames; ++i) {
        const std::vector<cv::Point2f>& c = truth[i - 1].corners;
        const cv::Point2f top = c[1] - c[0], left = c[3] - c[0];
        // Counter-clockwise on screen: with y pointing down the top edge rises.
        double angle = std::atan2(-top.y, top.x) * 180 / CV_PI;
        // Frame 1 is unturned, so frame i has turned i - 1 times; frame 40 stands at 39 * 4.5 =
        // 175.5 degrees. atan2 answers between -180 and 180, so an expected angle above 180 is
        // folded into that range, as 200 into -160.
        double expected = std::fmod(options.rotation * (i - 1), 360.0);
        if (expected > 180)
            expected -= 360;
        EXPECT_NEAR(angle, expected, 0.05) << "frame " << i;
        // The scale compounds from frame to frame: by frame 40 the sides have grown by 1.01^39,
        // about 1.47.
        const double s = std::pow(options.scale, i - 1);
        EXPECT_NEAR(cv::norm(top), s * options.objectSize.width, 0.01) << "frame " << i;
        EXPECT_NEAR(cv::norm(left), s * options.objectSize.height, 0.01) << "frame " << i;
        // A zero dot product means the two edges are still at right angles. Its rounding error
        // grows with the edge lengths, hence the wider tolerance than for the lengths themselves.
        EXPECT_NEAR(top.dot(left), 0.0, 0.1) << "frame " << i;
    }
}

// The rendered object must be where the corners say, with its texture the
// right way round: its coverage fills the polygon and nothing outside the box,
// and warping the frame back from the corners gives the object texture.
TEST(SequenceRenderer, ObjectLiesWhereTheGroundTruthSays)
{
    // Motion, turning and scaling are tried separately before they are combined, so a failure
    // points at the step that causes it. The negative rotation turns clockwise, the opposite way
    // to the 6 degrees of "turning".
    const struct {
        const char* name;
        double speed, rotation, scale;
    } cases[] = {
        {"still", 0, 0, 1},
        {"moving", 3.7, 0, 1},
        {"turning", 2, 6, 1},
        {"growing", 2, 0, 1.02},
        {"shrinking", 2, 0, 0.985},
        {"turning and growing", 2, -11, 1.015},
    };
    for (const auto& c : cases) {
        SequenceOptions options = smallOptions(30);
        options.speed = c.speed;
        options.rotation = c.rotation;
        options.scale = c.scale;
        const SequenceRenderer renderer(options);
        const cv::Rect image(cv::Point(), options.frameSize);
        cv::Mat frame, coverage;
        // A step of 7 samples frames 1, 8, 15, 22 and 29, which reaches large turns and scales
        // without checking the pixels of all 30 frames.
        for (int i = 1; i <= options.frames; i += 7) {
            SCOPED_TRACE(std::string(c.name) + ", frame " + std::to_string(i));
            renderer.render(i, frame, &coverage);
            const FrameTruth& t = renderer.truth[i - 1];
            // The intersection equals the box only when the box lies wholly inside the image,
            // which the submatrix taken from it below also needs.
            EXPECT_EQ(t.box & image, t.box);

            // Copying a cv::Mat shares its pixels, so without the clone clearing the box would
            // also erase the coverage that the loops below read.
            cv::Mat outside = coverage.clone();
            outside(t.box).setTo(0);
            EXPECT_EQ(cv::countNonZero(outside), 0);
            for (int y = t.box.y; y < t.box.br().y; ++y) {
                for (int x = t.box.x; x < t.box.br().x; ++x) {
                    // The corners are in coordinates where pixel (10, 20) covers 10 to 11 and 20
                    // to 21, so its centre is at (10.5, 20.5). The distance is signed, positive
                    // inside the polygon.
                    const double d = cv::pointPolygonTest(t.corners, cv::Point2f(x + 0.5f, y + 0.5f), true);
                    const uchar a = coverage.at<uchar>(y, x);
                    // Pixels within one pixel of the outline may be partly covered and are not
                    // judged; beyond that band coverage has to be full or zero.
                    if (d > 1) {
                        ASSERT_EQ(a, 255) << "inside at " << x << "," << y;
                    } else if (d < -1) {
                        ASSERT_EQ(a, 0) << "outside at " << x << "," << y;
                    }
                }
            }

            const cv::Size ts = renderer.objectTexture.size();
            // warpAffine puts pixel centres at whole numbers, so a corner on the outer edge of
            // pixel 0 is at -0.5 there and the corners move by half a pixel. Three corners
            // determine an affine map; 0, 1 and 3 pair with the texture's top left, top right and
            // bottom left.
            const cv::Point2f from[3] = {t.corners[0] - cv::Point2f(0.5f, 0.5f),
                                         t.corners[1] - cv::Point2f(0.5f, 0.5f),
                                         t.corners[3] - cv::Point2f(0.5f, 0.5f)};
            const cv::Point2f to[3] = {{-0.5f, -0.5f}, {ts.width - 0.5f, -0.5f},
                                       {-0.5f, ts.height - 0.5f}};
            cv::Mat back;
            // The matrix maps frame to texture, and warpAffine inverts it itself to find the frame
            // position for each texture pixel.
            cv::warpAffine(frame, back, cv::getAffineTransform(from, to), ts);
            // Four pixels are left off on each side, since near the edge the resampling and the
            // 5x5 blur, which reaches two pixels, mix in background. A 40x30 texture is compared
            // over 32x22.
            const cv::Rect inner(4, 4, ts.width - 8, ts.height - 8);
            // Compared low-passed: both resamplings blur the texture's hard edges.
            cv::Mat expected, flipped;
            cv::GaussianBlur(renderer.objectTexture, expected, cv::Size(5, 5), 1.5);
            cv::GaussianBlur(back, back, cv::Size(5, 5), 1.5);
            // Flipping both axes is a half turn. An object drawn upside down would still fill the
            // right outline, and only its texture gives it away.
            cv::flip(expected, flipped, -1);
            const double right = meanDifference(back(inner), expected(inner));
            const double wrong = meanDifference(back(inner), flipped(inner));
            EXPECT_LT(right, 6);  // a region one pixel off gives more than 10
            // Guards the check above: on a texture too plain to tell its directions apart, the
            // right match would be small for no good reason. With a right difference of 5 the
            // turned one must exceed 15.
            EXPECT_GT(wrong, 3 * right);
        }
    }
}

TEST(SequenceRenderer, OccluderHidesTheObjectOnlyOnItsFrames)
{
    SequenceOptions plain = smallOptions(12);
    SequenceOptions occluded = plain;
    occluded.occludeFirst = 5;
    occluded.occludeLast = 8;
    // The two renderers differ in nothing but the occlusion frames, so a difference between their
    // images comes from the occluder.
    const SequenceRenderer a(plain), b(occluded);
    cv::Mat fa, fb;
    for (int i = 1; i <= plain.frames; ++i) {
        a.render(i, fa);
        b.render(i, fb);
        const cv::Rect box = a.truth[i - 1].box;
        // Hiding the object must not change its ground truth, so the boxes agree on occluded
        // frames as well.
        EXPECT_EQ(b.truth[i - 1].box, box) << "frame " << i;
        if (i < 5 || i > 8) {
            // The infinity norm is the largest difference at a single pixel, so 0 means the images
            // are identical.
            EXPECT_EQ(cv::norm(fa, fb, cv::NORM_INF), 0) << "frame " << i;
        } else {
            EXPECT_EQ(b.occluderRect & box, box) << "frame " << i;
            EXPECT_GT(meanDifference(fa(box), fb(box)), 20) << "frame " << i;
        }
    }
}

TEST(SequenceGenerator, GreyFramesHaveOneChannel)
{
    TempFolder tmp;
    SequenceOptions options = smallOptions(2);
    generateSequence(options, tmp / "colour");
    options.grey = true;
    generateSequence(options, tmp / "grey");
    for (int i = 1; i <= 2; ++i) {
        // Without IMREAD_UNCHANGED imread would turn a grey file into three channels and the type
        // checks would say nothing about what was written.
        const cv::Mat colour = cv::imread(tmp / ("colour/" + frameName(i)), cv::IMREAD_UNCHANGED);
        const cv::Mat grey = cv::imread(tmp / ("grey/" + frameName(i)), cv::IMREAD_UNCHANGED);
        EXPECT_EQ(colour.type(), CV_8UC3);
        EXPECT_EQ(grey.type(), CV_8UC1);
        EXPECT_EQ(grey.size(), options.frameSize);
    }
}

// Counted on the written JPEG of frame 1, inside the box less its edge, so that
// only the object's own texture counts and not its outline on the background.
TEST(SequenceGenerator, TexturedObjectOffersKeypointsLowTextureOneAlmostNone)
{
    TempFolder tmp;
    const cv::Ptr<cv::ORB> orb = cv::ORB::create();
    for (std::uint64_t seed : {1, 7, 12345}) {
        int counts[2] = {0, 0};
        for (int low = 0; low < 2; ++low) {
            SequenceOptions options;
            presetOptions(low ? "lowtexture" : "translate", options);
            options.frames = 1;
            options.seed = seed;
            const std::string dir = tmp / (std::to_string(seed) + (low ? "low" : "textured"));
            generateSequence(options, dir);
            const cv::Mat grey = cv::imread(dir + "/" + frameName(1), cv::IMREAD_GRAYSCALE);
            // The truth is computed afresh from the options that wrote the file, so the box fits
            // the frame only as long as both calls get the same ones.
            const cv::Rect box = sequenceGroundTruth(options)[0].box;
            cv::Mat mask(grey.size(), CV_8UC1, cv::Scalar(0));
            // Adding a point moves the rectangle and subtracting a size shrinks it, which together
            // take 4 pixels off each side: a 40x30 box at (100, 100) becomes 32x22 at (104, 104).
            mask(box + cv::Point(4, 4) - cv::Size(8, 8)).setTo(255);
            std::vector<cv::KeyPoint> keypoints;
            orb->detect(grey, keypoints, mask);
            counts[low] = int(keypoints.size());
        }
        EXPECT_GT(counts[0], 50) << "seed " << seed;
        // Multiplying keeps the comparison in whole numbers and copes with a count of zero:
        // against 60 keypoints on the textured object, the other may have at most 5.
        EXPECT_LT(counts[1] * 10, counts[0]) << "seed " << seed << ", low " << counts[1];
    }
}

TEST(SequenceGenerator, StaleFramesOfAnEarlierSequenceAreRemoved)
{
    TempFolder tmp;
    // A new sequence of frames 1 to 4 is written over these. The frame names outside that range, 0
    // and 9, have to go, 4 has to be replaced, and the PNG and the text file, which are not JPEG
    // frames, have to stay.
    for (const char* name : {"00000000.jpg", "00000004.jpg", "00000009.jpg", "00000009.png", "notes.txt"})
        std::ofstream(tmp / name) << "old";
    generateSequence(smallOptions(4), tmp.path.string());
    EXPECT_FALSE(std::filesystem::exists(tmp / "00000000.jpg"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "00000009.jpg"));
    EXPECT_NE(readFile(tmp / "00000004.jpg"), "old");
    EXPECT_TRUE(std::filesystem::exists(tmp / "00000009.png"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "notes.txt"));
}

TEST(SequenceGenerator, FailuresAreReportedNotIgnored)
{
    TempFolder tmp;
    std::ofstream(tmp / "file") << "x";
    // A regular file stands where the parent folder should be, so the folder cannot be created,
    // whatever the user's permissions. std::filesystem::filesystem_error derives from
    // std::runtime_error and would satisfy this too.
    EXPECT_THROW(generateSequence(smallOptions(2), tmp / "file/sub"), std::runtime_error);
    SequenceOptions bad = smallOptions(2);
    bad.quality = 0;
    // Bad options are told apart from a failed write by type: std::invalid_argument is a logic
    // error and no std::runtime_error.
    EXPECT_THROW(generateSequence(bad, tmp / "bad"), std::invalid_argument);
    EXPECT_THROW(sequenceGroundTruth(bad), std::invalid_argument);
    // The options have to be checked before the output folder is created, or a refused call would
    // leave an empty folder behind.
    EXPECT_FALSE(std::filesystem::exists(tmp / "bad"));
}
