// Where the library's trace of the protocol traffic goes: every message sent
// and received and every skipped non-protocol line, one line per call.
// Errors do not depend on it: they are always reported on standard error.
#pragma once

#include <functional>
#include <string>

namespace trax {

class Logging {
public:
    using Callback = std::function<void(const std::string&)>;

    explicit Logging(Callback callback = {}) : callback(std::move(callback)) {}

    bool enabled() const { return static_cast<bool>(callback); }
    void operator()(const std::string& line) const
    {
        if (callback)
            callback(line);
    }

    Callback callback;
};

// Logs nothing.
inline const Logging trax_no_log{};

// Writes "trax: " + text as one line to standard error with a single write,
// control characters replaced, so that it cannot interleave with other output
// or be taken for a protocol message.
void reportError(const std::string& text);

}  // namespace trax
