/*
 * Turns the byte stream of a channel into whole messages and writes formatted ones back. Receiving
 * alternates between feeding buffered bytes to the reader and refilling the buffer once it is used
 * up; the buffer, its begin and end, and the reader's state persist between calls.
 */
#include "trax/Connection.h"

namespace trax {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kTraceLength = 300;

std::string traceLine(const char* direction, std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (text.size() > kTraceLength)
        text = text.substr(0, kTraceLength) + "...";
    return direction + text;
}

}  // namespace

Connection::Connection(Channel channel, const Logging& logging, size_t maxMessageBytes)
    : channel(std::move(channel)), logging(logging), reader(maxMessageBytes), buffer(kReadChunk)
{
    // The lambda keeps its own copy of logging, because a Connection is moved after construction
    // and a captured this would then point at the old object.
    if (logging.enabled())
        reader.onStrayLine = [logging](const std::string& line) { logging("   " + line); };
}

Connection::Status Connection::receive(Message& message, Deadline deadline, std::string& error)
{
    while (true) {
        // Bytes left over from the last read come first, so two messages that arrived together are
        // returned by two calls with one read.
        if (begin < end) {
            MessageReader::Result result;
            begin += reader.consume(buffer.data() + begin, end - begin, result);
            if (result == MessageReader::Complete) {
                message = std::move(reader.message());
                if (logging.enabled())
                    logging(traceLine("<- ", formatMessage(message)));
                return Received;
            }
            if (result == MessageReader::Malformed) {
                error = reader.error();
                return Failed;
            }
            continue;
        }
        if (ended) {
            if (reader.finish())
                return End;
            error = reader.error();
            return Failed;
        }
        size_t got = 0;
        switch (channel.read(buffer.data(), buffer.size(), got, deadline, error)) {
        case Channel::Done:
            begin = 0;
            end = got;
            break;
        case Channel::End:
            ended = true;
            break;
        case Channel::TimedOut:
            return TimedOut;
        case Channel::Failed:
            return Failed;
        }
    }
}

Channel::Status Connection::send(const std::string& bytes, Deadline deadline, std::string& error)
{
    if (logging.enabled()) {
        size_t start = 0;
        // Splits the trace only. For "@@TRAX:a\n@@TRAX:b\n" the match is at 8, so stop is 9 and
        // the newline stays with the first message.
        while (start < bytes.size()) {
            size_t stop = bytes.find("\n@@TRAX:", start);
            stop = stop == std::string::npos ? bytes.size() : stop + 1;
            logging(traceLine("-> ", bytes.substr(start, stop - start)));
            start = stop;
        }
    }
    return channel.write(bytes.data(), bytes.size(), deadline, error);
}

}  // namespace trax
