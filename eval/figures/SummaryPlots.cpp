/*
 * Builds the comparison plots of a run from the summaries of several trackers and passes them on
 * as data files to be drawn. Three predicates decide which experiments a tracker has;
 * summaryFigures uses them to choose the figures, and the helpers use the same ones to choose the
 * series. The helpers take pointers to members, so that one loop serves several measures, and
 * finish with rankSeries. writeSummaryPlots runs the whole path: build the figures, write their
 * data, then draw all files in one call.
 */
#include "eval/figures/SummaryPlots.h"

#include <algorithm>
#include <cmath>

#include "eval/figures/FigureDrawer.h"
#include "eval/report/TextCells.h"

namespace {

// The length of the success curve alone decides, for the precision plot too.
bool hasOnePass(const TrackerCurves& t) { return t.summary.onePass.success.size() == size_t(kSuccessSteps); }
bool hasReset(const TrackerCurves& t) { return t.summary.resetSequences > 0; }
bool hasMultistart(const TrackerCurves& t) { return t.summary.multistartSequences > 0; }

// The fallback is the index in the full list, not among the trackers drawn. A tracker at index 2
// therefore keeps style 2 in a figure that leaves out the tracker at index 1.
int styleOf(const std::vector<TrackerCurves>& trackers, size_t i)
{
    return trackers[i].style >= 0 ? trackers[i].style : int(i);
}

// One series per tracker with no-reset measures: the first `steps` points of
// one of its curves against xOf(step), ranked by one of its scores.
void addOnePassSeries(Figure& f, const std::vector<TrackerCurves>& trackers, int steps,
                      double (*xOf)(int), std::vector<double> OnePassMeasures::*curve,
                      double OnePassMeasures::*score)
{
    // Runs parallel to f.series: a skipped tracker adds to neither, so that rankSeries can match a
    // score to its series by position.
    std::vector<double> scores;
    for (size_t i = 0; i < trackers.size(); ++i) {
        if (!hasOnePass(trackers[i])) continue;
        const OnePassMeasures& m = trackers[i].summary.onePass;
        FigureSeries s;
        s.label = trackers[i].label;
        s.style = styleOf(trackers, i);
        // The curve must hold at least steps values, as the index is not checked.
        for (int k = 0; k < steps; ++k) {
            s.x.push_back(xOf(k));
            s.y.push_back((m.*curve)[size_t(k)]);
        }
        f.series.push_back(s);
        scores.push_back(m.*score);
    }
    rankSeries(f.series, scores);
}

// One series per tracker that has the experiment: curve[j] against j from 1
// on, ranked by score.
void addCurveSeries(Figure& f, const std::vector<TrackerCurves>& trackers, bool (*has)(const TrackerCurves&),
                    std::vector<double> RunSummary::*curve, double RunSummary::*score)
{
    std::vector<double> scores;
    for (size_t i = 0; i < trackers.size(); ++i) {
        if (!has(trackers[i])) continue;
        const std::vector<double>& c = trackers[i].summary.*curve;
        FigureSeries s;
        s.label = trackers[i].label;
        s.style = styleOf(trackers, i);
        // Index j is a sequence length, so entry 0 has no place on the axis: a curve of 4 values
        // gives points at 1, 2 and 3. A shorter curve may give no points, but the tracker still
        // adds a series and a score.
        for (size_t j = 1; j < c.size(); ++j) {
            s.x.push_back(double(j));
            s.y.push_back(c[j]);
        }
        f.series.push_back(s);
        scores.push_back(trackers[i].summary.*score);
    }
    rankSeries(f.series, scores);
}

// One point (x, accuracy) per tracker that has the experiment, ranked by
// accuracy; the legend gives both.
void addAccuracyPoints(Figure& f, const std::vector<TrackerCurves>& trackers, bool (*has)(const TrackerCurves&),
                       double RunSummary::*x, double RunSummary::*accuracy)
{
    std::vector<double> scores;
    for (size_t i = 0; i < trackers.size(); ++i) {
        if (!has(trackers[i])) continue;
        const RunSummary& m = trackers[i].summary;
        FigureSeries s;
        s.label = trackers[i].label;
        s.style = styleOf(trackers, i);
        // One x and one y make the series a single point; the callers set the figure's kind to
        // Points to match.
        s.x = {m.*x};
        s.y = {m.*accuracy};
        f.series.push_back(s);
        scores.push_back(m.*accuracy);
    }
    rankSeries(f.series, scores);
    // The rank gave the accuracy; add the other score.
    for (FigureSeries& s : f.series) s.label.insert(s.label.size() - 1, ", " + number(s.x[0], 3));
}

}  // namespace

Figure successFigure(const std::vector<TrackerCurves>& trackers)
{
    Figure f;
    f.name = "success";
    f.title = "Success plot (no reset)";
    f.xLabel = "overlap threshold";
    f.yLabel = "success rate";
    // successThreshold is passed as a function here: it turns a step number into the overlap
    // threshold on the x axis.
    addOnePassSeries(f, trackers, kSuccessSteps, successThreshold, &OnePassMeasures::success,
                     &OnePassMeasures::auc);
    return f;
}

Figure precisionFigure(const std::vector<TrackerCurves>& trackers)
{
    Figure f;
    f.name = "precision";
    f.title = "Precision plot (no reset), score at " + std::to_string(kPrecisionPixels) + " px";
    f.xLabel = "centre error threshold (pixels)";
    f.yLabel = "precision";
    // Step d stands for d pixels, starting at 0, so the last of kPrecisionSteps values lies at
    // kPrecisionSteps - 1.
    f.xMax = kPrecisionSteps - 1;
    addOnePassSeries(f, trackers, kPrecisionSteps, [](int d) { return double(d); },
                     &OnePassMeasures::precision, &OnePassMeasures::precision20);
    return f;
}

Figure eaoFigure(const std::vector<TrackerCurves>& trackers)
{
    Figure f;
    f.name = "eao";
    f.title = "Expected average overlap curve (reset)";
    f.xLabel = "sequence length (frames)";
    f.yLabel = "expected average overlap";
    // Counts curve entries, including the one for length 0, so the greatest length plotted is
    // longest - 1. Starting at 1 covers trackers without a curve.
    size_t longest = 1;
    for (const TrackerCurves& t : trackers)
        if (hasReset(t)) longest = std::max(longest, t.summary.eaoCurve.size());
    const auto first = std::find_if(trackers.begin(), trackers.end(), hasReset);
    if (first != trackers.end()) {
        const EaoInterval& r = first->summary.eaoRange;
        // The axis must reach the interval's end even when the curves are shorter: 101 entries and
        // a high of 150 give longest 151 and an axis up to 150. A negative high is raised to 0
        // before the cast, which would otherwise make it huge.
        longest = std::max<size_t>(longest, size_t(std::max(0, r.high)) + 1);
        // Lengths are whole frames: each covers half a frame on either side, so
        // that an interval of one length still shows.
        f.bands.push_back({r.low - 0.5, r.high + 0.5,
                           "EAO interval [" + std::to_string(r.low) + ", " + std::to_string(r.high) + "]",
                           "tab:gray"});
        // Why the score is missing, or that the interval runs past the curve.
        if (!first->summary.eaoNote.empty()) f.note = "EAO " + first->summary.eaoNote;
    }
    f.xMin = 1;
    // At least 2, so that an axis starting at 1 keeps some width.
    f.xMax = std::max<double>(2, double(longest - 1));
    addCurveSeries(f, trackers, hasReset, &RunSummary::eaoCurve, &RunSummary::eao);
    return f;
}

Figure accuracyReliabilityFigure(const std::vector<TrackerCurves>& trackers)
{
    Figure f;
    f.name = "ar";
    f.kind = Figure::Points;
    f.title = "Accuracy-reliability (reset) [accuracy, reliability]";
    f.xLabel = "reliability";
    f.yLabel = "accuracy";
    addAccuracyPoints(f, trackers, hasReset, &RunSummary::reliability, &RunSummary::accuracy);
    return f;
}

Figure multistartEaoFigure(const std::vector<TrackerCurves>& trackers)
{
    Figure f;
    f.name = "multistart_eao";
    f.title = "Expected average overlap curve (multistart)";
    f.xLabel = "sequence length (frames)";
    f.yLabel = "expected average overlap";
    const auto first = std::find_if(trackers.begin(), trackers.end(), hasMultistart);
    // Without a multistart tracker there is no interval to shade, and the figure returns with its
    // name, title and labels alone.
    if (first == trackers.end()) return f;
    const RunSummary& r = first->summary;
    // The upper end is excluded here, unlike in eaoFigure, so both edges move down by half a
    // frame: [10, 20) covers lengths 10 to 19 and is shaded from 9.5 to 19.5.
    f.bands.push_back({r.multistartLow - 0.5, r.multistartHigh - 0.5,
                       "EAO interval [" + std::to_string(r.multistartLow) + ", " +
                           std::to_string(r.multistartHigh) + ")",
                       "tab:gray"});
    f.xMin = 1;
    // The last length inside the interval is multistartHigh - 1, which also ends the axis.
    f.xMax = std::max(2, r.multistartHigh - 1);
    addCurveSeries(f, trackers, hasMultistart, &RunSummary::multistartCurve, &RunSummary::multistartEao);
    return f;
}

Figure multistartArFigure(const std::vector<TrackerCurves>& trackers)
{
    Figure f;
    f.name = "multistart_ar";
    f.kind = Figure::Points;
    f.title = "Accuracy-robustness (multistart) [accuracy, robustness]";
    f.xLabel = "robustness";
    f.yLabel = "accuracy";
    addAccuracyPoints(f, trackers, hasMultistart, &RunSummary::multistartRobustness, &RunSummary::multistartAccuracy);
    return f;
}

// The tests match those inside the figure functions, so a figure listed here has at least one
// series. An empty tracker list gives no figures.
std::vector<Figure> summaryFigures(const std::vector<TrackerCurves>& trackers)
{
    std::vector<Figure> figures;
    if (std::any_of(trackers.begin(), trackers.end(), hasOnePass)) {
        figures.push_back(successFigure(trackers));
        figures.push_back(precisionFigure(trackers));
    }
    if (std::any_of(trackers.begin(), trackers.end(), hasReset)) {
        figures.push_back(eaoFigure(trackers));
        figures.push_back(accuracyReliabilityFigure(trackers));
    }
    if (std::any_of(trackers.begin(), trackers.end(), hasMultistart)) {
        figures.push_back(multistartEaoFigure(trackers));
        figures.push_back(multistartArFigure(trackers));
    }
    return figures;
}

std::string writeSummaryData(const std::string& folder, const std::vector<TrackerCurves>& trackers,
                             std::vector<std::string>& dataFiles)
{
    // Stops at the first problem. Paths are appended without clearing dataFiles, so the files
    // written before a failure remain listed.
    for (const Figure& f : summaryFigures(trackers)) {
        std::string path;
        const std::string problem = writeFigureData(folder, f, path);
        if (!problem.empty()) return problem;
        dataFiles.push_back(path);
    }
    return "";
}

std::string writeSummaryPlots(const std::string& folder, const std::vector<TrackerCurves>& trackers)
{
    std::vector<std::string> dataFiles;
    const std::string problem = writeSummaryData(folder, trackers, dataFiles);
    // Drawing starts only after all data files are written; otherwise the write problem is
    // returned and nothing is drawn.
    return problem.empty() ? drawFigures(dataFiles) : problem;
}
