#pragma once
// Runs a plan's jobs in parallel, each in a worker process started fresh
// from its program (so that its peak memory is its own and not inherited
// from this process), with the worker's output in "<folder>/worker.log".

#include <functional>
#include <string>
#include <vector>

#include "BenchPlan.h"

// Runs every job, `parallel` at a time, calling finished(index in plan.jobs)
// in this process as each ends. Returns per job an empty text, or why its
// worker did not end normally.
std::vector<std::string> runPlannedJobs(const BenchPlan& plan, int parallel,
                                        const std::function<void(int index)>& finished);

// Starts program with args on /dev/null input, writing standard output and
// error to logPath, and waits for it. Empty text when it exited with status
// 0, otherwise how it ended.
std::string runProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::string& logPath);
