#pragma once
// Runs one task per sequence in child processes, at most `jobs` at a time,
// so that sequences run in parallel and a worker that crashes takes only its
// own sequence with it. Each child hands back progress lines and one result
// text through a pipe.

#include <functional>
#include <string>
#include <vector>

// Child side: sends one line of progress text to the parent.
using ProgressWriter = std::function<void(const std::string& text)>;

// Runs in the child for item index; returns the result text.
using WorkerTask = std::function<std::string(int index, const ProgressWriter& progress)>;

struct WorkerOutput {
    bool ok = false;       // the child delivered a whole result
    std::string result;
    std::string failure;   // why not, when !ok
};

struct WorkerEvents {
    std::function<void(int index)> started;
    std::function<void(int index, const std::string& text)> progress;
    std::function<void(int index)> finished;
    std::function<void()> idle;  // called a few times a second while waiting
};

std::vector<WorkerOutput> runWorkers(int count, int jobs, const WorkerTask& task,
                                     const WorkerEvents& events = {});
