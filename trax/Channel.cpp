/*
 * Carries protocol bytes over a pair of descriptors or a single socket. Reads and writes wait in
 * poll() for the time left to a deadline, make one system call, and go back to waiting if it was
 * interrupted or had nothing to do, so one deadline covers all the retries together. A tracker
 * gets its channel from openServerChannel, which picks the transport from the environment and,
 * when protecting, takes the protocol off descriptors 0 and 1. A Channel owns its descriptors and
 * marks closed or handed-over ones with -1.
 */
#include "trax/Channel.h"

#include "trax/Logging.h"
#include "trax/text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace trax {

namespace {

// Started by hand on a terminal, a tracker would greet and wait without a
// word for a client that never comes: say on standard error what it is.
void noteTerminal()
{
    const std::string name = program_invocation_short_name;
    const std::string text =
        name + ": a TraX tracker: it speaks the TraX protocol on standard input and output and now waits "
               "for a client's messages. Run it through a TraX client: trax-run SEQUENCE -- " + name +
        ", live --tracker " + name + ", or an evaluation toolkit (trackers.ini: command = " + name +
        "). It takes no options; Ctrl-D ends it.\n";
    const ssize_t ignored = ::write(2, text.data(), text.size());
    (void)ignored;
}

// Milliseconds to wait in poll() for the deadline: -1 for none, 0 when past.
int pollTimeout(Deadline deadline)
{
    if (deadline == kNoDeadline)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    // Rounding up keeps poll() from waking just before the deadline: 2.7 ms left truncates to 2
    // and waits 3. The cap keeps the value within int; waitFor loops, so a deadline an hour away
    // is waited for in slices of 1000 s.
    return left > 1000000 ? 1000000 : static_cast<int>(left) + 1;
}

// Waits for events on fd; Done when ready, TimedOut at the deadline.
Channel::Status waitFor(int fd, short events, Deadline deadline, std::string& error)
{
    while (true) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, pollTimeout(deadline));
        // poll() also returns above zero for an error or hang-up nobody asked for; the read or
        // write that follows then reports it.
        if (n > 0)
            return Channel::Done;
        if (n == 0) {
            if (deadline != kNoDeadline && Clock::now() >= deadline)
                return Channel::TimedOut;
            continue;
        }
        if (errno != EINTR) {
            error = std::string("poll: ") + std::strerror(errno);
            return Channel::Failed;
        }
    }
}

// write(2) with SIGPIPE held back: a reader that is gone gives EPIPE, not death.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size)
{
    sigset_t pipeSignal, previous, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    // A SIGPIPE that was pending before the write is not ours and must stay pending; only one
    // raised here is taken off below.
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE);
    const ssize_t n = ::write(fd, data, size);
    const int saved = errno;
    if (n < 0 && saved == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        // Must run before the mask is restored, or the signal would be delivered then. The zero
        // timeout keeps it from hanging when no signal is queued, as when SIGPIPE is ignored.
        while (sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = saved;
    return n;
}

// Moves the standard descriptor fd to a private close-on-exec descriptor and
// reopens fd itself on replacement (another descriptor or /dev/null).
int privatise(int fd, int replacement, std::string& error)
{
    // The lowest number allowed is 3, so the copy cannot land on a standard stream that happens to
    // be closed.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) {
        error = "cannot duplicate descriptor " + std::to_string(fd) + ": " + std::strerror(errno);
        return -1;
    }
    bool moved = replacement >= 0 && ::dup2(replacement, fd) >= 0;
    if (!moved) {
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        moved = null >= 0 && ::dup2(null, fd) >= 0;
        if (null > 2)
            ::close(null);
    }
    if (!moved) {
        ::close(copy);
        error = "cannot redirect descriptor " + std::to_string(fd) + ": " + std::strerror(errno);
        return -1;
    }
    return copy;
}

bool descriptorFromEnvironment(const char* name, int fallback, int& fd, std::string& error)
{
    const char* text = std::getenv(name);
    if (!text) {
        fd = fallback;
        return true;
    }
    long value = 0;
    // The range test comes before the casts so that a large number cannot wrap to some other
    // descriptor; F_GETFD fails on one that is not open.
    if (!parseCount(text, value) || value > 1 << 20 || ::fcntl(static_cast<int>(value), F_GETFD) < 0) {
        error = std::string(name) + "=" + excerpt(text) + " is not an open descriptor";
        return false;
    }
    fd = static_cast<int>(value);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);  // not for the tracker's own children
    return true;
}

// Tries at least once, because the deadline is checked after a failed attempt. With connectSeconds
// <= 0 there is no deadline and failed connects are retried without end. On success the caller
// owns fd.
bool connectSocket(const char* text, double connectSeconds, int& fd, std::string& error)
{
    long port = 0;
    if (!parseCount(text, port) || port < 1 || port > 65535) {
        error = "TRAX_SOCKET=" + excerpt(text) + " is not a port number";
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const Deadline deadline = deadlineIn(connectSeconds);
    bool reported = false;
    while (true) {
        // Each attempt gets a new socket, since POSIX leaves the state of one whose connect()
        // failed unspecified.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            return false;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            // Without this, Nagle's algorithm could hold back small messages until earlier data is
            // acknowledged.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
            return true;
        }
        const std::string reason = std::strerror(errno);
        ::close(fd);
        fd = -1;
        if (Clock::now() >= deadline) {
            error = "cannot connect to 127.0.0.1:" + std::to_string(port) + ": " + reason;
            return false;
        }
        if (!reported)
            reportError("connect to 127.0.0.1:" + std::to_string(port) + ": " + reason + "; retrying");
        reported = true;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

}  // namespace

Deadline deadlineIn(double seconds)
{
    // Written as a negation so that NaN also means no deadline.
    if (!(seconds > 0))
        return kNoDeadline;
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

Channel::Channel(int input, int output, bool socket) : in(input), out(output), socket(socket) {}

Channel::~Channel()
{
    close();
}

Channel::Channel(Channel&& other) noexcept : in(other.in), out(other.out), socket(other.socket)
{
    other.in = other.out = -1;
}

Channel& Channel::operator=(Channel&& other) noexcept
{
    if (this != &other) {
        close();
        in = other.in;
        out = other.out;
        socket = other.socket;
        other.in = other.out = -1;
    }
    return *this;
}

// Can be called repeatedly: the -1 marks stop a second close from hitting a number the system has
// since reused. A socket stands in both fields but is closed once.
void Channel::close()
{
    if (in >= 0)
        ::close(in);
    if (out >= 0 && out != in)
        ::close(out);
    in = out = -1;
}

// A socket serving both directions is shut down, not closed, because reading still needs the
// descriptor; close() later releases it through in.
void Channel::closeOutput()
{
    if (out < 0)
        return;
    if (out == in)
        ::shutdown(out, SHUT_WR);
    else
        ::close(out);
    out = -1;
}

Channel::Status Channel::read(char* buffer, size_t size, size_t& got, Deadline deadline, std::string& error)
{
    got = 0;
    if (in < 0) {
        error = "the connection is closed";
        return Failed;
    }
    while (true) {
        const Status ready = waitFor(in, POLLIN, deadline, error);
        if (ready != Done)
            return ready;
        const ssize_t n = ::read(in, buffer, size);
        if (n > 0) {
            got = static_cast<size_t>(n);
            return Done;
        }
        if (n == 0)
            return End;
        if (errno == ECONNRESET)
            return End;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = std::string("read: ") + std::strerror(errno);
            return Failed;
        }
    }
}

// After TimedOut or Failed, an unknown part of data may already be sent, so the caller cannot
// simply send the message again.
Channel::Status Channel::write(const char* data, size_t size, Deadline deadline, std::string& error)
{
    if (out < 0) {
        error = "the connection is closed";
        return Failed;
    }
    size_t done = 0;
    while (done < size) {
        const Status ready = waitFor(out, POLLOUT, deadline, error);
        if (ready != Done)
            return ready;
        // send() works on sockets only and fails with ENOTSOCK on a pipe, which therefore needs
        // the signal mask instead of MSG_NOSIGNAL.
        const ssize_t n = socket ? ::send(out, data + done, size - done, MSG_NOSIGNAL)
                                 : writeWithoutSigpipe(out, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = errno == EPIPE || errno == ECONNRESET ? std::string("the peer closed the connection")
                                                          : std::string("write: ") + std::strerror(errno);
            return Failed;
        }
    }
    return Done;
}

bool openServerChannel(Channel& channel, std::string& error, bool protect, double connectSeconds)
{
    if (const char* port = std::getenv("TRAX_SOCKET")) {
        int fd = -1;
        if (!connectSocket(port, connectSeconds, fd, error))
            return false;
        // In socket mode standard output is no part of the protocol, so a failed redirection does
        // not stop the tracker.
        std::string ignored;
        const int oldOut = protect ? privatise(1, 2, ignored) : -1;  // nobody may read stdout
        if (oldOut >= 0)
            ::close(oldOut);
        channel = Channel(fd, fd, true);
        return true;
    }
    int in = 0, out = 1;
    if (!descriptorFromEnvironment("TRAX_IN", 0, in, error) ||
        !descriptorFromEnvironment("TRAX_OUT", 1, out, error))
        return false;
    if (in == 0 && ::isatty(0))
        noteTerminal();
    // Only a protocol stream on 1 or 0 is moved; descriptors with other numbers named by the
    // environment are used as they are.
    if (protect && out == 1 && (out = privatise(1, 2, error)) < 0)
        return false;
    if (protect && in == 0 && (in = privatise(0, -1, error)) < 0) {
        ::close(out);
        return false;
    }
    channel = Channel(in, out, false);
    return true;
}

}  // namespace trax
