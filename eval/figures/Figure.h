#pragma once
// A figure as data: what a chart shows (curves or points, their legend
// labels, shaded ranges, marks, axis names and limits), written as JSON and
// drawn by the plotting script (tools/plot/draw_figures.py). Building the
// data is ours and testable; the drawing is the plotting library's.

#include <string>
#include <vector>

struct FigureSeries {
    std::string label;      // legend text
    std::vector<double> x, y;  // one y per x; a NaN y breaks a line
    int style = 0;          // colour, line style and marker, the same in every figure for one index
    double width = 1;       // line width, relative to the usual one
    int layer = 0;          // drawn in increasing layer, so higher ones lie on top
};

// A shaded x range, e.g. the EAO interval or frames that were skipped.
struct FigureBand {
    double from, to;
    std::string label;      // legend text, once per distinct label
    std::string colour;     // a colour name the plotting library knows
};

// Vertical marks at given x: full height lines or short ticks at the bottom.
struct FigureMarks {
    std::vector<double> x;
    std::string label, colour;
    bool tick = false;
};

// A dashed horizontal line, e.g. a success threshold.
struct FigureLevel {
    double y;
    std::string label;
};

struct Figure {
    enum Kind { Lines, Points };

    std::string name;       // file stem: <name>.json, <name>.pdf, <name>.png
    Kind kind = Lines;
    std::string title, xLabel, yLabel;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    bool wide = false;      // a long time axis: a wider, lower figure
    std::vector<FigureSeries> series;  // in legend order
    std::vector<FigureBand> bands;
    std::vector<FigureMarks> marks;
    std::vector<FigureLevel> levels;
    std::string note;       // a remark printed under the axes
};

// Orders the series by score, best first (NaN last, ties in their order) and
// appends the score to each label: "nalvex-hybrid [0.623]".
void rankSeries(std::vector<FigureSeries>& series, const std::vector<double>& scores, int decimals = 3);

std::string figureJson(const Figure& figure);

// Writes "<folder>/<figure.name>.json"; the path through path. Empty text on
// success, otherwise the problem.
std::string writeFigureData(const std::string& folder, const Figure& figure, std::string& path);
