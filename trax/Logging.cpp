/*
 * Turns control characters into spaces and writes the finished line straight to descriptor 2,
 * going on after an interrupted or partial write and giving up on other failures.
 */
#include "trax/Logging.h"

#include <cerrno>
#include <unistd.h>

namespace trax {

void reportError(const std::string& text)
{
    std::string line = "trax: ";
    for (const char c : text)
        line += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
    line += '\n';
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(2, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // nowhere to report to
        done += static_cast<size_t>(n);
    }
}

}  // namespace trax
