#include "Resume.h"

#include <filesystem>

#include "RunRecords.h"
#include "StoredResults.h"

namespace {

bool completed(const SequenceReport& s, const std::vector<ExperimentKind>& experiments)
{
    if (!s.error.empty() || s.unfinished || s.experiments.size() != experiments.size()) return false;
    for (size_t i = 0; i < experiments.size(); ++i) {
        const ExperimentReport& e = s.experiments[i];
        if (e.kind != experiments[i] || !e.status.ok() || !e.outputError.empty()) return false;
    }
    return true;
}

}  // namespace

bool resumable(const std::string& output, const RunReport& run, std::string& problem)
{
    problem.clear();
    std::error_code ec;
    if (!std::filesystem::exists(runRecordOf(output), ec)) return false;
    RunReport earlier;
    problem = readRunRecord(output, earlier);
    if (!problem.empty()) {
        problem = "cannot resume: " + problem;
        return false;
    }
    std::string differs;
    auto compare = [&](bool same, const char* what) {
        if (!same) differs += (differs.empty() ? "" : ", ") + std::string(what);
    };
    compare(earlier.command == run.command, "the tracker command");
    compare(earlier.experiments == run.experiments, "the experiments (-e)");
    compare(earlier.image == run.image, "the image kind (--image)");
    compare(earlier.restart == run.restart, "the re-initialisation (--reinit)");
    compare(earlier.settings.rasterOverlap == run.settings.rasterOverlap, "the overlap (--overlap)");
    compare(earlier.settings.skipAfterFailure == run.settings.skipAfterFailure &&
                earlier.settings.burnIn == run.settings.burnIn &&
                earlier.settings.successThreshold == run.settings.successThreshold,
            "the reset experiment's settings");
    if (!differs.empty())
        problem = "cannot resume the run in " + output + ": it differs from this one in " + differs +
                  "; give the same, or another output folder";
    return problem.empty();
}

std::optional<SequenceReport> completedBefore(const std::string& output, const RunReport& run,
                                              const PlannedSequence& sequence)
{
    SequenceReport stored;
    if (!readSequenceRecord(output, sequence.name, stored) || stored.folder != sequence.path ||
        stored.frames != sequence.frames || !completed(stored, run.experiments))
        return std::nullopt;
    rescoreSequence(output, run.settings, stored);
    if (!completed(stored, run.experiments)) return std::nullopt;
    stored.position = sequence.position;
    return stored;
}
