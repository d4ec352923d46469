// A tracker process started by a client: fork/exec with the descriptors the
// chosen channel needs, its exit status, and a polite-then-forceful stop.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace trax {

// How a process ended.
struct ExitStatus {
    bool ended = false;   // false while running, or never started
    bool exited = false;  // normal exit (else killed by a signal)
    int code = 0;         // exit code when exited
    int signal = 0;       // signal number otherwise

    bool success() const { return ended && exited && code == 0; }
    std::string describe() const;  // "exit code 3", "killed by signal 11", "still running"
};

class Process {
public:
    struct Setup {
        std::vector<std::string> command;  // program (searched in PATH) and arguments
        std::vector<std::pair<std::string, std::string>> environment;  // set on top of ours
        std::vector<std::string> unset;  // variables of ours the child must not inherit
        std::string directory;  // working directory; empty = ours
        int input = -1;         // descriptor to become the child's stdin; -1 = /dev/null
        int output = -1;        // descriptor to become the child's stdout; -1 = our stderr
        std::vector<int> keep;  // further descriptors the child inherits under their numbers
    };

    Process() = default;
    ~Process();  // stops a running child
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts the child; false with a reason when it cannot be executed.
    bool start(const Setup& setup, std::string& error);

    bool running();
    // Waits up to seconds for the child to end; true when it has.
    bool waitFor(double seconds);
    // Waits graceSeconds, then sends SIGTERM, waits again, then SIGKILL.
    void stop(double graceSeconds);
    const ExitStatus& status() const { return exit; }

private:
    void collect(int waitStatus);

    pid_t pid = -1;
    ExitStatus exit;
};

}  // namespace trax
