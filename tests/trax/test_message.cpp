// The message layer: the reader accepts what the reference peers write and
// tolerate, refuses what is malformed, and the writer's canonical form
// round-trips every byte value.
#include "sessions.h"
#include "trax/Message.h"
#include "trax/codes.h"

#include <gtest/gtest.h>

using trax::Message;
using trax::MessageReader;

namespace {

// What one stream produced. Messages and errors go into separate lists, so a test can count each
// but cannot see how they were interleaved.
struct Parsed {
    std::vector<Message> messages;
    std::vector<std::string> errors;
    bool endedCleanly = true;
};

// Feeds bytes in chunks of the given size (0: all at once), then ends the stream.
Parsed parseAll(const std::string& bytes, size_t chunk = 0, size_t limit = trax::TRAX_MAX_MESSAGE_BYTES)
{
    MessageReader reader(limit);
    Parsed parsed;
    // The floor of 1 keeps the step nonzero when the input is empty and no chunk size is given.
    const size_t step = chunk ? chunk : std::max<size_t>(bytes.size(), 1);
    for (size_t start = 0; start < bytes.size(); start += step) {
        const size_t size = std::min(step, bytes.size() - start);
        size_t used = 0;
        // consume() stops after one message or one error and returns how many bytes it took, so a
        // chunk holding several messages needs several calls, each resuming behind the last. A
        // result that is neither Complete nor Malformed means that the reader wants more bytes.
        while (used < size) {
            MessageReader::Result result;
            used += reader.consume(bytes.data() + start + used, size - used, result);
            if (result == MessageReader::Complete)
                parsed.messages.push_back(reader.message());
            else if (result == MessageReader::Malformed)
                parsed.errors.push_back(reader.error());
        }
    }
    // finish() tells whether the stream stopped between messages. Its error joins the others, so a
    // test that finds no errors has also ruled out a cut stream.
    parsed.endedCleanly = reader.finish();
    if (!parsed.endedCleanly)
        parsed.errors.push_back(reader.error());
    return parsed;
}

// Builds the expected side of a comparison. Named pairs are set in order, so a repeated key would
// keep its last value, just as the reader is expected to do for "k=1" "k=2".
Message make(int type, std::vector<std::string> arguments, std::vector<std::pair<std::string, std::string>> named = {})
{
    Message message;
    message.type = type;
    message.arguments = std::move(arguments);
    for (const auto& [key, value] : named)
        message.properties.set(key, value);
    return message;
}

}  // namespace

TEST(MessageReader, AcceptsWhatPeersWrite)
{
    // 64 characters is the longest key accepted. One more, and the whole token, '=' included,
    // becomes a positional argument.
    const std::string key64(64, 'k');
    // Names match in any case, and STATUS is read as state. A token splits at its first unescaped
    // '=' only if the text before it can be a key: "image:2;2;gray8;AQIDBA" is short enough but
    // contains ':' and ';', so the base64 padding stays part of a positional argument. Escaping
    // the '=' keeps a token positional too.
    const struct {
        std::string input;
        Message expected;
    } cases[] = {
        {"@@TRAX:state \"1,2,3,4\" \n", make(trax::TRAX_STATE, {"1,2,3,4"})},
        {"@@TRAX:state 492,417,47,46\n", make(trax::TRAX_STATE, {"492,417,47,46"})},
        {"@@TRAX:STATUS \"0\"\n", make(trax::TRAX_STATE, {"0"})},
        {"@@TRAX:initialize \n", make(trax::TRAX_INITIALIZE, {})},
        {"@@TRAX:quit\n", make(trax::TRAX_QUIT, {})},
        {"@@TRAX:frame   \"a\"    b  \n", make(trax::TRAX_FRAME, {"a", "b"})},
        // Line ends with CR: tolerated everywhere, and never part of a token.
        {"@@TRAX:frame \"x\" \r\n", make(trax::TRAX_FRAME, {"x"})},
        {"@@TRAX:frame \"x\"\r\n", make(trax::TRAX_FRAME, {"x"})},
        {"@@TRAX:frame x.jpg\r\n", make(trax::TRAX_FRAME, {"x.jpg"})},
        {"@@TRAX:quit\r\n", make(trax::TRAX_QUIT, {})},
        // Quoted tokens keep raw LF, CR and TAB; escapes work in both forms.
        {"@@TRAX:frame \"a\nb\r\tc\" \n", make(trax::TRAX_FRAME, {"a\nb\r\tc"})},
        {"@@TRAX:frame \"\\\"\\\\\\n\\t\" \n", make(trax::TRAX_FRAME, {"\"\\\nt"})},
        {"@@TRAX:frame a\\ b\\nc \n", make(trax::TRAX_FRAME, {"a b\nc"})},
        {"@@TRAX:frame a\"b \n", make(trax::TRAX_FRAME, {"a\"b"})},
        {"@@TRAX:frame \"\" \n", make(trax::TRAX_FRAME, {""})},
        // Named arguments: the text before the first '=' decides.
        {"@@TRAX:quit \"trax.reason=\" \n", make(trax::TRAX_QUIT, {}, {{"trax.reason", ""}})},
        {"@@TRAX:frame \"a=b=c\" \n", make(trax::TRAX_FRAME, {}, {{"a", "b=c"}})},
        {"@@TRAX:frame \"=x\" \n", make(trax::TRAX_FRAME, {}, {{"", "x"}})},
        {"@@TRAX:frame \"image:2;2;gray8;AQIDBA==\" \n", make(trax::TRAX_FRAME, {"image:2;2;gray8;AQIDBA=="})},
        {"@@TRAX:frame \"file:///a=b.jpg\" \n", make(trax::TRAX_FRAME, {"file:///a=b.jpg"})},
        {"@@TRAX:frame \"" + key64 + "=v\" \n", make(trax::TRAX_FRAME, {}, {{key64, "v"}})},
        {"@@TRAX:frame \"" + key64 + "k=v\" \n", make(trax::TRAX_FRAME, {key64 + "k=v"})},
        {"@@TRAX:frame \"a\\=b\" \n", make(trax::TRAX_FRAME, {"a=b"})},
        {"@@TRAX:frame \"k=1\" \"k=2\" \n", make(trax::TRAX_FRAME, {}, {{"k", "2"}})},
        {"@@TRAX:frame \"k=v x\" \"p\" \n", make(trax::TRAX_FRAME, {"p"}, {{"k", "v x"}})},
    };
    for (const auto& c : cases) {
        // Whole, byte by byte and in threes: the reader has to carry its state between calls,
        // since a chunk may end inside the prefix, between a backslash and the character it
        // escapes, or between CR and LF.
        for (const size_t chunk : {size_t(0), size_t(1), size_t(3)}) {
            const Parsed parsed = parseAll(c.input, chunk);
            ASSERT_EQ(parsed.messages.size(), 1u) << c.input;
            // The streamed text is evaluated only when the check fails, so errors[0] is read only
            // when there is an error to show.
            EXPECT_TRUE(parsed.errors.empty()) << c.input << ": " << parsed.errors[0];
            EXPECT_EQ(parsed.messages[0], c.expected) << c.input << " in chunks of " << chunk;
        }
    }
}

TEST(MessageReader, SkipsLinesThatAreNotProtocol)
{
    std::vector<std::string> stray;
    MessageReader reader;
    // The callback receives each line without its newline, so an empty line arrives as an empty
    // string.
    reader.onStrayLine = [&](const std::string& line) { stray.push_back(line); };
    // The prefix counts only at the very start of a line and only with its colon. A leading space,
    // leading text or a bare "@@TRAX" makes the line stray, even if the rest looks like a message.
    const std::string input = "OUT: START\n @@TRAX:quit\nxx@@TRAX:quit\n@@TRAX\n\n@@TRAX:state \"1\" \n";
    MessageReader::Result result;
    // A single call passes over five stray lines and stops at the first complete message. As that
    // message ends the input, every byte is used.
    const size_t used = reader.consume(input.data(), input.size(), result);
    ASSERT_EQ(result, MessageReader::Complete);
    EXPECT_EQ(used, input.size());
    EXPECT_EQ(reader.message(), make(trax::TRAX_STATE, {"1"}));
    EXPECT_EQ(stray, (std::vector<std::string>{"OUT: START", " @@TRAX:quit", "xx@@TRAX:quit", "@@TRAX", ""}));
}

TEST(MessageReader, RefusesMalformedMessagesAndRecovers)
{
    // Appended to each bad line to show where the reader picks up again: an error that took too
    // much or too little would damage this message or add a second error.
    const std::string next = "@@TRAX:quit \n";
    // A backslash before the newline is refused even inside quotes, where a raw newline would be
    // kept, and it ends the message there. If the token stayed open, it would swallow the next
    // line. Unprintable bytes appear in the error as hex, such as \x09 for a tab.
    const struct {
        std::string input;
        const char* error;
    } cases[] = {
        {"@@TRAX:foo \"bar\" \n", "unknown message \"foo\""},
        {"@@TRAX: \"x\" \n", "message without a name"},
        {"@@TRAX:quit\t\n", "invalid byte \"\\x09\" in message name"},
        {"@@TRAX:quit\"x\" \n", "invalid byte \"\\\"\" in message name"},
        {"@@TRAX:frameframeframeframe \n", "message name too long"},
        {"@@TRAX:frame \"a\"b \n", "unexpected byte \"b\" after a closing quote"},
        {"@@TRAX:frame \"a\"\t \n", "after a closing quote"},
        {"@@TRAX:frame \"a\\\n", "backslash at the end of a line"},
        {"@@TRAX:frame a\\\n", "backslash at the end of a line"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parseAll(c.input + next);
        ASSERT_EQ(parsed.errors.size(), 1u) << c.input;
        EXPECT_NE(parsed.errors[0].find(c.error), std::string::npos) << parsed.errors[0];
        // The malformed message leaves nothing behind: the next one is intact.
        ASSERT_EQ(parsed.messages.size(), 1u) << c.input;
        EXPECT_EQ(parsed.messages[0], make(trax::TRAX_QUIT, {})) << c.input;
    }
}

TEST(MessageReader, ReportsAStreamCutInsideAMessage)
{
    // The cuts fall in different reader states: right after the prefix, inside the name, inside a
    // quoted token, between tokens, and after a backslash.
    for (const std::string input : {"@@TRAX:", "@@TRAX:frame", "@@TRAX:frame \"file:///x", "@@TRAX:frame \"a\" ",
                                    "@@TRAX:frame \"a\\"}) {
        const Parsed parsed = parseAll(input);
        EXPECT_FALSE(parsed.endedCleanly) << input;
        EXPECT_TRUE(parsed.messages.empty()) << input;
    }
    // Ending outside a message is clean, even in the middle of a line: "@@TR" is not yet a prefix,
    // so no message has begun.
    for (const std::string input : {"", "@@TR", "partial text without newline", "@@TRAX:quit \n"})
        EXPECT_TRUE(parseAll(input).endedCleanly) << input;
}

TEST(MessageReader, LimitsTheMessageLength)
{
    // The line is 14 + 1000 + 3 = 1017 bytes long, over the limit of 500 and under the 1100 used
    // at the end.
    const std::string longLine = "@@TRAX:frame \"" + std::string(1000, 'a') + "\" \n";
    // The limit falls inside a chunk of 7 and exactly on the edge of a chunk of 100. Either way
    // the overlong message gives one error, its remaining bytes are skipped, and the following
    // quit is read normally.
    for (const size_t chunk : {size_t(0), size_t(7), size_t(100)}) {
        const Parsed parsed = parseAll(longLine + "@@TRAX:quit \n", chunk, 500);
        ASSERT_EQ(parsed.errors.size(), 1u);
        EXPECT_NE(parsed.errors[0].find("longer than 500 bytes"), std::string::npos);
        ASSERT_EQ(parsed.messages.size(), 1u);
        EXPECT_EQ(parsed.messages[0].type, trax::TRAX_QUIT);
    }
    EXPECT_EQ(parseAll(longLine, 0, 1100).messages.size(), 1u);
}

TEST(MessageWriter, WritesTheCanonicalForm)
{
    // An empty value still gets its '=', because without it the reader would take the token for a
    // positional argument.
    trax::Properties reason;
    reason.set("trax.reason", "");
    EXPECT_EQ(trax::formatMessage(trax::TRAX_QUIT, {}, reason), "@@TRAX:quit \"trax.reason=\" \n");
    EXPECT_EQ(trax::formatMessage(trax::TRAX_INITIALIZE), "@@TRAX:initialize \n");
    trax::Properties parameters;
    // Quote, backslash and newline are escaped, while tab and CR are written raw inside the
    // quotes. With no raw newline in a token, each message takes up exactly one line.
    parameters.set("quote", "a\"b\\c");
    parameters.set("myparam", "hello world");
    parameters.set("tab", "a\tb\r");
    EXPECT_EQ(trax::formatMessage(trax::TRAX_FRAME, {"file:///x y.jpg", "line\nbreak"}, parameters),
              "@@TRAX:frame \"file:///x y.jpg\" \"line\\nbreak\" \"quote=a\\\"b\\\\c\" "
              "\"myparam=hello world\" \"tab=a\tb\r\" \n");
    // Unescaped, this path would be read back as property "a" with value "b.jpg".
    EXPECT_EQ(trax::formatMessage(trax::TRAX_FRAME, {"a=b.jpg"}), "@@TRAX:frame \"a\\=b.jpg\" \n");
    EXPECT_THROW(trax::formatMessage(99), std::invalid_argument);
}

TEST(MessageWriter, RoundTripsEveryByteValue)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // Besides the string of all bytes, these are the arguments easiest to lose: an empty one, two
    // that would turn into properties if their '=' were not escaped, and a lone backslash that
    // could escape the closing quote.
    std::vector<std::string> arguments{all, "", "=", "k=v", std::string(1, '\\')};
    trax::Properties properties;
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        arguments.push_back(one);
        // The byte stands at both ends of the value, where trimming or a wrong token boundary
        // would show. The numbered keys keep the 256 properties from overwriting each other.
        properties.set("p" + std::to_string(b), one + "x" + one);
    }
    properties.set("all", all);
    const std::string bytes = trax::formatMessage(trax::TRAX_FRAME, arguments, properties);
    for (const size_t chunk : {size_t(0), size_t(1), size_t(5)}) {
        const Parsed parsed = parseAll(bytes, chunk);
        ASSERT_EQ(parsed.messages.size(), 1u);
        EXPECT_EQ(parsed.messages[0].arguments, arguments);
        EXPECT_EQ(parsed.messages[0].properties, properties);
    }
}

TEST(MessageWriter, RewritesEveryRecordedLineByteForByte)
{
    const std::string jpeg = "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAkGBggG";
    for (const sessions::Session& session : sessions::allSessions("/data/ball1", jpeg)) {
        for (const char side : {'S', 'C'}) {
            // The reader gets stream(side, true) while the expectation is stream(side), so
            // whatever differs between the two has to disappear in parsing and rewriting.
            const std::string stream = session.stream(side, true);
            const Parsed parsed = parseAll(stream);
            EXPECT_TRUE(parsed.errors.empty()) << session.name;
            std::string rewritten;
            for (const Message& message : parsed.messages)
                rewritten += trax::formatMessage(message);
            EXPECT_EQ(rewritten, session.stream(side)) << session.name << " " << side;
        }
    }
}
