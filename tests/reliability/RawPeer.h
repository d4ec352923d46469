#pragma once
// A TraX client that does what a well-behaved one never does: sends any bytes
// in any order (a frame before the initialisation, half a message) and hangs
// up whenever it likes, so that tests can see how a tracker program copes.

#include <sys/types.h>

#include <string>

#include "trax/Message.h"

class RawPeer {
public:
    // Starts the program on pipes for its standard input and output (its
    // standard error stays ours); throws std::runtime_error when it cannot.
    explicit RawPeer(const std::string& program);
    // Kills the program when it is still running.
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // False when the program does not take the bytes (the process ignores
    // SIGPIPE, so that a program that is gone gives this and not our end).
    bool send(const std::string& bytes);
    // The next protocol message within seconds; false at the end of the
    // stream, on a malformed message or on time-out.
    bool receive(trax::Message& message, double seconds);
    // Closes both ends of the connection: the client is gone.
    void hangUp();
    // Waits for the program to end; false when it still runs after seconds.
    bool waitForExit(double seconds);

    pid_t pid() const { return child; }
    bool exitedWithZero() const;
    // "exit code N", "killed by signal N" or "still running".
    std::string ending() const;

private:
    pid_t child = -1;
    int toChild = -1, fromChild = -1;
    bool ended = false;
    int waitStatus = 0;
    trax::MessageReader reader;
};
