#pragma once
// The standard plots of a run, each able to hold several trackers so that a
// comparison draws them in one picture: success and precision curves of the
// no-reset experiment, the EAO curve over sequence length with its interval
// shaded and accuracy against reliability of the reset experiment, and the
// same curve and accuracy against robustness of the multistart one. Each is
// a figure (Figure.h), its legend ranked by the plot's score.

#include <string>
#include <vector>

#include "eval/figures/Figure.h"
#include "eval/runs/RunSummary.h"

// One tracker as the plots show it; the label goes in the legend.
struct TrackerCurves {
    std::string label;
    RunSummary summary;
    int style = -1;  // the figure style of the tracker; -1: its index in the list
};

// Legend scores: AUC, precision at 20 px, EAO; the accuracy-reliability plot
// ranks by accuracy and gives both. Trackers without the experiment are left out.
Figure successFigure(const std::vector<TrackerCurves>& trackers);
Figure precisionFigure(const std::vector<TrackerCurves>& trackers);
// The interval shaded is the first tracker's.
Figure eaoFigure(const std::vector<TrackerCurves>& trackers);
Figure accuracyReliabilityFigure(const std::vector<TrackerCurves>& trackers);
// The anchor experiment's: EAO (its interval [Lo, H) shaded, the first
// tracker's) and accuracy against robustness, ranked by EAO and accuracy.
Figure multistartEaoFigure(const std::vector<TrackerCurves>& trackers);
Figure multistartArFigure(const std::vector<TrackerCurves>& trackers);

// success and precision (when some tracker has no-reset curves), eao and ar
// (when some has reset figures), multistart_eao and multistart_ar (when some
// has multistart figures).
std::vector<Figure> summaryFigures(const std::vector<TrackerCurves>& trackers);

// Writes the data of the summary figures into folder (success.json, ...) and
// adds their paths to dataFiles, for drawFigures. Empty text on success.
std::string writeSummaryData(const std::string& folder, const std::vector<TrackerCurves>& trackers,
                             std::vector<std::string>& dataFiles);

// writeSummaryData, then draws them: success.pdf, success.png, ...
std::string writeSummaryPlots(const std::string& folder, const std::vector<TrackerCurves>& trackers);
