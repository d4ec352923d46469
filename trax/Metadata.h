// What a tracker announces in its hello message: protocol version, accepted
// region and image formats, required image channels, names, and custom keys.
#pragma once

#include "trax/Message.h"
#include "trax/Properties.h"
#include "trax/codes.h"

#include <string>

namespace trax {

class Metadata {
public:
    Metadata(int regionFormats = TRAX_REGION_RECTANGLE, int imageFormats = TRAX_IMAGE_PATH,
             const std::string& name = "", const std::string& description = "",
             const std::string& family = "");

    int regionFormats;              // TRAX_REGION_* set
    int imageFormats;               // TRAX_IMAGE_* set
    int channels = TRAX_CHANNEL_COLOR;  // TRAX_CHANNEL_* set
    std::string name, description, family;  // omitted from the hello when empty
    int version = TRAX_VERSION;     // 1 to 4; a server speaks exactly this version
    bool multiobject = false;       // read from a hello only; servers here track one object
    Properties custom;              // announced keys outside "trax."

    // The named arguments of the hello, in the order the reference trackers
    // write them (name, family, image, region, description, version, channels).
    Properties helloProperties() const;

    // Reads a hello as a client does: version missing = 1, channels read from
    // version 2 on (missing = colour), unknown format words ignored. False with
    // a reason when the hello is unusable.
    static bool fromHello(const Message& hello, Metadata& metadata, std::string& error);
};

// ";"-terminated format lists as in the hello ("rectangle;polygon;").
std::string regionFormatList(int formats);
std::string imageFormatList(int formats);
std::string channelList(int channels);

}  // namespace trax
