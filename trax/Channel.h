// The descriptors a TraX connection reads and writes (one socket for TCP),
// with reads that honour a deadline and whole-buffer writes that never raise
// SIGPIPE, plus the server's choice of channel from its environment.
#pragma once

#include <chrono>
#include <string>

namespace trax {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// The moment seconds from now; never for seconds <= 0.
Deadline deadlineIn(double seconds);
constexpr Deadline kNoDeadline = Deadline::max();

class Channel {
public:
    enum Status { Done, End, Failed, TimedOut };

    Channel() = default;
    // Takes ownership of the descriptors (closed by close() and the destructor).
    Channel(int input, int output, bool socket);
    ~Channel();
    Channel(Channel&& other) noexcept;
    Channel& operator=(Channel&& other) noexcept;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool open() const { return in >= 0; }

    // Reads at least one byte when any arrives before the deadline.
    Status read(char* buffer, size_t size, size_t& got, Deadline deadline, std::string& error);
    // Writes all of data before the deadline. A peer that is gone gives Failed.
    Status write(const char* data, size_t size, Deadline deadline, std::string& error);
    void close();
    // Ends the writing direction only (the peer reads end of stream) and keeps
    // reading possible.
    void closeOutput();

private:
    int in = -1, out = -1;
    bool socket = false;
};

// The server's channel: TRAX_SOCKET=<port> connects to 127.0.0.1:<port>
// (retrying once a second for up to connectSeconds); else TRAX_IN/TRAX_OUT
// name the descriptors (either defaults to 0 / 1); else standard input and
// output. Standard streams the protocol uses are moved to private descriptors:
// standard output is then pointed at standard error and standard input at
// /dev/null, so that stray prints and reads cannot touch the protocol stream.
// In socket mode standard output goes to standard error too (nobody may read
// it). protect = false leaves the standard streams as they are (test peers).
bool openServerChannel(Channel& channel, std::string& error, bool protect = true,
                       double connectSeconds = 30);

}  // namespace trax
