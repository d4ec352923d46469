// Region text forms and conversions, checked against the numbers the
// reference library writes and the conversions its clients perform.
#include "helpers.h"
#include "trax/Properties.h"
#include "trax/Region.h"
#include "trax/codes.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

using trax::Region;

namespace {

// A failed decode is recorded with its text and error but does not stop the test, because
// googletest's ASSERT macros cannot be used in a function that returns a value. The caller then
// goes on with whatever region decode left.
Region decoded(const std::string& text)
{
    Region region;
    std::string error;
    EXPECT_TRUE(Region::decode(text, region, error)) << text << ": " << error;
    return region;
}

std::string encodedPoints(const std::vector<trax::Point>& points)
{
    std::string text;
    for (const trax::Point& p : points)
        text += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
    return text;
}

}  // namespace

TEST(Region, ReadsAndWritesEveryKind)
{
    // Without a prefix, the count of numbers picks the kind: one is a special code, four a
    // rectangle, eight a polygon. The rect:, poly: and special: prefixes are read but not written
    // back, while mask: is kept. Coordinates are written with four decimals, so 2.00004 becomes
    // 2.0000 and -0.00004 keeps its sign as -0.0000.
    const struct {
        std::string in;
        int type;
        std::string out;
    } cases[] = {
        {"492.0000,417.0000,47.0000,46.0000", trax::TRAX_REGION_RECTANGLE, "492.0000,417.0000,47.0000,46.0000"},
        {"10,20,30,40", trax::TRAX_REGION_RECTANGLE, "10.0000,20.0000,30.0000,40.0000"},
        {" 10.5, +20.25 ,3e1,-4E0", trax::TRAX_REGION_RECTANGLE, "10.5000,20.2500,30.0000,-4.0000"},
        {"0.33333333,2.00004,0.00004,-0.00004", trax::TRAX_REGION_RECTANGLE, "0.3333,2.0000,0.0000,-0.0000"},
        {"rect:1,2,3,4", trax::TRAX_REGION_RECTANGLE, "1.0000,2.0000,3.0000,4.0000"},
        {"492.000,463.000,539.000,463.000,539.000,417.000,492.000,417.000", trax::TRAX_REGION_POLYGON,
         "492.0000,463.0000,539.0000,463.0000,539.0000,417.0000,492.0000,417.0000"},
        {"poly:0,0,1,0,1,1", trax::TRAX_REGION_POLYGON, "0.0000,0.0000,1.0000,0.0000,1.0000,1.0000"},
        {"0", trax::TRAX_REGION_SPECIAL, "0"},
        {"-1", trax::TRAX_REGION_SPECIAL, "-1"},
        {"special:2", trax::TRAX_REGION_SPECIAL, "2"},
        {"mask:480,400,4,2,1,3,2,2", trax::TRAX_REGION_MASK, "mask:480,400,4,2,1,3,2,2"},
        {"mask:0,0,3,3", trax::TRAX_REGION_MASK, "mask:0,0,3,3"},
        {"mask:0,0,10000000,10000000,5,7", trax::TRAX_REGION_MASK, "mask:0,0,10000000,10000000,5,7"},
        // NaN means "no position": special 0, or minus a valid fourth number.
        {"nan,nan,nan,nan", trax::TRAX_REGION_SPECIAL, "0"},
        {"NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN", trax::TRAX_REGION_SPECIAL, "0"},
        {"nan,nan,nan,2", trax::TRAX_REGION_SPECIAL, "-2"},
        {"nan", trax::TRAX_REGION_SPECIAL, "0"},
        {"", trax::TRAX_REGION_EMPTY, ""},
    };
    for (const auto& c : cases) {
        const Region region = decoded(c.in);
        EXPECT_EQ(region.type(), c.type) << c.in;
        EXPECT_EQ(region.encode(), c.out) << c.in;
        // Decodes the written text once more, so a form that lost its kind or changed on a second
        // pass would show. The six numbers written for the triangle must read back without their
        // prefix.
        EXPECT_EQ(decoded(region.encode()).encode(), c.out) << c.in;
    }
}

TEST(Region, RefusesTextThatIsNoRegion)
{
    // Each error is only a fragment to be found in the message, so the wording around it may
    // change. In the mask row with runs 1 and 4, the runs add up to 5 pixels where a 2x2 box has
    // 4.
    const struct {
        const char* in;
        const char* error;
    } cases[] = {
        {"1,2", "region of 2 numbers"},
        {"1,2,3", "region of 3 numbers"},
        {"1,2,3,4,5", "region of 5 numbers"},
        {"1,2,3,4,5,6,7", "region of 7 numbers"},
        {"poly:1,2,3,4", "region of 4 numbers"},
        {"abc", "is not a number"},
        {"1,2,3,4x", "is not a number"},
        {"1,,3,4", "is not a number"},
        {"0x10,1,2,3", "is not a number"},
        {"inf,0,1,1", "out of range"},
        {"1e30,0,1,1", "out of range"},
        {"1e400,0,1,1", "out of range"},
        {"circle:1,2,3", "unknown region kind"},
        {"mask:1,2,3", "needs x, y, width and height"},
        {"mask:0,0,2,2,1,4", "runs cover more than"},
        {"mask:0,0,-2,2", "bad header number"},
        {"mask:0,0,2,2,-1", "bad run length"},
        {"mask:0,0,2,2,1.5", "bad run length"},
        {"mask:0,0,2,2,99999999999", "bad run length"},
    };
    for (const auto& c : cases) {
        Region region;
        std::string error;
        EXPECT_FALSE(Region::decode(c.in, region, error)) << c.in;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.in << ": " << error;
    }
}

TEST(Region, AClientTakesAnswersOfAnySize)
{
    // Beyond the servers' limit: a wrong answer, still a region; beyond
    // float's range it becomes an infinity. Specials keep the limit.
    const double any = std::numeric_limits<double>::infinity();
    // The x column is the left edge from bounds(), which for the polygon is the smallest of 1e12,
    // 3e12 and 3e12. The first and fourth inputs are refused in RefusesTextThatIsNoRegion, where
    // decode is called without the fourth argument.
    const struct {
        const char* in;
        float x;
    } cases[] = {{"1e30,0,1,1", 1e30f}, {"-2.5e8,0,1,1", -2.5e8f}, {"poly:1e12,0,3e12,0,3e12,2", 1e12f},
                 {"1e400,0,1,1", std::numeric_limits<float>::infinity()},
                 {"-inf,0,1,1", -std::numeric_limits<float>::infinity()}};
    for (const auto& c : cases) {
        Region region;
        std::string error;
        ASSERT_TRUE(Region::decode(c.in, region, error, any)) << c.in << ": " << error;
        EXPECT_EQ(region.bounds().x, c.x) << c.in;
    }
    Region region;
    std::string error;
    EXPECT_FALSE(Region::decode("1e30", region, error, any)) << "a special code keeps the limit";
    // The leading NaN makes this a special region, and decoding succeeds even though the fourth
    // number is too large to serve as a code. Compare "nan,nan,nan,2", which gives -2.
    EXPECT_TRUE(Region::decode("NaN,0,0,1e30", region, error, any));
    EXPECT_EQ(region.type(), trax::TRAX_REGION_SPECIAL) << "an out-of-range legacy code is no position";
}

TEST(Region, WritesNumbersInTheCLocale)
{
    // A locale whose decimal point is a comma, compiled for the test.
    testing_trax::TempDir dir;
    // U+002C is the comma and U+002E the full stop, so this locale swaps the roles the two have in
    // the C locale.
    testing_trax::writeFile(dir.file("comma"), "LC_NUMERIC\ndecimal_point \"<U002C>\"\n"
                                               "thousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    const std::string command = "localedef -c -i " + dir.file("comma") + " -f UTF-8 " + dir.file("comma.UTF-8") +
                                " >/dev/null 2>&1";
    // The exit status is not needed: whether setlocale can load the result decides below if the
    // test runs or is skipped.
    [[maybe_unused]] const int ignored = std::system(command.c_str());
    // glibc looks in LOCPATH when setlocale loads a locale, so it has to be set before the switch
    // and can be removed straight after.
    setenv("LOCPATH", dir.path().c_str(), 1);
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const bool switched = std::setlocale(LC_NUMERIC, "comma.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
    if (!switched)
        GTEST_SKIP() << "cannot build a locale with a decimal comma (localedef)";
    char printed[16];
    std::snprintf(printed, sizeof(printed), "%.1f", 0.5);
    EXPECT_STREQ(printed, "0,5");  // the locale is in effect
    EXPECT_EQ(trax::Region::createRectangle(10.5f, 20.25f, 30, 40).encode(), "10.5000,20.2500,30.0000,40.0000");
    // Reading has to ignore the locale too: a parser that followed it would stop at the point in
    // 10.5.
    EXPECT_EQ(decoded("10.5,1,2,3").rectangle().x, 10.5f);
    trax::Properties properties;
    properties.set("real", 0.25);
    EXPECT_EQ(properties.get("real", ""), "0.250000");
    EXPECT_EQ(properties.get("real", 0.0), 0.25);
    // The locale belongs to the whole process, so later tests would inherit the comma. The checks
    // above are EXPECT, not ASSERT, so that a failing one still reaches this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Region, ComputesBoundsAndCorners)
{
    // A polygon's width is its largest x minus its smallest, 539 - 492 = 47, and its corners are
    // its own points. A rectangle's corners are its outermost pixels, so the right one is 492 + 47
    // - 1 = 538. Mask runs continue across rows: in a box 5 wide, runs 4,2 set the last pixel of
    // row 0 and the first of row 1, giving bounds 5x2. A mask with no foreground has zero size at
    // its own origin and no corners.
    const struct {
        const char* in;
        trax::Rectangle bounds;
        std::vector<trax::Point> corners;
    } cases[] = {
        {"492,463,539,463,539,417,492,417", {492, 417, 47, 46}, {{492, 463}, {539, 463}, {539, 417}, {492, 417}}},
        // True extremes even when every point is negative.
        {"-5,-5,-1,-5,-1,-1,-5,-1", {-5, -5, 4, 4}, {{-5, -5}, {-1, -5}, {-1, -1}, {-5, -1}}},
        {"492,417,47,46", {492, 417, 47, 46}, {{492, 417}, {538, 417}, {538, 462}, {492, 462}}},
        // Runs: 1 background, 3 foreground, 2 background, 2 foreground over a 4x2 box.
        {"mask:480,400,4,2,1,3,2,2", {481, 400, 3, 2}, {{481, 400}, {483, 400}, {483, 401}, {481, 401}}},
        {"mask:10,20,5,3,7,1", {12, 21, 1, 1}, {{12, 21}, {12, 21}, {12, 21}, {12, 21}}},
        {"mask:10,20,5,3,4,2", {10, 20, 5, 2}, {{10, 20}, {14, 20}, {14, 21}, {10, 21}}},
        {"mask:10,20,5,3,5", {10, 20, 0, 0}, {}},
        {"0", {0, 0, 0, 0}, {}},
        {"", {0, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        const Region region = decoded(c.in);
        const trax::Rectangle b = region.bounds();
        EXPECT_EQ(b, c.bounds) << c.in << ": " << b.x << "," << b.y << "," << b.width << "," << b.height;
        EXPECT_EQ(region.corners(), c.corners) << c.in << ": " << encodedPoints(region.corners());
    }
}

TEST(Region, ConvertsToWhatATrackerAccepts)
{
    // The formats value is a set of bits for the kinds accepted. A rectangle offered polygon or
    // mask becomes a polygon, and a region whose kind is accepted stays as it is. As a mask,
    // 1.7,2.2,3.9,2 drops its fractions to a 3x2 box at 1,2; runs start with background, hence 0
    // and then 6 foreground pixels. A special code has no box, so it converts to an empty region,
    // while a rectangle becomes special 0.
    const struct {
        const char* in;
        int formats;
        std::string out;
    } cases[] = {
        {"492,463,539,463,539,417,492,417", trax::TRAX_REGION_RECTANGLE, "492.0000,417.0000,47.0000,46.0000"},
        {"492,463,539,463,539,417,492,417", trax::TRAX_REGION_ANY, "492.0000,463.0000,539.0000,463.0000,539.0000,417.0000,492.0000,417.0000"},
        {"492,417,47,46", trax::TRAX_REGION_POLYGON, "492.0000,417.0000,538.0000,417.0000,538.0000,462.0000,492.0000,462.0000"},
        {"492,417,47,46", trax::TRAX_REGION_POLYGON | trax::TRAX_REGION_MASK, "492.0000,417.0000,538.0000,417.0000,538.0000,462.0000,492.0000,462.0000"},
        {"1.7,2.2,3.9,2", trax::TRAX_REGION_MASK, "mask:1,2,3,2,0,6"},
        {"mask:480,400,4,2,1,3,2,2", trax::TRAX_REGION_RECTANGLE, "481.0000,400.0000,3.0000,2.0000"},
        {"0", trax::TRAX_REGION_RECTANGLE, ""},
        {"0", trax::TRAX_REGION_SPECIAL, "0"},
        {"1,2,3,4", trax::TRAX_REGION_SPECIAL, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decoded(c.in).convert(c.formats).encode(), c.out) << c.in << " to " << c.formats;
}

// The create functions report bad values by throwing, where decode returns false with a message.
TEST(Region, ChecksWhatItIsBuiltFrom)
{
    EXPECT_THROW(Region::createPolygon({{0, 0}, {1, 1}}), std::invalid_argument);
    EXPECT_THROW(Region::createMask({0, 0, -1, 2, {}}), std::invalid_argument);
    EXPECT_THROW(Region::createMask({0, 0, 2, 2, {1, 4}}), std::invalid_argument);
    // Runs may fill the box exactly: 1 + 3 = 4 pixels of 2x2, one less than the case refused
    // above.
    EXPECT_NO_THROW(Region::createMask({0, 0, 2, 2, {1, 3}}));
}
