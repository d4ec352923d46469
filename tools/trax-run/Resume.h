#pragma once
// What --resume keeps of an earlier run into the same output folder: each
// sequence whose stored results are complete, read back as a later report
// reads them, so the run's report is the one a run from scratch would give.

#include <optional>
#include <string>
#include <vector>

#include "RunPlan.h"
#include "eval/report/Report.h"

// True when output holds the record of an earlier run that a run with run's
// command and settings can resume; run then takes the earlier run's identity
// (run.runId, when set, must be it). False when it holds none (its sequence
// records, if any, are then removed: nothing proves what run they are of),
// or (problem set) when the earlier run differs: another tracker or
// experiment would mix two runs' results.
bool resumable(const std::string& output, RunReport& run, std::string& problem);

// For a resumable run, the stored report of the planned sequence when it is
// complete: it ran every experiment of run, each completed with its files
// written, and both files of each hold one line per frame and score again.
// Sequences of another run, stored from another folder, of another length or
// content, failed or cut off give nothing, and are run again.
std::optional<SequenceReport> completedBefore(const std::string& output, const RunReport& run,
                                              const PlannedSequence& sequence);
