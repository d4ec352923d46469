/*
 * Runs a program with its standard input and output on two pipes, passes raw bytes to it and
 * parses what it writes back into messages. A descriptor of -1 means that the connection is
 * closed, which stops both send and receive. The program's end is recorded only by waitForExit, so
 * exitedWithZero and ending have nothing to report until it has succeeded.
 */
#include "RawPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Never negative, because poll takes a negative time-out as waiting for ever.
    return left.count() > 0 ? int(left.count()) : 0;
}

}  // namespace

RawPeer::RawPeer(const std::string& program) {
    int in[2], out[2];
    // Close-on-exec keeps our ends out of the child. If it inherited in[1], it would hold its own
    // input open and never see the end of it after hangUp. The dup2 copies on 0 and 1 do not carry
    // the flag, so they survive.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // posix_spawn returns the error number instead of setting errno, hence strerror(spawned)
    // below.
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild = in[1];
    fromChild = out[0];
    if (spawned != 0) {
        // The destructor does not run when a constructor throws, so the pipes must be closed here.
        child = -1;
        hangUp();
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
    }
}

RawPeer::~RawPeer() {
    hangUp();
    if (child > 0 && !ended) {
        ::kill(child, SIGKILL);
        // Reaps the killed process, which would otherwise stay a zombie.
        waitForExit(10);
    }
}

bool RawPeer::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size() && toChild >= 0) {
        const ssize_t n = ::write(toChild, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    // Sending nothing succeeds even after hangUp, as 0 bytes of 0 are done.
    return done == bytes.size();
}

bool RawPeer::receive(trax::Message& message, double seconds) {
    // One deadline for the whole message: bytes that trickle in do not extend it.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    char buffer[4096];
    while (fromChild >= 0) {
        pollfd p{fromChild, POLLIN, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // One byte at a time: what follows a message stays for the next call.
        const ssize_t n = ::read(fromChild, buffer, 1);
        if (n < 0 && errno == EINTR) continue;
        // poll also reports a closed pipe as ready; read then returns 0, the end of the stream.
        if (n <= 0) return false;
        trax::MessageReader::Result result;
        reader.consume(buffer, size_t(n), result);
        if (result == trax::MessageReader::Complete) {
            message = reader.message();
            return true;
        }
        if (result == trax::MessageReader::Malformed) return false;
    }
    return false;
}

void RawPeer::hangUp() {
    if (toChild >= 0) ::close(toChild);
    if (fromChild >= 0) ::close(fromChild);
    // Makes a second call harmless, such as the destructor's after a test has hung up.
    toChild = fromChild = -1;
}

bool RawPeer::waitForExit(double seconds) {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (child > 0 && !ended) {
        // Asks before looking at the clock, so even a wait of 0 seconds notices a program that has
        // ended. Once ended is set, the pid is not waited for again, since the system may reuse
        // it.
        const pid_t done = ::waitpid(child, &waitStatus, WNOHANG);
        if (done == child) {
            ended = true;
            break;
        }
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ended;
}

bool RawPeer::exitedWithZero() const {
    return ended && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
}

std::string RawPeer::ending() const {
    if (!ended) return "still running";
    if (WIFEXITED(waitStatus)) return "exit code " + std::to_string(WEXITSTATUS(waitStatus));
    return "killed by signal " + std::to_string(WTERMSIG(waitStatus));
}
