/*
 * Writes messages in wire form and parses them back from a byte stream that may be cut at any
 * point. Writing goes through appendMessage, which escapes text so that quotes and line breaks
 * inside it cannot end a token. Reading is a state machine in consume: it matches the prefix at
 * the start of a line, collects the name, then the tokens, which finishToken files in the current
 * message. What must outlast one call lives in members, so chunks have to be passed in order.
 */
#include "trax/Message.h"

#include "trax/codes.h"
#include "trax/text.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace trax {

namespace {

constexpr char kPrefix[] = "@@TRAX:";
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
constexpr size_t kMaxNameLength = 16;
constexpr size_t kMaxStrayShown = 256;

bool isKeyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_';
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

constexpr size_t kUnknown = static_cast<size_t>(-1);

// Index of the first c in data[from, size), or size.
size_t findFrom(const char* data, size_t from, size_t size, char c)
{
    // Requires from <= size, since the subtraction would wrap around otherwise. Returning size for
    // a miss lets callers take the minimum of several searches.
    const void* at = std::memchr(data + from, c, size - from);
    return at ? static_cast<size_t>(static_cast<const char*>(at) - data) : size;
}

// Ignores ASCII case and takes "status" as a second spelling of "state". The 0 for an unknown name
// is what finishName tests.
int typeOfName(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (lower == "hello")
        return TRAX_HELLO;
    if (lower == "initialize")
        return TRAX_INITIALIZE;
    if (lower == "frame")
        return TRAX_FRAME;
    if (lower == "state" || lower == "status")
        return TRAX_STATE;
    if (lower == "quit")
        return TRAX_QUIT;
    return 0;
}

}  // namespace

const char* messageName(int type)
{
    switch (type) {
    case TRAX_HELLO: return "hello";
    case TRAX_INITIALIZE: return "initialize";
    case TRAX_FRAME: return "frame";
    case TRAX_STATE: return "state";
    case TRAX_QUIT: return "quit";
    default: return "";
    }
}

// Copies the runs between special bytes whole: for a"b it appends a, then \" and finally b.
void appendEscaped(std::string& out, std::string_view text)
{
    // The next occurrence of each special byte, searched once per occurrence.
    static constexpr char kSpecial[] = {'"', '\\', '\n'};
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* next[3];
    auto find = [&](int k) {
        const void* at = std::memchr(p, kSpecial[k], static_cast<size_t>(end - p));
        next[k] = at ? static_cast<const char*>(at) : end;
    };
    for (int k = 0; k < 3; ++k)
        find(k);
    while (true) {
        const char* special = std::min({next[0], next[1], next[2]});
        out.append(p, special);
        if (special == end)
            return;
        out += '\\';
        out += *special == '\n' ? 'n' : *special;
        p = special + 1;
        // Only searches whose hit has been passed are repeated; the others still point ahead, so a
        // long text is not rescanned for each escape.
        for (int k = 0; k < 3; ++k)
            if (next[k] < p)
                find(k);
    }
}

void appendMessage(std::string& out, int type, const std::vector<std::string>& arguments,
                   const Properties& properties)
{
    const char* name = messageName(type);
    if (!*name)
        throw std::invalid_argument("trax: cannot write a message of unknown type " +
                                    std::to_string(type));
    // One allocation for the whole message (escapes aside): image lines are megabytes.
    size_t size = kPrefixLength + std::strlen(name) + 2;
    // The 4 covers two quotes, the space and a possible backslash before '='; for a property it is
    // two quotes, '=' and the space.
    for (const std::string& argument : arguments)
        size += argument.size() + 4;
    for (const Properties::Entry& entry : properties)
        size += entry.first.size() + entry.second.size() + 4;
    out.reserve(out.size() + size);
    out += kPrefix;
    out += name;
    out += ' ';
    for (const std::string& argument : arguments) {
        out += '"';
        const size_t equals = argument.find('=');
        // The reader gives up on a key at the first backslash, so a=b goes out as "a\=b" and comes
        // back as the argument a=b.
        if (equals != std::string::npos && isValidKey(std::string_view(argument).substr(0, equals))) {
            out.append(argument, 0, equals);
            out += "\\=";
            appendEscaped(out, std::string_view(argument).substr(equals + 1));
        } else {
            appendEscaped(out, argument);
        }
        out += "\" ";
    }
    for (const Properties::Entry& entry : properties) {
        out += '"';
        out += entry.first;
        out += '=';
        appendEscaped(out, entry.second);
        out += "\" ";
    }
    out += '\n';
}

std::string formatMessage(int type, const std::vector<std::string>& arguments,
                          const Properties& properties)
{
    std::string out;
    appendMessage(out, type, arguments, properties);
    return out;
}

MessageReader::MessageReader(size_t maxMessageBytes) : maxBytes(maxMessageBytes) {}

// Skip counts as outside, so the rest of a malformed line is not held to the size limit, and a
// stream ending there is no second error.
bool MessageReader::inMessage() const
{
    return state != LineStart && state != Stray && state != Skip;
}

// Callers return without consuming the offending byte, so Skip sees it again. That matters when it
// is the LF: had it been consumed, the following line would be dropped as well.
void MessageReader::fail(const std::string& reason, Result& result)
{
    problem = reason;
    result = Malformed;
    state = Skip;
    token.clear();
    current = Message();
}

bool MessageReader::finishName(Result& result)
{
    if (name.empty()) {
        fail("message without a name", result);
        return false;
    }
    current.type = typeOfName(name);
    if (!current.type) {
        fail("unknown message " + excerpt(name), result);
        return false;
    }
    return true;
}

void MessageReader::startToken()
{
    token.clear();
    keyState = KeyScanning;
}

// Follows the raw bytes of a token far enough to know whether it starts with
// "key=": a valid key is up to 64 key characters, unescaped, before the first '='.
void MessageReader::scanKey(const char* data, size_t size)
{
    // token holds only the earlier chunks here, so token.size() + k is the index within the whole
    // token even when a key is split between calls; the append must therefore come after this
    // scan. With a limit of 64, an '=' at index 64 still ends a key, while another byte there
    // rules one out.
    for (size_t k = 0; k < size && keyState == KeyScanning; ++k) {
        const size_t position = token.size() + k;
        if (data[k] == '=') {
            keyState = KeyFound;
            keyLength = position;
        } else if (!isKeyChar(data[k]) || position >= TRAX_MAX_KEY_LENGTH) {
            keyState = KeyNone;
        }
    }
}

// Still being in KeyScanning means that no '=' came, so the token is an argument. For a.b=c=d
// keyLength is 3, giving key a.b and value c=d, as only the first '=' splits.
void MessageReader::finishToken()
{
    if (keyState == KeyFound) {
        std::string key = token.substr(0, keyLength);
        token.erase(0, keyLength + 1);
        current.properties.set(key, token);
    } else {
        current.arguments.push_back(std::move(token));
    }
    token.clear();
}

size_t MessageReader::consume(const char* data, size_t size, Result& result)
{
    result = Incomplete;
    size_t i = 0;
    // Offsets into this call's data, so they cannot be kept for the next call, which may bring
    // another buffer.
    size_t nextQuote = kUnknown, nextBackslash = kUnknown;
    // Leaves current alone, so message() stays readable until a later prefix is matched in full
    // and resets it.
    auto complete = [&]() {
        ++i;  // the LF
        state = LineStart;
        prefixMatched = 0;
        result = Complete;
        return i;
    };
    while (i < size) {
        if (inMessage() && messageBytes > maxBytes) {
            fail("message longer than " + std::to_string(maxBytes) + " bytes", result);
            return i;
        }
        const char c = data[i];
        switch (state) {
        case LineStart:
            if (c == kPrefix[prefixMatched]) {
                ++i;
                if (++prefixMatched == kPrefixLength) {
                    state = Name;
                    name.clear();
                    current = Message();
                    messageBytes = kPrefixLength;
                }
            } else {
                // The matched bytes are already consumed, so they are restored from the prefix:
                // for @@TRX the text starts as @@TR, and the X, not yet consumed, is added by the
                // Stray case.
                strayText.assign(kPrefix, prefixMatched);
                prefixMatched = 0;
                state = Stray;
            }
            break;
        case Stray:
        case Skip: {
            const void* found = std::memchr(data + i, '\n', size - i);
            const size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - data) : size;
            if (state == Stray && strayText.size() < kMaxStrayShown)
                strayText.append(data + i, std::min(end - i, kMaxStrayShown - strayText.size()));
            i = end;
            if (found) {
                ++i;
                if (state == Stray && onStrayLine)
                    onStrayLine(strayText);
                strayText.clear();
                state = LineStart;
                prefixMatched = 0;
            }
            break;
        }
        case Name:
            ++messageBytes;
            if (isNameChar(c)) {
                if (name.size() >= kMaxNameLength) {
                    fail("message name too long", result);
                    return i;
                }
                name += c;
                ++i;
            } else if (c == ' ' || c == '\r' || c == '\n') {
                if (!finishName(result))
                    return i;
                if (c == '\n')
                    return complete();
                state = Between;
                ++i;
            } else {
                fail("invalid byte " + excerpt(std::string_view(&c, 1)) + " in message name",
                     result);
                return i;
            }
            break;
        case Between:
            ++messageBytes;
            if (c == ' ' || c == '\r') {
                ++i;
            } else if (c == '\n') {
                return complete();
            } else if (c == '"') {
                startToken();
                state = Quoted;
                ++i;
            } else {
                // i stays put so that the Unquoted case reads this byte itself; it may be a
                // backslash or the start of a key.
                startToken();
                state = Unquoted;
            }
            break;
        case Quoted:
        case Unquoted: {
            const bool quoted = state == Quoted;
            size_t j = i;
            // Lets the scan go at most one byte past maxBytes, enough for the check at the top of
            // the loop to fail the message. With maxBytes 100 and messageBytes 98 it covers 3
            // bytes, reaching 101. The inner min keeps the subtraction from wrapping.
            const size_t limit = std::min(size, i + (maxBytes + 1 - std::min(messageBytes, maxBytes)));
            if (quoted) {
                // Long quoted tokens (images) are scanned with memchr; each
                // search result stays valid until the scan passes it.
                if (nextQuote == kUnknown || nextQuote < i)
                    nextQuote = findFrom(data, i, size, '"');
                if (nextBackslash == kUnknown || nextBackslash < i)
                    nextBackslash = findFrom(data, i, size, '\\');
                j = std::min({nextQuote, nextBackslash, limit});
            } else {
                while (j < limit && data[j] != ' ' && data[j] != '\r' && data[j] != '\n' &&
                       data[j] != '\\')
                    ++j;
            }
            if (keyState == KeyScanning)
                scanKey(data + i, j - i);
            token.append(data + i, j - i);
            messageBytes += j - i;
            i = j;
            // Either the data is used up and the token waits for the next call, or the size limit
            // has been passed and the loop head reports it.
            if (i == limit)
                break;
            const char end = data[i];
            ++messageBytes;
            if (end == '\\') {
                // An escape before the first '=' settles that the token has no key. Once KeyFound
                // is set, escapes belong to the value and change nothing here.
                if (keyState == KeyScanning)
                    keyState = KeyNone;
                state = quoted ? QuotedEscape : UnquotedEscape;
                ++i;
            } else if (quoted) {  // closing quote
                finishToken();
                state = AfterQuote;
                ++i;
            } else {
                finishToken();
                if (end == '\n')
                    return complete();
                state = Between;
                ++i;
            }
            break;
        }
        case QuotedEscape:
        case UnquotedEscape:
            ++messageBytes;
            if (c == '\n') {
                fail("backslash at the end of a line", result);
                return i;
            }
            // Only n is special; another escaped byte stands for itself, so quotes, backslashes
            // and '=' need no cases of their own.
            token += c == 'n' ? '\n' : c;
            state = state == QuotedEscape ? Quoted : Unquoted;
            ++i;
            break;
        case AfterQuote:
            ++messageBytes;
            if (c == ' ' || c == '\r') {
                state = Between;
                ++i;
            } else if (c == '\n') {
                return complete();
            } else {
                // A closing quote needs a space, CR or LF after it, so "a"b is malformed rather
                // than two tokens.
                fail("unexpected byte " + excerpt(std::string_view(&c, 1)) +
                         " after a closing quote", result);
                return i;
            }
            break;
        }
    }
    return i;
}

// Resets the reader to the start of a line, so it can take another stream. A stray line without
// its LF is still passed on if it has text.
bool MessageReader::finish()
{
    const bool between = !inMessage();
    if (state == Stray && onStrayLine && !strayText.empty())
        onStrayLine(strayText);
    state = LineStart;
    prefixMatched = 0;
    strayText.clear();
    token.clear();
    if (!between) {
        current = Message();
        problem = "the stream ended in the middle of a message";
    }
    return between;
}

}  // namespace trax
