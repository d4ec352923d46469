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

bool Process::start(const Spec& spec, std::string& error)
{
    if (spec.command.empty()) {
        error = "no tracker command given";
        return false;
    }
    // Everything the child needs is prepared before fork.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& extra : spec.environment)
            replaced = replaced || entry.compare(0, extra.first.size() + 1, extra.first + "=") == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    for (const auto& extra : spec.environment)
        environment.push_back(extra.first + "=" + extra.second);
    std::vector<char*> envp, argv;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> command = spec.command;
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
        const int in = spec.input >= 0 ? spec.input : null;
        const int out = spec.output >= 0 ? spec.output : 2;
        int failure = 0;
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0)
            failure = errno;
        for (const int fd : spec.keep)
            ::fcntl(fd, F_SETFD, 0);
        if (!failure && !spec.directory.empty() && ::chdir(spec.directory.c_str()) < 0)
            failure = errno;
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
    while ((n = ::read(report[0], &failure, sizeof(failure))) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n > 0) {
        waitFor(5);
        error = "cannot start " + spec.command[0] + ": " + std::strerror(failure);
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
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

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
