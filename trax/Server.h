// The tracker side of a TraX connection: announces the tracker's metadata,
// then hands each client request to the tracker and sends its one answer.
// Speaks exactly the protocol version of the metadata (4 by default; 1 to 3
// use the legacy message shapes). Bad input never throws: it is reported on
// standard error, answered with a quit carrying the reason, and ends the
// connection (wait then returns TRAX_ERROR).
#pragma once

#include "trax/Connection.h"
#include "trax/Image.h"
#include "trax/Logging.h"
#include "trax/Metadata.h"
#include "trax/Properties.h"
#include "trax/Region.h"

#include <string>

namespace trax {

class Server {
public:
    // Serves on the channel the environment names (see openServerChannel)
    // and sends the hello at once.
    Server(const Metadata& metadata, const Logging& logging);
    // Serves on the given descriptors, which it owns from now on.
    Server(const Metadata& metadata, const Logging& logging, int input, int output);
    // Closes the connection (with a quit if the session had not ended).
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Blocks for the next request and returns its kind:
    //   TRAX_INITIALIZE  image, region and properties of an initialisation; in
    //                    version 4 the pair initialize + frame, with the image
    //                    of that frame and the properties of both;
    //   TRAX_FRAME       image and properties of a frame;
    //   TRAX_QUIT        the client quit (properties: its reason), or the input
    //                    ended between messages;
    //   TRAX_ERROR       the connection failed or the client broke the protocol
    //                    (an initial region without position, or whose box is
    //                    less than a pixel wide or high once rounded, included:
    //                    the client is told why in a quit).
    // After TRAX_QUIT or TRAX_ERROR every later call returns the same at once.
    int wait(Image& image, Region& region, Properties& properties);

    // Answers the last request with the tracker's state: TRAX_OK when sent.
    // Exactly one reply per request; a reply without a request is refused.
    int reply(const Region& region, const Properties& properties = Properties());

    // Why the connection failed (empty while it has not).
    const std::string& error() const { return problem; }

private:
    void begin(Channel channel);
    int fail(const std::string& reason);
    int finish(int result);
    int onInitialize(Message& message, Image& image, Region& region, Properties& properties,
                     bool& done);
    int onFrame(Message& message, Image& image, Region& region, Properties& properties);
    bool takeImages(const Message& message, size_t first, const char* what, Image& image);
    bool takeRegion(const std::string& text, Region& region);

    Metadata announced;
    Logging logging;
    Connection connection;
    int imageCount = 1;  // one image per announced channel
    bool finished = false;
    int finalResult = TRAX_ERROR;
    bool awaitingReply = false;
    bool tracking = false;       // an object was initialised and not dropped
    bool pending = false;        // version 4: initialize received, its frame not yet
    Region pendingRegion;
    Properties pendingProperties;
    std::string problem;
};

}  // namespace trax
