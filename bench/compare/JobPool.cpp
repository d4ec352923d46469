/*
 * Runs planned jobs as freshly spawned worker programs and describes how each ended in a text,
 * where empty means success. For each job runPlannedJobs gives runWorkers a task that empties the
 * job's folder and calls runProgram, which redirects the worker's streams, spawns it and blocks
 * until it ends. The text comes back in the job's WorkerOutput.
 */
#include "JobPool.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "eval/parallel/Workers.h"

extern char** environ;

namespace fs = std::filesystem;

std::string runProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::string& logPath)
{
    std::vector<char*> argv;
    // The pointers borrow from program and args, which outlive the spawn; the closing null marks
    // the end of the list.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order added, so the log is already open on 1 when it is copied to 2.
    // Both then share one file offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, hence strerror(failed) and not errno. It does
    // not search PATH.
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return "cannot start " + program + ": " + std::strerror(failed);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return std::string("lost the worker: ") + std::strerror(errno);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    if (WIFSIGNALED(status))
        return "worker killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + "), see " + logPath;
    return "worker exit status " + std::to_string(WEXITSTATUS(status)) + ", see " + logPath;
}

std::vector<std::string> runPlannedJobs(const BenchPlan& plan, int parallel,
                                        const std::function<void(int index)>& finished)
{
    // Each task runs in a process forked by runWorkers; it only starts the
    // real worker and waits for it, so the worker's figures are not shared
    // with a copy of this process.
    const WorkerTask task = [&plan](int index, const ProgressWriter&) {
        const PlannedJob& job = plan.jobs[size_t(index)];
        std::error_code ec;
        // Files of an earlier run must go, or they could be taken for this job's outcome.
        fs::remove_all(job.order.folder, ec);
        fs::create_directories(job.order.folder, ec);
        if (ec) return "cannot create " + job.order.folder + ": " + ec.message();
        return runProgram(job.worker, jobArguments(job.order),
                          (fs::path(job.order.folder) / "worker.log").string());
    };
    WorkerEvents events;
    events.finished = finished;
    const std::vector<WorkerOutput> outputs = runWorkers(int(plan.jobs.size()), parallel, task, events);
    std::vector<std::string> failures;
    for (const WorkerOutput& out : outputs) {
        // ok speaks for the task, not the worker: a worker that crashed still gives ok, with the
        // reason in result.
        std::string failure = out.ok ? out.result : out.failure;
        while (!failure.empty() && failure.back() == '\n') failure.pop_back();
        failures.push_back(failure);
    }
    return failures;
}
