/*
 * Turns a Figure into the JSON text the plotting script reads and writes it to a folder.
 * writeFigureData creates the folder, then writes what figureJson returns; the coordinates of
 * series and marks pass through numbers on the way. rankSeries is a separate step that changes the
 * series in place, so it has to run before the figure is written for its order and labels to show.
 */
#include "eval/figures/Figure.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>

#include <nlohmann/json.hpp>

#include "eval/report/TextCells.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// NaN and infinities become null, which the plotting script reads as a gap.
json numbers(const std::vector<double>& values)
{
    json list = json::array();
    for (double v : values) list.push_back(std::isfinite(v) ? json(v) : json(nullptr));
    return list;
}

}  // namespace

void rankSeries(std::vector<FigureSeries>& series, const std::vector<double>& scores, int decimals)
{
    std::vector<size_t> order(series.size());
    std::iota(order.begin(), order.end(), 0);
    // A NaN would break the ordering stable_sort needs, since it compares false with everything;
    // as minus infinity it sorts last. A series without a score is treated the same way.
    auto key = [&](size_t i) { return i < scores.size() && !std::isnan(scores[i]) ? scores[i] : -INFINITY; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) > key(b); });
    std::vector<FigureSeries> ranked;
    for (size_t i : order) {
        ranked.push_back(series[i]);
        // Scores are looked up by the original position, so label and score stay paired after
        // sorting. A second call on the same series would append a second score.
        const double score = i < scores.size() ? scores[i] : NAN;
        ranked.back().label += " [" + (std::isnan(score) ? std::string("n/a") : number(score, decimals)) + "]";
    }
    series = ranked;
}

std::string figureJson(const Figure& f)
{
    json out = {{"title", f.title},
                {"kind", f.kind == Figure::Points ? "points" : "lines"},
                {"x_label", f.xLabel},
                {"y_label", f.yLabel},
                {"x_range", {f.xMin, f.xMax}},
                {"y_range", {f.yMin, f.yMax}},
                {"wide", f.wide},
                {"note", f.note}};
    out["series"] = json::array();
    for (const FigureSeries& s : f.series)
        out["series"].push_back({{"label", s.label}, {"x", numbers(s.x)}, {"y", numbers(s.y)},
                                 {"style", s.style}, {"width", s.width}, {"layer", s.layer}});
    out["bands"] = json::array();
    for (const FigureBand& b : f.bands)
        out["bands"].push_back({{"from", b.from}, {"to", b.to}, {"label", b.label}, {"colour", b.colour}});
    out["marks"] = json::array();
    for (const FigureMarks& m : f.marks)
        out["marks"].push_back({{"x", numbers(m.x)}, {"label", m.label}, {"colour", m.colour}, {"tick", m.tick}});
    out["levels"] = json::array();
    for (const FigureLevel& l : f.levels) out["levels"].push_back({{"y", l.y}, {"label", l.label}});
    return out.dump(1) + "\n";
}

std::string writeFigureData(const std::string& folder, const Figure& figure, std::string& path)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder + ": " + ec.message();
    path = (fs::path(folder) / (figure.name + ".json")).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << figureJson(figure);
    // Closing flushes the buffer, so a write that fails only then, such as on a full disk, is
    // still seen by the check below.
    out.close();
    if (!out) return "cannot write " + path;
    return "";
}
