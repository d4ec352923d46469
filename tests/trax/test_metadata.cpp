// The hello message: written as the reference trackers write it, read as the
// reference client reads it.
#include "sessions.h"
#include "trax/Metadata.h"

#include <gtest/gtest.h>

using trax::Metadata;

namespace {

// Goes through the real writer, so the comparisons cover the order of the properties and their
// quoting, not only their values.
std::string helloOf(const Metadata& metadata)
{
    return trax::formatMessage(trax::TRAX_HELLO, {}, metadata.helloProperties());
}

// Parses one line, which must include its newline or the message is not complete. A failed EXPECT
// does not stop the helper, and ASSERT is no option in a function that returns a value, so after a
// failure the caller still gets whatever the reader holds.
trax::Message message(const std::string& line)
{
    trax::MessageReader reader;
    trax::MessageReader::Result result;
    reader.consume(line.data(), line.size(), result);
    EXPECT_EQ(result, trax::MessageReader::Complete) << line;
    return reader.message();
}

}  // namespace

TEST(Metadata, WritesTheHelloOfRecordedTrackers)
{
    // The first line of each recorded session is its hello. The version is set by hand where the
    // recording uses an older one; left alone it is 4, as the custom case below shows.
    Metadata staticSample(trax::TRAX_REGION_ANY, trax::TRAX_IMAGE_ANY, "Static", "Static demo tracker", "Demo");
    staticSample.version = 3;
    EXPECT_EQ(helloOf(staticSample), sessions::sessionB("").lines[0].bytes);

    Metadata camshift(trax::TRAX_REGION_RECTANGLE,
                      trax::TRAX_IMAGE_PATH | trax::TRAX_IMAGE_MEMORY | trax::TRAX_IMAGE_BUFFER, "camshift-sample");
    EXPECT_EQ(helloOf(camshift), sessions::sessionC("").lines[0].bytes);

    Metadata probe(trax::TRAX_REGION_RECTANGLE, trax::TRAX_IMAGE_PATH);
    EXPECT_EQ(helloOf(probe), sessions::sessionE4().lines[0].bytes);
    probe.version = 3;
    EXPECT_EQ(helloOf(probe), sessions::sessionE3().lines[0].bytes);
    // Only the version changes here. Channels are written for version 1 as well, with color as the
    // default, although the reader disregards them in that version.
    probe.version = 1;
    EXPECT_EQ(helloOf(probe),
              "@@TRAX:hello \"trax.image=path;\" \"trax.region=rectangle;\" \"trax.version=1\" \"trax.channels=color;\" \n");

    // No name, description or family is given, and the expected line has no property for them.
    // Custom properties follow the built-in ones, and one that claims a "trax." name is left out,
    // so it cannot pose as a built-in value.
    Metadata custom(trax::TRAX_REGION_RECTANGLE, trax::TRAX_IMAGE_PATH);
    custom.custom.set("vot", "1");
    custom.custom.set("trax.identifier", "dropped");
    EXPECT_EQ(helloOf(custom), "@@TRAX:hello \"trax.image=path;\" \"trax.region=rectangle;\" \"trax.version=4\" "
                               "\"trax.channels=color;\" \"vot=1\" \n");
}

TEST(Metadata, ReadsHellosAsTheReferenceClient)
{
    // The same object takes in every hello, so fromHello has to reset what a hello leaves out. The
    // third one names no image format, and imageFormats must fall back to paths instead of keeping
    // the ANY of the first.
    Metadata m;
    std::string error;
    ASSERT_TRUE(Metadata::fromHello(message(sessions::sessionA("").lines[0].bytes), m, error)) << error;
    EXPECT_EQ(m.version, 4);
    EXPECT_TRUE(m.multiobject);
    EXPECT_EQ(m.regionFormats, trax::TRAX_REGION_ANY);
    EXPECT_EQ(m.imageFormats, trax::TRAX_IMAGE_ANY);
    EXPECT_EQ(m.channels, trax::TRAX_CHANNEL_COLOR);
    EXPECT_EQ(m.name, "Static");
    EXPECT_EQ(m.description, "Static demo tracker");
    EXPECT_EQ(m.family, "Demo");

    ASSERT_TRUE(Metadata::fromHello(message(sessions::sessionV1("").lines[0].bytes), m, error)) << error;
    EXPECT_EQ(m.version, 1);
    EXPECT_EQ(m.channels, trax::TRAX_CHANNEL_COLOR);

    // Version 1 ignores channels; later versions honour them; unknown words are skipped.
    ASSERT_TRUE(Metadata::fromHello(
        message("@@TRAX:hello \"trax.version=1\" \"trax.channels=depth;\" \"trax.region=rect;polygon;\" \n"), m, error));
    EXPECT_EQ(m.channels, trax::TRAX_CHANNEL_COLOR);
    // "rect" is not a format word, so only polygon is left of the list.
    EXPECT_EQ(m.regionFormats, trax::TRAX_REGION_POLYGON);
    EXPECT_EQ(m.imageFormats, trax::TRAX_IMAGE_PATH);
    ASSERT_TRUE(Metadata::fromHello(
        message("@@TRAX:hello \"trax.version=2.9\" \"trax.channels=ir;color;\" \"trax.multiobject=1\" \"vot=x\" \n"), m, error));
    // The fraction is dropped, not rounded: 2.9 is read as version 2.
    EXPECT_EQ(m.version, 2);
    // Channels are combined as flags, so their order in the list does not matter. In this version
    // 2 hello the multiobject flag stays off despite its property, and a key outside "trax." ends
    // up in custom.
    EXPECT_EQ(m.channels, trax::TRAX_CHANNEL_COLOR | trax::TRAX_CHANNEL_IR);
    EXPECT_FALSE(m.multiobject);
    EXPECT_EQ(m.custom.get("vot", ""), "x");
}

TEST(Metadata, RefusesUnusableHellos)
{
    // Unknown words are skipped only while a known one remains; a list with none left makes the
    // hello unusable. The channel row states version 4 because a version 1 hello would have its
    // channels ignored and be accepted.
    const struct {
        const char* hello;
        const char* error;
    } cases[] = {
        {"@@TRAX:hello \"x\" \n", "positional"},
        {"@@TRAX:hello \"trax.version=5\" \n", "version 5"},
        {"@@TRAX:hello \"trax.version=0\" \n", "version \"0\""},
        {"@@TRAX:hello \"trax.version=four\" \n", "version \"four\""},
        {"@@TRAX:hello \"trax.region=rect;\" \n", "no known region format"},
        {"@@TRAX:hello \"trax.image=data;\" \n", "no known image format"},
        {"@@TRAX:hello \"trax.version=4\" \"trax.channels=rgb;\" \n", "no known image channel"},
    };
    // A fresh object and error text for each row, so no row can pass on what an earlier one left
    // behind.
    for (const auto& c : cases) {
        Metadata m;
        std::string error;
        EXPECT_FALSE(Metadata::fromHello(message(c.hello), m, error)) << c.hello;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.hello << ": " << error;
    }
}
