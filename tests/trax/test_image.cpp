// Image text forms: paths, memory and buffer images and URLs, with payload
// sizes checked against headers before anything is decoded.
#include "trax/Image.h"
#include "trax/base64.h"
#include "trax/codes.h"

#include <gtest/gtest.h>

using trax::Image;

namespace {

// Forwards to Image::decode so that the tests read as yes or no questions. Both image and error
// are outputs, and the caller inspects whichever one the result makes meaningful.
bool decodes(const std::string& text, Image& image, std::string& error)
{
    return Image::decode(text, image, error);
}

}  // namespace

TEST(Base64, RoundTripsAndRejectsBadText)
{
    // The vector grows by one byte per pass, after the check, so lengths 0 to 259 are encoded.
    // That covers all three remainders modulo 3, and with them text ending in no, one and two
    // padding characters.
    std::vector<uint8_t> bytes;
    for (int n = 0; n < 260; ++n) {
        std::string text;
        trax::appendBase64(text, bytes.data(), bytes.size());
        EXPECT_EQ(text.size() % 4, 0u);
        std::vector<uint8_t> back;
        ASSERT_TRUE(trax::decodeBase64(text, back)) << text;
        EXPECT_EQ(back, bytes);
        // 7 shares no factor with 256, so 256 consecutive steps give 256 different bytes and the
        // longer inputs contain every byte value.
        bytes.push_back(static_cast<uint8_t>(n * 7 + 3));
    }
    std::string text;
    const uint8_t four[] = {1, 2, 3, 4};
    trax::appendBase64(text, four, 4);
    EXPECT_EQ(text, "AQIDBA==");
    EXPECT_EQ(trax::base64DecodedSize("AQIDBA"), 4);  // padding may be left out
    // A lone leftover character carries only 6 bits, too few for a byte, which rules out lengths 1
    // and 5. Padding may be absent but not partial: "AQIDBA" and "AQIDBA==" are fine, "AQIDBA=" is
    // not. The vector from above only serves as scratch output here.
    for (const char* bad : {"A", "AQIDB", "AB=C", "A===", "AB C", "AB\n", "ABC-", "=AAA", "AQIDBA=", "base64,AAAA"})
        EXPECT_FALSE(trax::decodeBase64(bad, bytes)) << bad;
    // A negative size marks text whose length cannot be base64, so callers must check the sign
    // before using the result as a byte count.
    for (const char* badLength : {"A", "AQIDB", "AQIDBA="})
        EXPECT_LT(trax::base64DecodedSize(badLength), 0) << badLength;
}

TEST(Image, ReadsPathsInEveryForm)
{
    const struct {
        const char* in;
        const char* path;
    } cases[] = {
        {"file:///data/seq/00000001.jpg", "/data/seq/00000001.jpg"},
        {"file://imgs/x.jpg", "imgs/x.jpg"},
        {"file:x.jpg", "x.jpg"},
        {"/a/b.jpg", "/a/b.jpg"},
        {"a.jpg", "a.jpg"},
        {"C:\\x.jpg", "C:\\x.jpg"},
        {"file:///with \"quote\" and\nnewline.jpg", "/with \"quote\" and\nnewline.jpg"},
    };
    for (const auto& c : cases) {
        Image image;
        std::string error;
        ASSERT_TRUE(decodes(c.in, image, error)) << c.in << ": " << error;
        EXPECT_EQ(image.type(), trax::TRAX_IMAGE_PATH);
        EXPECT_EQ(image.path(), c.path);
    }
    EXPECT_EQ(Image::createPath("/data/seq/00000001.jpg").encode(), "file:///data/seq/00000001.jpg");
}

TEST(Image, ReadsMemoryImages)
{
    // One Image is reused for three decodes, so each success has to replace the type, size, format
    // and data of the one before.
    Image image;
    std::string error;
    ASSERT_TRUE(decodes("image:2;2;gray8;AQIDBA==", image, error)) << error;
    EXPECT_EQ(image.type(), trax::TRAX_IMAGE_MEMORY);
    EXPECT_EQ(image.width(), 2);
    EXPECT_EQ(image.height(), 2);
    EXPECT_EQ(image.format(), trax::TRAX_IMAGE_MEMORY_GRAY8);
    EXPECT_EQ(image.data(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(image.encode(), "image:2;2;gray8;AQIDBA==");
    // The format word is matched without regard to case but written back in lower case. A 1x2 RGB
    // image needs 1 * 2 * 3 = 6 bytes, which is eight base64 characters without padding.
    ASSERT_TRUE(decodes("image:1;2;RGB;AQIDBAUG", image, error)) << error;
    EXPECT_EQ(image.format(), trax::TRAX_IMAGE_MEMORY_RGB);
    EXPECT_EQ(image.encode(), "image:1;2;rgb;AQIDBAUG");
    // A 16-bit sample takes two bytes, and they are stored in the order in which they arrive,
    // without swapping.
    ASSERT_TRUE(decodes("image:1;1;gray16;AgE=", image, error)) << error;
    EXPECT_EQ(image.data(), (std::vector<uint8_t>{2, 1}));
}

TEST(Image, RefusesBrokenImages)
{
    // The input is a std::string because the last row holds a NUL: a plain C string would end
    // there, so that row passes its length of 15 explicitly.
    const struct {
        std::string in;
        const char* error;
    } cases[] = {
        {"image:3;2;gray8;AQIDBA==", "payload holds 4 bytes, header says 3x2 gray8 (6 bytes)"},
        {"image:999999999;999999999;rgb;AQID", "payload holds 3 bytes"},
        {"image:0;2;gray8;", "bad size"},
        {"image:-1;2;gray8;", "bad size"},
        {"image:1e3;2;gray8;", "bad size"},
        {"image:2;2;bgr;AQIDBA==", "unknown pixel format \"bgr\""},
        {"image:2;2;gray8", "header is not"},
        {"image:2;2;gray8;AQ!DBA==", "not base64"},
        {"data:image/jpeg;base64,/9j/4AAQ", "not base64"},
        {"data:text/plain;AAAA", "unsupported type \"text/plain\""},
        {"data:image/png;", "without data"},
        {"data:image/png", "no ';'"},
        {"file://", "path is empty"},
        {"", "empty image"},
        {std::string("file:///a\0b.jpg", 15), "NUL byte"},
    };
    // Each expected error is only a fragment of the full text. The row with sides of 999999999
    // needs about 3 * 10^18 bytes, far beyond 32 bits, and must still end in a plain size
    // mismatch, not in a wrapped product or a huge allocation.
    for (const auto& c : cases) {
        Image image;
        std::string error;
        EXPECT_FALSE(decodes(c.in, image, error)) << c.in;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.in << ": " << error;
    }
}

TEST(Image, ReadsBuffersAndUrls)
{
    Image image;
    std::string error;
    // The payload starts right after the ';', with no "base64," marker, which is why the table
    // above refuses that form: a comma is not in the alphabet. The MIME type is folded to lower
    // case, so encode() does not repeat the input's spelling.
    ASSERT_TRUE(decodes("data:IMAGE/JPEG;/9j/4AAQ", image, error)) << error;
    EXPECT_EQ(image.type(), trax::TRAX_IMAGE_BUFFER);
    EXPECT_EQ(image.mime(), "image/jpeg");
    EXPECT_EQ(image.data(), (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}));
    EXPECT_EQ(image.encode(), "data:image/jpeg;/9j/4AAQ");
    ASSERT_TRUE(decodes("http://example.invalid/x.jpg", image, error));
    EXPECT_EQ(image.type(), trax::TRAX_IMAGE_URL);
    EXPECT_EQ(image.encode(), "http://example.invalid/x.jpg");
}

TEST(Image, BuildsBuffersOnlyFromJpegOrPng)
{
    // createBuffer takes the MIME type from the leading signature bytes, so a few bytes are enough
    // here and no complete picture is needed.
    const std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0};
    EXPECT_EQ(Image::createBuffer(png).mime(), "image/png");
    EXPECT_EQ(Image::createBuffer({0xFF, 0xD8, 0xFF, 0xDB}).mime(), "image/jpeg");
    EXPECT_THROW(Image::createBuffer({'G', 'I', 'F', '8'}), std::invalid_argument);
    // 2x2 RGB needs 12 bytes and gets 3. In the next line an empty payload would match a width of
    // zero, so the size itself has to be refused apart from the byte count.
    EXPECT_THROW(Image::createMemory(2, 2, trax::TRAX_IMAGE_MEMORY_RGB, {1, 2, 3}), std::invalid_argument);
    EXPECT_THROW(Image::createMemory(0, 2, trax::TRAX_IMAGE_MEMORY_GRAY8, {}), std::invalid_argument);
}
