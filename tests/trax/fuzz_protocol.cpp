// libFuzzer target for the protocol core: any byte stream is read as
// messages (whole and in chunks, which must agree), every message is written
// back and read again (which must give it back), and every argument is
// decoded as region and as image, converted and re-encoded (which must be
// stable). A crash, a sanitizer report or a broken invariant is a finding.
#include "trax/Image.h"
#include "trax/Message.h"
#include "trax/Metadata.h"
#include "trax/Region.h"
#include "trax/codes.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kLimit = 1 << 20;  // message limit, small enough to be reached

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Outcome {
    std::vector<trax::Message> messages;
    std::vector<std::string> errors;
    bool clean = true;
};

Outcome read(const uint8_t* data, size_t size, size_t chunk)
{
    trax::MessageReader reader(kLimit);
    Outcome outcome;
    for (size_t start = 0; start < size; start += chunk) {
        const size_t length = std::min(chunk, size - start);
        size_t used = 0;
        while (used < length) {
            trax::MessageReader::Result result;
            const size_t step = reader.consume(reinterpret_cast<const char*>(data) + start + used, length - used, result);
            check(step <= length - used);
            used += step;
            if (result == trax::MessageReader::Complete)
                outcome.messages.push_back(reader.message());
            else if (result == trax::MessageReader::Malformed)
                outcome.errors.push_back(reader.error());
            else
                check(step == length - used + step);  // incomplete only when the data is used up
        }
    }
    outcome.clean = reader.finish();
    return outcome;
}

void exerciseRegion(const std::string& text)
{
    trax::Region region;
    std::string error;
    if (!trax::Region::decode(text, region, error)) {
        check(!error.empty());
        return;
    }
    const trax::Rectangle bounds = region.bounds();
    (void)bounds;
    (void)region.corners();
    for (int formats = 0; formats <= 15; ++formats)
        (void)region.convert(formats).encode();
    const std::string once = region.encode();
    trax::Region again;
    check(trax::Region::decode(once, again, error));
    check(again.encode() == once);
}

void exerciseImage(const std::string& text)
{
    trax::Image image;
    std::string error;
    if (!trax::Image::decode(text, image, error)) {
        check(!error.empty());
        return;
    }
    trax::Image again;
    check(trax::Image::decode(image.encode(), again, error));
    check(again == image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Outcome whole = read(data, size, size ? size : 1);
    const Outcome split = read(data, size, 1 + (size ? data[0] % 13 : 0));
    check(whole.messages == split.messages);
    check(whole.errors == split.errors);
    check(whole.clean == split.clean);
    for (const trax::Message& message : whole.messages) {
        const std::string written = trax::formatMessage(message);
        const Outcome reread = read(reinterpret_cast<const uint8_t*>(written.data()), written.size(), written.size());
        check(reread.messages.size() == 1 && reread.errors.empty() && reread.clean);
        check(reread.messages[0] == message);
        for (const std::string& argument : message.arguments) {
            exerciseRegion(argument);
            exerciseImage(argument);
        }
        for (const auto& entry : message.properties) {
            (void)message.properties.get(entry.first, 0);
            (void)message.properties.get(entry.first, 0.0);
        }
        if (message.type == trax::TRAX_HELLO) {
            trax::Metadata metadata;
            std::string error;
            if (trax::Metadata::fromHello(message, metadata, error))
                (void)trax::formatMessage(trax::TRAX_HELLO, {}, metadata.helloProperties());
        }
    }
    return 0;
}
