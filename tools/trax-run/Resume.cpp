/*
 * Decides what an earlier run's output folder is still worth to a new run into it. resumable has
 * to come first: it matches the folder's run record against the new run and copies the earlier
 * runId into run. completedBefore then tests each sequence record against that runId, so without
 * the earlier step it would compare with an identity not yet taken over.
 */
#include "Resume.h"

#include <filesystem>

#include "eval/store/RunChecks.h"
#include "eval/store/RunRecords.h"
#include "eval/store/StoredResults.h"

namespace {

bool completed(const SequenceReport& s, const std::vector<ExperimentKind>& experiments)
{
    if (!s.error.empty() || s.unfinished || s.experiments.size() != experiments.size()) return false;
    // Kinds are compared index by index, so the same experiments in another order do not count as
    // complete.
    for (size_t i = 0; i < experiments.size(); ++i) {
        const ExperimentReport& e = s.experiments[i];
        if (e.kind != experiments[i] || !e.status.ok() || !e.outputError.empty()) return false;
    }
    return true;
}

}  // namespace

bool resumable(const std::string& output, RunReport& run, std::string& problem)
{
    problem.clear();
    std::error_code ec;
    if (!std::filesystem::exists(runRecordOf(output), ec) && !holdsRecordOfOldVersion(output)) {
        problem = removeSequenceRecords(output);
        return false;
    }
    RunReport earlier;
    problem = readRunRecord(output, earlier);
    if (!problem.empty()) {
        problem = "cannot resume: " + problem;
        return false;
    }
    const std::string differs = settingsDifferences(earlier, run);
    if (!differs.empty())
        problem = "cannot resume the run in " + output + ": it differs from this one in " + differs +
                  "; give the same, or another output folder";
    else if (!run.runId.empty() && run.runId != earlier.runId)
        problem = "cannot resume the run in " + output + ": it is run " + earlier.runId + ", not " + run.runId +
                  " (--run-id)";
    if (!problem.empty()) return false;
    run.runId = earlier.runId;
    return true;
}

std::optional<SequenceReport> completedBefore(const std::string& output, const RunReport& run,
                                              const PlannedSequence& sequence)
{
    SequenceReport stored;
    if (!readSequenceRecord(output, sequence.name, stored) || stored.runId != run.runId ||
        stored.folder != sequence.path || stored.frames != sequence.frames || !completed(stored, run.experiments))
        return std::nullopt;
    rescoreSequence(output, run.settings, stored);
    // Scoring again can change the outcome of a record that passed above, so the same test is
    // repeated on the result.
    if (!completed(stored, run.experiments)) return std::nullopt;
    // The command line may name the sequences in another order than before, so the position comes
    // from this run's plan.
    stored.position = sequence.position;
    return stored;
}
