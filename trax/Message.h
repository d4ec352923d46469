// The message layer of TraX: one logical line "@@TRAX:name tokens... LF".
// MessageReader turns a byte stream into messages incrementally (so a
// multi-megabyte image line is scanned once, whatever the chunking);
// formatMessage writes the canonical form every TraX peer accepts.
#pragma once

#include "trax/Properties.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trax {

struct Message {
    int type = 0;                        // TRAX_HELLO ... TRAX_STATE
    std::vector<std::string> arguments;  // positional arguments, unescaped
    Properties properties;               // named arguments, unescaped

    bool operator==(const Message& other) const
    {
        return type == other.type && arguments == other.arguments &&
               properties == other.properties;
    }
};

// Name of a message kind on the wire ("hello", "initialize", ...), "" if unknown.
const char* messageName(int type);

// Longest message a reader accepts by default: room for a 4K RGB memory image.
constexpr size_t TRAX_MAX_MESSAGE_BYTES = size_t(64) << 20;

// Appends text with '"', '\' and LF escaped as \", \\ and \n (the only escapes
// the protocol writes; every other byte goes raw).
void appendEscaped(std::string& out, std::string_view text);

// Appends the canonical form: each positional argument as "escaped" + SP,
// each named one as "key=escaped" + SP, then LF. A positional argument that
// would read as key=value has its first '=' escaped so that it stays positional.
void appendMessage(std::string& out, int type, const std::vector<std::string>& arguments,
                   const Properties& properties);
std::string formatMessage(int type, const std::vector<std::string>& arguments = {},
                          const Properties& properties = {});
inline std::string formatMessage(const Message& message)
{
    return formatMessage(message.type, message.arguments, message.properties);
}

// Incremental parser. Lines that do not start with "@@TRAX:" are not part of
// the protocol (a tracker's own output) and are skipped. A malformed message
// is reported once and the rest of its line skipped; reading may continue.
class MessageReader {
public:
    enum Result { Incomplete, Complete, Malformed };

    explicit MessageReader(size_t maxMessageBytes = TRAX_MAX_MESSAGE_BYTES);

    // Consumes bytes until a message is complete, one is found malformed, or
    // the data is used up. Returns how many bytes were consumed; the rest
    // belongs to later messages. After Complete the message is in message(),
    // after Malformed the reason is in error().
    size_t consume(const char* data, size_t size, Result& result);

    // End of input. True when the stream ended between messages; false when
    // it ended inside one (error() then says so).
    bool finish();

    // True while part of a protocol message has been read.
    bool inMessage() const;

    Message& message() { return current; }
    const std::string& error() const { return problem; }

    // Called with each skipped non-protocol line (its first 256 bytes).
    std::function<void(const std::string&)> onStrayLine;

private:
    enum State {
        LineStart, Stray, Skip, Name, Between, Quoted, QuotedEscape, AfterQuote,
        Unquoted, UnquotedEscape
    };
    enum KeyState { KeyScanning, KeyFound, KeyNone };

    void fail(const std::string& reason, Result& result);
    bool finishName(Result& result);
    void startToken();
    void scanKey(const char* data, size_t size);
    void finishToken();
    void strayByte(char c);

    size_t maxBytes;
    State state = LineStart;
    size_t prefixMatched = 0;
    size_t messageBytes = 0;
    std::string name;
    std::string token;
    KeyState keyState = KeyScanning;
    size_t keyLength = 0;
    std::string strayText;
    Message current;
    std::string problem;
};

}  // namespace trax
