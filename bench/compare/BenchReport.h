#pragma once
// The comparison's results read back from the jobs' files, and what is made
// of them: per-sequence figures, the report text and the plots.

#include <string>
#include <vector>

#include "BenchPlan.h"
#include "CompareTables.h"
#include "eval/figures/SummaryPlots.h"
#include "eval/report/Report.h"

struct SequenceResults {
    std::vector<TrackerFigures> figures;        // one per tracker of the plan, in its order
    std::vector<std::vector<double>> overlaps;  // per tracker: no-reset overlap of every frame
                                                // (NaN: not scored; empty: no complete run)
    std::vector<std::string> notes;             // problems and disagreements, for people
    std::vector<SequenceReport> reports;        // per tracker: its experiments as trax-run scores
                                                // them, for the standard measures
};

// jobFailures holds, per job of the plan, why its worker did not end
// normally (empty when it did).
std::vector<SequenceResults> collectResults(const BenchPlan& plan,
                                            const std::vector<std::string>& jobFailures);

// Summary of every tracker over the sequences of one group ("" = all), with
// the area under the success curve of their pooled frames.
std::vector<TrackerSummary> summariseGroup(const BenchPlan& plan, const std::vector<SequenceResults>& results,
                                           const std::string& group);

// The whole report as Markdown: preamble, verdict, summary, rate ratios,
// standard measures, mean overlap per group, then one table per sequence
// with its notes.
std::string formatReport(const BenchPlan& plan, const std::vector<SequenceResults>& results,
                         const std::string& preamble);

// Every tracker's standard measures over all sequences (success AUC,
// precision at 20 px, accuracy, robustness, EAO), as trax-run reports them.
std::vector<TrackerCurves> standardMeasures(const BenchPlan& plan, const std::vector<SequenceResults>& results);

// Draws, as PDF and PNG beside each figure's JSON data, "<folder>/<sequence>"
// (overlap over time, every tracker), "<folder>/success" (all sequences),
// "success-real" and "success-synthetic", and the standard plots of every
// tracker in "<folder>/standard/" (success, precision, EAO,
// accuracy-reliability), in up to `processes` runs of the plotting script.
// Returns the problems.
std::vector<std::string> writePlots(const BenchPlan& plan, const std::vector<SequenceResults>& results,
                                    const std::string& folder, int processes = 1);

// One line per job: sequence, tracker, role and a hash of its result file,
// so that two runs can be compared with diff.
std::string formatDigest(const BenchPlan& plan);
