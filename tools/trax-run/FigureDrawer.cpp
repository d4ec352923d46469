/*
 * Runs a Python plotting script as a child process and reduces its outcome to one text, empty on
 * success and otherwise a message to show. Checking and drawing share runScript and differ only in
 * the arguments they pass. The Plotter carries the interpreter and the script path, so a caller
 * can take the default one or fill in its own.
 */
#include "FigureDrawer.h"

#include <cstdlib>
#include <filesystem>

#include "trax/Process.h"

namespace fs = std::filesystem;

namespace {

const char* const kPythonVariable = "NALVEX_PLOT_PYTHON";
const char* const kDefaultPython = "/usr/bin/python3";
const char* const kScriptName = "draw_figures.py";
// The script's exit status when the interpreter has no matplotlib.
const int kNoMatplotlib = 3;

std::string runScript(const Plotter& plotter, const std::vector<std::string>& arguments)
{
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined gives false instead of
    // throwing, and is reported like a missing script.
    if (!fs::is_regular_file(plotter.script, ec))
        return "cannot find the plotting script " + plotter.script + " (it is built beside the programs)";
    trax::Process::Setup setup;
    setup.command = {plotter.python, plotter.script};
    setup.command.insert(setup.command.end(), arguments.begin(), arguments.end());
    trax::Process process;
    std::string error;
    if (!process.start(setup, error))
        return error + " (the figures' interpreter; set " + kPythonVariable + " to another)";
    // Waits again until waitFor returns true, so there is no overall time limit on a long drawing.
    while (!process.waitFor(60)) {
    }
    const trax::ExitStatus& status = process.status();
    if (status.success()) return "";
    if (status.exited && status.code == kNoMatplotlib)
        return plotter.python + " cannot import matplotlib: install python3-matplotlib (scripts/install-deps), "
               "or set " + kPythonVariable + " to an interpreter that has it";
    return plotter.python + " " + plotter.script + " failed (" + status.describe() + ")";
}

}  // namespace

Plotter defaultPlotter()
{
    Plotter p;
    const char* python = std::getenv(kPythonVariable);
    // A variable that is set but empty counts as unset.
    p.python = python && *python ? python : kDefaultPython;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // Looking beside the running executable makes the result independent of the working directory;
    // if the link cannot be read, the bare name is left, which is relative to that directory.
    p.script = (ec ? fs::path(kScriptName) : self.parent_path() / kScriptName).string();
    return p;
}

std::string checkPlotter(const Plotter& plotter) { return runScript(plotter, {"--check"}); }

std::string drawFigures(const std::vector<std::string>& dataFiles, const Plotter& plotter)
{
    // Nothing to draw is a success, reached without needing an interpreter.
    if (dataFiles.empty()) return "";
    std::vector<std::string> arguments{"--"};  // a path may start with '-'
    arguments.insert(arguments.end(), dataFiles.begin(), dataFiles.end());
    return runScript(plotter, arguments);
}
