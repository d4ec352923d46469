/*
 * Starts the plotting script in one or more interpreter processes and turns their exit statuses
 * into one message. drawFigures splits the data files into argument lists and checkPlotter passes
 * a single --check; both go through runScript, which starts the processes before waiting for any
 * of them. Empty text means success throughout.
 */
#include "eval/figures/FigureDrawer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "trax/Process.h"

namespace fs = std::filesystem;

namespace {

const char* const kPythonVariable = "NALVEX_PLOT_PYTHON";
const char* const kDefaultPython = "/usr/bin/python3";
const char* const kScriptName = "draw_figures.py";
// The script's exit status when the interpreter has no matplotlib.
const int kNoMatplotlib = 3;
// Starting the interpreter and matplotlib costs about as much as drawing a
// few figures: fewer to a process are not worth one more.
const size_t kLeastPerProcess = 4;

std::string problemOf(const Plotter& plotter, const trax::ExitStatus& status)
{
    if (status.success()) return "";
    if (status.exited && status.code == kNoMatplotlib)
        return plotter.python + " cannot import matplotlib: install python3-matplotlib (scripts/install-deps), "
               "or set " + kPythonVariable + " to an interpreter that has it";
    return plotter.python + " " + plotter.script + " failed (" + status.describe() + ")";
}

// Runs the script once per argument list, all at the same time; the first
// problem, or empty text.
std::string runScript(const Plotter& plotter, const std::vector<std::vector<std::string>>& argumentLists)
{
    std::error_code ec;
    if (!fs::is_regular_file(plotter.script, ec))
        return "cannot find the plotting script " + plotter.script + " (it is built beside the programs)";
    std::vector<std::unique_ptr<trax::Process>> running;
    std::string problem;
    for (const std::vector<std::string>& arguments : argumentLists) {
        trax::Process::Setup setup;
        setup.command = {plotter.python, plotter.script};
        setup.command.insert(setup.command.end(), arguments.begin(), arguments.end());
        running.push_back(std::make_unique<trax::Process>());
        std::string error;
        if (!running.back()->start(setup, error)) {
            problem = error + " (the figures' interpreter; set " + kPythonVariable + " to another)";
            // A process that failed to start is removed, because the loop below waits on every
            // entry. Those already started are still waited for.
            running.pop_back();
            break;
        }
    }
    for (const auto& process : running) {
        // Repeats until waitFor returns true, so 60 does not limit the total running time.
        while (!process->waitFor(60)) {
        }
        if (problem.empty()) problem = problemOf(plotter, process->status());
    }
    return problem;
}

}  // namespace

Plotter defaultPlotter()
{
    Plotter p;
    const char* python = std::getenv(kPythonVariable);
    // A variable set to an empty string counts as unset.
    p.python = python && *python ? python : kDefaultPython;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the bare script name is used, which resolves against the current
    // directory.
    p.script = (ec ? fs::path(kScriptName) : self.parent_path() / kScriptName).string();
    return p;
}

std::string checkPlotter(const Plotter& plotter) { return runScript(plotter, {{"--check"}}); }

std::string drawFigures(const std::vector<std::string>& dataFiles, int processes, const Plotter& plotter)
{
    if (dataFiles.empty()) return "";
    // The upper bound is the file count divided by 4, rounded up: 9 files give at most 3
    // processes, even if 8 are asked for. It never exceeds the file count, so each list below gets
    // at least one file.
    const size_t count = std::clamp<size_t>(size_t(std::max(1, processes)), 1,
                                            (dataFiles.size() + kLeastPerProcess - 1) / kLeastPerProcess);
    std::vector<std::vector<std::string>> lists(count, {"--"});  // a path may start with '-'
    for (size_t i = 0; i < dataFiles.size(); ++i) lists[i % count].push_back(dataFiles[i]);
    return runScript(plotter, lists);
}
