#pragma once
// Draws figures from their data files (writeFigureData) with our plotting
// script and matplotlib: one interpreter process for a whole batch of
// figures (or a few side by side for many), started with an argument vector
// (no shell). Each "<stem>.json" gives "<stem>.pdf" and "<stem>.png" beside it.

#include <string>
#include <vector>

struct Plotter {
    std::string python;  // interpreter: $NALVEX_PLOT_PYTHON, else Debian's /usr/bin/python3
    std::string script;  // draw_figures.py beside the running program
};

Plotter defaultPlotter();

// Whether the plotter can draw (the script is there, the interpreter runs it
// and imports matplotlib). Empty text when it can, otherwise what to do.
std::string checkPlotter(const Plotter& plotter = defaultPlotter());

// Draws every data file, in up to `processes` runs of the script at the same
// time, each given a share of the files. Empty text on success.
std::string drawFigures(const std::vector<std::string>& dataFiles, int processes = 1,
                        const Plotter& plotter = defaultPlotter());
