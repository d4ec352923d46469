// A channel with a message reader on top: what Server and Client share.
// Receives whole messages (skipping non-protocol lines) and sends formatted
// ones, tracing both through the Logging setting.
#pragma once

#include "trax/Channel.h"
#include "trax/Logging.h"
#include "trax/Message.h"

#include <string>
#include <vector>

namespace trax {

class Connection {
public:
    enum Status { Received, End, Failed, TimedOut };

    Connection() = default;
    Connection(Channel channel, const Logging& logging, size_t maxMessageBytes = TRAX_MAX_MESSAGE_BYTES);

    // The next message. End: the stream ended between messages. Failed: a
    // malformed message, a stream cut inside one, or a read error (see error).
    Status receive(Message& message, Deadline deadline, std::string& error);
    // Sends one formatted message (or several) with a single write.
    Channel::Status send(const std::string& bytes, Deadline deadline, std::string& error);

    bool open() const { return channel.open(); }
    void close() { channel.close(); }
    void closeOutput() { channel.closeOutput(); }

private:
    Channel channel;
    Logging logging;
    MessageReader reader;
    std::vector<char> buffer;
    size_t begin = 0, end = 0;
    bool ended = false;
};

}  // namespace trax
