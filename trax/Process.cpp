/*
 * Starts a tracker as a child process, watches it and ends it. start forks and learns through a
 * pipe whether exec worked; running polls for the exit and collects the status, and waitFor and
 * stop build on it. Once exit is marked ended, the pid is neither waited for nor signalled again,
 * because the system may have given it to another process.
 */
#include "trax/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace trax {

std::string ExitStatus::describe() const
{
    if (!ended)
        return "still running";
    if (exited)
        return "exit code " + std::to_string(code);
    return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

// May block: stop(0) sends SIGTERM to a running child at once and gives it 0.5 seconds before
// SIGKILL.
Process::~Process()
{
    if (pid > 0 && !exit.ended)
        stop(0);
}

void Process::collect(int waitStatus)
{
    exit.ended = true;
    exit.exited = WIFEXITED(waitStatus);
    exit.code = exit.exited ? WEXITSTATUS(waitStatus) : 0;
    exit.signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
}

bool Process::start(const Setup& setup, std::string& error)
{
    if (setup.command.empty()) {
        error = "no tracker command given";
        return false;
    }
    // Everything the child needs is prepared before fork.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Including the '=' in the comparison keeps PATH from matching an entry such as PATHS=x.
        auto named = [&](const std::string& name) { return entry.compare(0, name.size() + 1, name + "=") == 0; };
        bool dropped = false;
        for (const auto& extra : setup.environment)
            dropped = dropped || named(extra.first);
        for (const std::string& name : setup.unset)
            dropped = dropped || named(name);
        if (!dropped)
            environment.push_back(entry);
    }
    for (const auto& extra : setup.environment)
        environment.push_back(extra.first + "=" + extra.second);
    // Pointers are taken only once the string vectors have their final size, because growth could
    // move the strings and leave the pointers dangling.
    std::vector<char*> envp, argv;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> command = setup.command;
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int report[2];  // the child writes errno here if it cannot exec
    if (null < 0 || ::pipe2(report, O_CLOEXEC) < 0) {
        error = std::string("cannot prepare the tracker process: ") + std::strerror(errno);
        if (null >= 0)
            ::close(null);
        return false;
    }
    pid = ::fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        ::close(null);
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (pid == 0) {
        const int in = setup.input >= 0 ? setup.input : null;
        const int out = setup.output >= 0 ? setup.output : 2;
        int failure = 0;
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0)
            failure = errno;
        for (const int fd : setup.keep)
            ::fcntl(fd, F_SETFD, 0);
        if (!failure && !setup.directory.empty() && ::chdir(setup.directory.c_str()) < 0)
            failure = errno;
        // A relative path is resolved after the chdir above, and a bare name is looked up in the
        // calling process's PATH, not the one in envp.
        if (!failure) {
            ::execvpe(argv[0], argv.data(), envp.data());
            failure = errno;
        }
        [[maybe_unused]] ssize_t ignored = ::write(report[1], &failure, sizeof(failure));
        ::_exit(127);
    }
    ::close(null);
    ::close(report[1]);
    int failure = 0;
    ssize_t n;
    // A successful exec closes the child's end of the pipe, so read returns 0; otherwise it
    // delivers the errno. This process must close its own write end first, or read would never see
    // the end.
    while ((n = ::read(report[0], &failure, sizeof(failure))) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n > 0) {
        waitFor(5);
        error = "cannot start " + setup.command[0] + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

bool Process::running()
{
    if (pid <= 0 || exit.ended)
        return false;
    int waitStatus = 0;
    const pid_t r = ::waitpid(pid, &waitStatus, WNOHANG);
    if (r == pid)
        collect(waitStatus);
    else if (r < 0 && errno == ECHILD)
        exit.ended = true;  // reaped elsewhere; status unknown
    return !exit.ended;
}

bool Process::waitFor(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // running is called at least once, so waitFor(0) is a plain check; with no child started the
    // result is true.
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Escalates in steps: stop(3) waits 3 seconds, sends SIGTERM, waits 3 more, then sends SIGKILL.
void Process::stop(double graceSeconds)
{
    if (waitFor(graceSeconds))
        return;
    ::kill(pid, SIGTERM);
    if (waitFor(graceSeconds > 0.5 ? graceSeconds : 0.5))
        return;
    ::kill(pid, SIGKILL);
    waitFor(10);
}

}  // namespace trax
