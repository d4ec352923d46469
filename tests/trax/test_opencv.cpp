// The OpenCV bridge: boxes and corner points as the reference bridge gives
// them, and every image kind decoded to 8-bit BGR (or empty when it cannot be).
#include "helpers.h"
#include "trax/codes.h"
#include "trax/opencv.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

using trax::Image;
using trax::Region;

namespace {

// Parses a region the test takes to be valid. On failure it records the error and still returns
// the region, so the caller's own comparison runs as well.
Region decoded(const std::string& text)
{
    Region region;
    std::string error;
    EXPECT_TRUE(Region::decode(text, region, error)) << error;
    return region;
}

// The largest values are 31 * 8 = 248, 23 * 10 = 230 and 31 + 23 = 54, so no channel wraps. The
// channels differ from each other, which exposes swapped blue and red, and 32x24 exposes swapped
// width and height.
cv::Mat testPicture()
{
    cv::Mat picture(24, 32, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 8), uchar(y * 10), uchar(x + y));
    return picture;
}

// Size and type come first because cv::norm raises an error for matrices that do not match. A
// largest difference of 0 means that every pixel is equal.
bool same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace

TEST(OpenCVBridge, RoundsBoxesHalfAwayFromZero)
{
    // 20.5 becomes 21, where rounding half to even would give 20. For the first polygon the width
    // is 539.792 - 492.760 = 47.032, so 47. The mask is 4 wide and its runs alternate between off
    // and on: 1 off, 3 on, 2 off, 2 on. Row 0 is set in columns 1 to 3 and row 1 in columns 2 and
    // 3, which gives the box 481,400,3,2.
    const struct {
        const char* region;
        cv::Rect box;
    } cases[] = {
        {"10.5,20.5,30.5,40.5", {11, 21, 31, 41}},
        {"-10.5,-20.5,30.49,2.5", {-11, -21, 30, 3}},
        {"492.760,401.532,492.768,447.512,539.792,447.503,539.784,401.523", {493, 402, 47, 46}},
        {"492,463,539,463,539,417,492,417", {492, 417, 47, 46}},
        {"mask:480,400,4,2,1,3,2,2", {481, 400, 3, 2}},
        {"0", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trax::region_to_rect(decoded(c.region)), c.box) << c.region;
    // Values no parser lets through still convert without undefined behaviour.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN becomes 0, and values out of range are held at plus or minus 2^30. Converting them to
    // int directly would be undefined.
    EXPECT_EQ(trax::region_to_rect(Region::createRectangle(nan, 1e30f, -1e30f, 2)), cv::Rect(0, 1 << 30, -(1 << 30), 2));
}

TEST(OpenCVBridge, GivesCornerPoints)
{
    const std::vector<cv::Point2f> polygon{{492, 463}, {539, 463}, {539, 417}, {492, 417}};
    EXPECT_EQ(trax::region_to_points(decoded("492,463,539,463,539,417,492,417")), polygon);
    // A rectangle's corners are its outermost pixels, so the far side is x + width - 1: 492 + 47 -
    // 1 = 538 and 417 + 46 - 1 = 462. Polygon points pass through unchanged.
    EXPECT_EQ(trax::region_to_points(decoded("492,417,47,46")),
              (std::vector<cv::Point2f>{{492, 417}, {538, 417}, {538, 462}, {492, 462}}));
    EXPECT_TRUE(trax::region_to_points(decoded("0")).empty());
    EXPECT_EQ(trax::region_to_points(trax::points_to_region(polygon)), polygon);
    // Two points enclose no area, so they are refused as a polygon.
    EXPECT_THROW(trax::points_to_region({{1, 2}, {3, 4}}), std::invalid_argument);
}

TEST(OpenCVBridge, WritesBoxesAsTheWireExpects)
{
    EXPECT_EQ(trax::rect_to_region(cv::Rect(492, 417, 47, 46)).encode(), "492.0000,417.0000,47.0000,46.0000");
    EXPECT_EQ(trax::rect_to_region(cv::Rect(-3, 0, 0, 0)).encode(), "-3.0000,0.0000,0.0000,0.0000");
}

TEST(OpenCVBridge, DecodesMemoryImages)
{
    // R, G, B = 10, 20, 30 comes out as B, G, R.
    const cv::Mat rgb = trax::image_to_mat(Image::createMemory(1, 1, trax::TRAX_IMAGE_MEMORY_RGB, {10, 20, 30}));
    // The type is asserted before any pixel is read, because at<cv::Vec3b> on a matrix of another
    // type would misread its memory.
    ASSERT_EQ(rgb.type(), CV_8UC3);
    EXPECT_EQ(rgb.at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));
    const cv::Mat grey = trax::image_to_mat(Image::createMemory(2, 1, trax::TRAX_IMAGE_MEMORY_GRAY8, {7, 200}));
    ASSERT_EQ(grey.type(), CV_8UC3);
    EXPECT_EQ(grey.at<cv::Vec3b>(0, 1), cv::Vec3b(200, 200, 200));
    // 16-bit samples in native (little-endian) order, scaled to 8 bits.
    const cv::Mat deep = trax::image_to_mat(Image::createMemory(2, 1, trax::TRAX_IMAGE_MEMORY_GRAY16, {0x02, 0x01, 0x00, 0xC8}));
    ASSERT_EQ(deep.type(), CV_8UC3);
    // Bytes 02 01 form 0x0102 = 258, and 258 / 256 gives 1; the opposite byte order would give 2.
    // Bytes 00 C8 form 51200, and 51200 / 256 gives 200.
    EXPECT_EQ(deep.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 1, 1));
    EXPECT_EQ(deep.at<cv::Vec3b>(0, 1), cv::Vec3b(200, 200, 200));
}

TEST(OpenCVBridge, RoundTripsMatricesThroughMemoryImages)
{
    const cv::Mat picture = testPicture();
    const Image image = trax::mat_to_image(picture);
    EXPECT_EQ(image.format(), trax::TRAX_IMAGE_MEMORY_RGB);
    // The round trip alone cannot prove the stored order, since two missing swaps would cancel out
    // just as two correct ones do.
    EXPECT_EQ(image.data()[0], picture.at<cv::Vec3b>(0, 0)[2]);  // stored as R, G, B
    EXPECT_TRUE(same(trax::image_to_mat(image), picture));
    // A grey view into a larger matrix keeps its pixels.
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    // The view is 10 pixels wide inside rows of 32, so its rows are not adjacent in memory.
    // Copying 90 bytes in one piece would pick up pixels from outside the view.
    const cv::Mat view = grey(cv::Rect(3, 2, 10, 9));
    const Image greyImage = trax::mat_to_image(view);
    EXPECT_EQ(greyImage.format(), trax::TRAX_IMAGE_MEMORY_GRAY8);
    cv::Mat back;
    // image_to_mat returns three equal channels for a grey image, so converting back to grey
    // restores the original values.
    cv::cvtColor(trax::image_to_mat(greyImage), back, cv::COLOR_BGR2GRAY);
    EXPECT_TRUE(same(back, view));
    EXPECT_THROW(trax::mat_to_image(cv::Mat(2, 2, CV_32FC1)), std::invalid_argument);
    EXPECT_THROW(trax::mat_to_image(cv::Mat()), std::invalid_argument);
}

TEST(OpenCVBridge, DecodesFilesAndBuffers)
{
    testing_trax::TempDir dir;
    const cv::Mat picture = testPicture();
    // PNG is lossless, which lets the decoded pixels be compared exactly. JPEG is used below only
    // for data that has to fail.
    const std::string png = dir.file("picture.png");
    ASSERT_TRUE(cv::imwrite(png, picture));
    EXPECT_TRUE(same(trax::image_to_mat(Image::createPath(png)), picture));
    Image buffer;
    std::string error;
    // As a buffer the file stays encoded and keeps its MIME type; as a memory image, further down,
    // it is decoded to raw pixels on loading.
    ASSERT_TRUE(trax::load_image(png, trax::TRAX_IMAGE_BUFFER, buffer, error)) << error;
    EXPECT_EQ(buffer.mime(), "image/png");
    EXPECT_TRUE(same(trax::image_to_mat(buffer), picture));
    Image memory;
    ASSERT_TRUE(trax::load_image(png, trax::TRAX_IMAGE_MEMORY, memory, error)) << error;
    EXPECT_TRUE(same(trax::image_to_mat(memory), picture));
    // What cannot be decoded gives an empty matrix, never an exception.
    testing_trax::writeFile(dir.file("text.jpg"), "not an image");
    std::vector<uint8_t> truncated;
    cv::imencode(".jpg", picture, truncated);
    // The first third still begins with the JPEG signature, so createBuffer accepts it and the
    // failure comes only when the pixels are decoded.
    truncated.resize(truncated.size() / 3);
    // Covers a missing file, a file that is no image, a bare signature, a cut picture, a URL and a
    // default Image. The printed text is cut to 60 characters because an encoded buffer can be
    // long.
    for (const Image& bad : {Image::createPath(dir.file("missing.png")), Image::createPath(dir.file("text.jpg")),
                             Image::createBuffer({0xFF, 0xD8, 0xFF, 0xE0, 0, 0}), Image::createBuffer(truncated),
                             Image::createUrl("http://example.invalid/x.jpg"), Image()})
        EXPECT_TRUE(trax::image_to_mat(bad).empty()) << bad.encode().substr(0, 60);
    EXPECT_FALSE(trax::load_image(dir.file("missing.png"), trax::TRAX_IMAGE_MEMORY, memory, error));
    // The content decides, not the extension: a text file named .jpg is refused even though a
    // buffer image would need no pixel decoding.
    EXPECT_FALSE(trax::load_image(dir.file("text.jpg"), trax::TRAX_IMAGE_BUFFER, memory, error));
    EXPECT_NE(error.find("neither JPEG nor PNG"), std::string::npos);
}
