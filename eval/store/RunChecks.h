#pragma once
// Checks of what a run stored, made whenever it is read back: a record's
// fields hold values a run can have given, and two runs' settings are
// compared before their results are mixed. Problems name the field.

#include <string>

#include "eval/runs/RunReport.h"

// Empty text when every field of the run's record (and of its sequences')
// is one a run can have written, otherwise the first field that is not.
std::string checkRunRecord(const RunReport& run);
std::string checkSequenceRecord(const SequenceReport& sequence);

// What differs between the two runs in what their results depend on (the
// tracker command, the experiments, the image kind, the re-initialisation,
// the overlap rule, the reset experiment's settings, the anchor spacing and
// the simulated camera), as a list for a
// message; empty when nothing does.
std::string settingsDifferences(const RunReport& a, const RunReport& b);
