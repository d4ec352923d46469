#pragma once
// The comparison's results read back from the jobs' files, and what is made
// of them: per-sequence figures, the report text and the plots.

#include <string>
#include <vector>

#include "BenchPlan.h"
#include "CompareTables.h"

struct SequenceResults {
    std::vector<TrackerFigures> figures;        // one per tracker of the plan, in its order
    std::vector<std::vector<double>> overlaps;  // per tracker: no-reset overlap of every frame
                                                // (NaN: not scored; empty: no complete run)
    std::vector<std::string> notes;             // problems and disagreements, for people
};

// jobFailures holds, per job of the plan, why its worker did not end
// normally (empty when it did).
std::vector<SequenceResults> collectResults(const BenchPlan& plan,
                                            const std::vector<std::string>& jobFailures);

// Summary of every tracker over the sequences of one group ("" = all), with
// the area under the success curve of their pooled frames.
std::vector<TrackerSummary> summariseGroup(const BenchPlan& plan, const std::vector<SequenceResults>& results,
                                           const std::string& group);

// The whole report as Markdown: preamble, summary, rate ratios, mean overlap
// per group, then one table per sequence with its notes.
std::string formatReport(const BenchPlan& plan, const std::vector<SequenceResults>& results,
                         const std::string& preamble);

// Writes "<folder>/<sequence>.png" (overlap over time, every tracker) and
// "<folder>/success.png" (all sequences), "success-real.png" and
// "success-synthetic.png". Returns the files that could not be written.
std::vector<std::string> writePlots(const BenchPlan& plan, const std::vector<SequenceResults>& results,
                                    const std::string& folder);

// One line per job: sequence, tracker, role and a hash of its result file,
// so that two runs can be compared with diff.
std::string formatDigest(const BenchPlan& plan);
