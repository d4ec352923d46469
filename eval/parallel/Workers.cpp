/*
 * Runs numbered tasks in forked processes, at most jobs at a time, and collects their text
 * results. Each child sends framed lines through its own pipe in runChild; the parent polls all
 * pipes in one loop, cuts the bytes into lines and passes them to handleLine. The end of a pipe
 * leads to finish, which reaps the child and fills outputs at the task's index, so results keep
 * task order however the children end. The event callbacks run in the parent.
 */
#include "eval/parallel/Workers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Lines on the pipe: "p <text>" for progress, "r <text>" for one line of the
// result, "done" once the result is complete.
void writeAll(int fd, const std::string& data)
{
    size_t sent = 0;
    // write may accept only part of the data, so the loop resumes at the first unsent byte.
    while (sent < data.size()) {
        const ssize_t n = ::write(fd, data.data() + sent, data.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the parent is gone; nothing left to do
        sent += size_t(n);
    }
}

// A line break inside a message would end its "p " line early, and the parent would read the rest
// as a separate line.
std::string oneLine(const std::string& text)
{
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

// Ends in _exit, not exit, so the child does not run exit handlers or flush stdio buffers
// inherited from the parent.
[[noreturn]] void runChild(int index, int fd, const WorkerTask& task)
{
    const ProgressWriter progress = [fd](const std::string& text) {
        writeAll(fd, "p " + oneLine(text) + "\n");
    };
    int status = 0;
    try {
        const std::string result = task(index, progress);
        std::string framed;
        size_t start = 0;
        // The parent puts a newline after every "r " line, so "a\nb" and "a\nb\n" both arrive as
        // "a\nb\n". An empty result sends just "done".
        while (start < result.size()) {
            size_t end = result.find('\n', start);
            if (end == std::string::npos) end = result.size();
            framed += "r " + result.substr(start, end - start) + "\n";
            start = end + 1;
        }
        writeAll(fd, framed + "done\n");
    } catch (const std::exception& e) {
        // finish looks for the prefix "worker failed: " to report this text as the failure; change
        // both together.
        writeAll(fd, "p worker failed: " + oneLine(e.what()) + "\n");
        status = 3;
    }
    ::close(fd);
    ::_exit(status);
}

struct Child {
    int index = -1;
    pid_t pid = -1;
    int fd = -1;
    std::string pending;  // bytes after the last complete line
    std::string result;
    std::string lastProgress;
    bool done = false;
};

std::string describeExit(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

}  // namespace

std::vector<WorkerOutput> runWorkers(int count, int jobs, const WorkerTask& task,
                                     const WorkerEvents& events)
{
    std::vector<WorkerOutput> outputs(size_t(std::max(count, 0)));
    std::vector<Child> running;
    int next = 0;
    // Flushed before the first fork, since buffered text would be copied into the children and
    // could be printed twice.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);

    auto start = [&](int index) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            // A task that cannot start gets a failure text and no events; the loop goes on with
            // the next index.
            outputs[index].failure = std::string("cannot create a pipe: ") + std::strerror(errno);
            return;
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            outputs[index].failure = std::string("cannot start a worker: ") + std::strerror(errno);
            ::close(fds[0]);
            ::close(fds[1]);
            return;
        }
        if (pid == 0) {
            ::close(fds[0]);
            // The child inherits the read ends of its siblings' pipes. If it kept them open, a
            // sibling would get no write error once the parent is gone.
            for (const Child& other : running) ::close(other.fd);
            runChild(index, fds[1], task);
        }
        ::close(fds[1]);
        // The parent's copy of the write end must be closed by now, or read would never report the
        // end of the pipe.
        Child child;
        child.index = index;
        child.pid = pid;
        child.fd = fds[0];
        running.push_back(child);
        if (events.started) events.started(index);
    };

    auto handleLine = [&](Child& child, const std::string& line) {
        if (line.rfind("p ", 0) == 0) {
            child.lastProgress = line.substr(2);
            if (events.progress) events.progress(child.index, child.lastProgress);
        } else if (line.rfind("r ", 0) == 0) {
            child.result += line.substr(2) + "\n";
        } else if (line == "done") {
            child.done = true;
        }
    };

    auto finish = [&](size_t slot) {
        Child& child = running[slot];
        // The last line may have come without its newline.
        if (!child.pending.empty()) handleLine(child, child.pending);
        ::close(child.fd);
        int status = 0;
        // Collects the exit status so that no zombie remains, and retries when a signal interrupts
        // the wait.
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {}
        WorkerOutput& out = outputs[child.index];
        out.ok = child.done;
        out.result = child.result;
        // Success rests on the "done" line, not on the exit status, which serves only to describe
        // a failure.
        if (!child.done) {
            out.failure = "the worker process ended without a result (" + describeExit(status) + ")";
            if (child.lastProgress.rfind("worker failed: ", 0) == 0)
                out.failure = child.lastProgress;
        }
        // Copied first because erase invalidates the reference child.
        const int index = child.index;
        running.erase(running.begin() + long(slot));
        if (events.finished) events.finished(index);
    };

    while (next < count || !running.empty()) {
        while (next < count && int(running.size()) < jobs) start(next++);
        // Nothing runs when every start of this round failed; the loop condition then decides
        // whether tasks are left.
        if (running.empty()) continue;
        std::vector<pollfd> fds;
        for (const Child& c : running) fds.push_back({c.fd, POLLIN, 0});
        // The limit of 200 ms lets events.idle run regularly even while no child writes.
        const int ready = ::poll(fds.data(), fds.size(), 200);
        if (ready < 0 && errno != EINTR) break;
        if (events.idle) events.idle();
        if (ready <= 0) continue;
        // Goes from the last slot down because finish erases from running: only entries behind the
        // slot move, so the lower ones still match fds.
        for (size_t slot = fds.size(); slot-- > 0;) {
            if (!(fds[slot].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Child& child = running[slot];
            char buffer[65536];
            const ssize_t n = ::read(child.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                finish(slot);
                continue;
            }
            child.pending.append(buffer, size_t(n));
            size_t begin = 0, end;
            // One read can hold several lines or stop inside one: "p 1\nr a" yields the line "p 1"
            // and leaves "r a" pending for the next read.
            while ((end = child.pending.find('\n', begin)) != std::string::npos) {
                handleLine(child, child.pending.substr(begin, end - begin));
                begin = end + 1;
            }
            child.pending.erase(0, begin);
        }
    }
    return outputs;
}
