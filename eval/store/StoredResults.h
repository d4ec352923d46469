#pragma once
// Scoring experiments from their result files: the one path both a run and a
// later report take, so that the two give the same numbers to the last digit.

#include <string>

#include "eval/runs/RunReport.h"
#include "eval/sequences/Sequence.h"

// The files of one experiment: "<folder>/<sequence>_001.txt" and "_time.txt".
std::string boxesFileOf(const std::string& folder, const std::string& sequence);
std::string timesFileOf(const std::string& folder, const std::string& sequence);

// The files of one run of the anchor experiment: "<folder>/<run>.txt" and
// "<folder>/<run>_time.txt", run as runName() names it.
std::string runBoxesFileOf(const std::string& folder, const std::string& run);
std::string runTimesFileOf(const std::string& folder, const std::string& run);

// Reads both files in folder and fills e's scores, curves and segments, and
// the files' digests; when e holds digests already, the files must match
// them. The anchor experiment reads the files of every run of the sequence's
// anchors, which must be those the record holds when it holds any. Empty text
// on success, otherwise the problem naming the file.
std::string scoreStoredExperiment(const std::string& folder, const Sequence& sequence,
                                  const ExperimentSettings& settings, ExperimentReport& e);

// Scores every completed experiment of one sequence of the run in output
// again from its files. A sequence folder that cannot be loaded, or whose
// length or content digest differs from the record's, becomes the sequence's
// error; a result file unreadable or unlike its digest the experiment's
// status (ResultsUnreadable).
void rescoreSequence(const std::string& output, const ExperimentSettings& settings, SequenceReport& s);

// Reads the record of the run in output (a sequence the run had not finished
// when it wrote the record is taken from its own record when it finished
// later, in the same run) and rescores every sequence: the rest is still scored when some
// cannot be. A sequence whose record lacks one of the run's experiments gets an error, and
// a record without sequences a problem: neither is a complete run. Empty text on success, otherwise why the record itself cannot
// be read.
std::string rescoreRun(const std::string& output, RunReport& report);
