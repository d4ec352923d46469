// compare_rss_probe FILE PROGRAM [ARGS...]: runs PROGRAM as a child on this
// process's standard streams and environment, then appends the child's peak
// resident memory (kB, from wait4) to FILE and exits as the child did.
//
// Linux counts into a child's peak the resident size of the process that
// forked it, so a client holding images would inflate its tracker's figure.
// This probe is small and owns nothing, so the figure is the tracker's own.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile pid_t child = -1;

void forward(int signal)
{
    if (child > 0) ::kill(child, signal);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: compare_rss_probe FILE PROGRAM [ARGS...]\n");
        return 2;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "compare_rss_probe: fork: %s\n", std::strerror(errno));
        return 127;
    }
    if (pid == 0) {
        // The tracker must not outlive the probe when the client kills it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::execvp(argv[2], argv + 2);
        std::fprintf(stderr, "compare_rss_probe: cannot run %s: %s\n", argv[2], std::strerror(errno));
        ::_exit(127);
    }
    child = pid;
    // The protocol streams belong to the child alone: the client must see
    // them close when the child ends, not when the probe does.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) std::signal(s, forward);
    std::signal(SIGPIPE, SIG_IGN);

    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) return 127;
    if (FILE* out = std::fopen(argv[1], "a")) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
