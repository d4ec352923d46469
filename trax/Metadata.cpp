/*
 * Converts between a tracker's Metadata and the properties of its hello message. Format sets are
 * bit flags in memory and word lists on the wire; the tables pair the two, and formatList and
 * parseList both walk them, so a word added to a table is written and read alike. fromHello fills
 * a local object and hands it over only after its last check, so a refused hello leaves the
 * caller's metadata unchanged.
 */
#include "trax/Metadata.h"

#include "trax/text.h"

#include <cmath>

namespace trax {

namespace {

struct Word {
    int flag;
    const char* name;
};

const Word kRegionWords[] = {{TRAX_REGION_RECTANGLE, "rectangle"}, {TRAX_REGION_POLYGON, "polygon"},
                             {TRAX_REGION_MASK, "mask"}};
const Word kImageWords[] = {{TRAX_IMAGE_PATH, "path"}, {TRAX_IMAGE_URL, "url"},
                            {TRAX_IMAGE_MEMORY, "memory"}, {TRAX_IMAGE_BUFFER, "buffer"}};
const Word kChannelWords[] = {{TRAX_CHANNEL_COLOR, "color"}, {TRAX_CHANNEL_DEPTH, "depth"},
                              {TRAX_CHANNEL_IR, "ir"}};

// Words come out in table order, whatever the bit values, and an empty set gives an empty string.
template <size_t N>
std::string formatList(int flags, const Word (&words)[N])
{
    std::string list;
    for (const Word& word : words) {
        if (flags & word.flag) {
            list += word.name;
            list += ';';
        }
    }
    return list;
}

// Words separated by ';' or spaces; unknown words are skipped.
template <size_t N>
int parseList(const std::string& list, const Word (&words)[N])
{
    int flags = 0;
    size_t start = 0;
    // start may equal the size: for "rectangle;polygon;" the words begin at 0 and 10, then an
    // empty item at 18 matches no word, and start becomes 19, which ends the loop.
    while (start <= list.size()) {
        size_t end = list.find_first_of("; ", start);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(start, end - start);
        for (const Word& word : words)
            if (item == word.name)
                flags |= word.flag;
        start = end + 1;
    }
    return flags;
}

}  // namespace

std::string regionFormatList(int formats) { return formatList(formats, kRegionWords); }
std::string imageFormatList(int formats) { return formatList(formats, kImageWords); }
std::string channelList(int channels) { return formatList(channels, kChannelWords); }

Metadata::Metadata(int regionFormats, int imageFormats, const std::string& name,
                   const std::string& description, const std::string& family)
    : regionFormats(regionFormats), imageFormats(imageFormats), name(name),
      description(description), family(family)
{
}

Properties Metadata::helloProperties() const
{
    Properties hello;
    if (!name.empty())
        hello.set("trax.name", name);
    if (!family.empty())
        hello.set("trax.family", family);
    hello.set("trax.image", imageFormatList(imageFormats));
    hello.set("trax.region", regionFormatList(regionFormats));
    if (!description.empty())
        hello.set("trax.description", description);
    hello.set("trax.version", version);
    hello.set("trax.channels", channelList(channels));
    // Custom keys under "trax." are left out, so they cannot stand in for the values set above. A
    // key "trax" without the dot does pass.
    for (const Properties::Entry& entry : custom)
        if (entry.first.compare(0, 5, "trax.") != 0)
            hello.set(entry.first, entry.second);
    return hello;
}

bool Metadata::fromHello(const Message& hello, Metadata& metadata, std::string& error)
{
    if (!hello.arguments.empty()) {
        error = "hello carries positional arguments";
        return false;
    }
    const Properties& p = hello.properties;
    Metadata m;
    // A missing version means 1, but a present one gets the fallback 0, which the range check
    // refuses.
    const double version = p.get("trax.version", p.contains("trax.version") ? 0.0 : 1.0);
    // Written as a negated range so that NaN fails too; the upper bound keeps the cast to int
    // defined. A value of 3.7 becomes version 3.
    if (!(version >= 1 && version < 1e6)) {
        error = "hello announces protocol version " + excerpt(p.get("trax.version", ""));
        return false;
    }
    m.version = static_cast<int>(version);
    if (m.version > TRAX_VERSION) {
        error = "tracker speaks protocol version " + std::to_string(m.version) +
                "; this client speaks 1 to " + std::to_string(TRAX_VERSION);
        return false;
    }
    m.regionFormats = parseList(p.get("trax.region", "rectangle"), kRegionWords);
    // A missing key falls back to rectangle, so zero means the key was present without a known
    // word.
    if (!m.regionFormats) {
        error = "hello lists no known region format: trax.region=" + excerpt(p.get("trax.region", ""));
        return false;
    }
    m.imageFormats = parseList(p.get("trax.image", "path"), kImageWords);
    if (!m.imageFormats) {
        error = "hello lists no known image format: trax.image=" + excerpt(p.get("trax.image", ""));
        return false;
    }
    const std::string channels = m.version >= 2 ? p.get("trax.channels", "") : "";
    // An empty list means colour, whereas a list holding only unknown words gives 0 and is refused
    // below.
    m.channels = channels.empty() ? TRAX_CHANNEL_COLOR : parseList(channels, kChannelWords);
    if (!m.channels) {
        error = "hello lists no known image channel: trax.channels=" + excerpt(channels);
        return false;
    }
    m.name = p.get("trax.name", "");
    m.description = p.get("trax.description", "");
    m.family = p.get("trax.family", "");
    m.multiobject = m.version >= 4 && p.get("trax.multiobject", 0) != 0;
    for (const Properties::Entry& entry : p)
        if (entry.first.compare(0, 5, "trax.") != 0)
            m.custom.set(entry.first, entry.second);
    metadata = m;
    return true;
}

}  // namespace trax
