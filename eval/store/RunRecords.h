#pragma once
// The files a run keeps in its output folder for a later report or --resume,
// as JSON (ReportCodec.h): DIR/run.json, the run's settings and every
// sequence's report, written when the run starts (sequences not yet run
// marked unfinished) and again at its end; and DIR/records/<sequence>.json,
// one sequence's report, written as soon as that sequence is done, after its
// result files. Each file is written whole
// or not at all (a temporary file renamed into place), so a run cut off at any
// moment loses only the sequences it was running.

#include <string>

#include "eval/runs/RunReport.h"

std::string runRecordOf(const std::string& output);
std::string sequenceRecordOf(const std::string& output, const std::string& sequence);

// Empty text on success, otherwise the problem naming the file.
std::string writeRunRecord(const std::string& output, const RunReport& report);
std::string writeSequenceRecord(const std::string& output, const SequenceReport& report);

// Empty text on success, otherwise why the record cannot be read (a folder
// without one is "not a trax-run result folder", one with only an earlier
// version's run.txt is refused as such).
std::string readRunRecord(const std::string& output, RunReport& report);

// False when there is no record of the sequence or it cannot be read. Both
// readers check the fields they read (RunChecks.h).
bool readSequenceRecord(const std::string& output, const std::string& sequence, SequenceReport& report);

// Removes every sequence record, so that records left without their run's
// record are never taken for a later run's. Empty text on success.
std::string removeSequenceRecords(const std::string& output);

// True when output holds an earlier version's run.txt and no run.json.
bool holdsRecordOfOldVersion(const std::string& output);

// True when output exists and is anything but an empty folder (a run's lock
// file aside): a fresh run into it would mix with what is there.
bool holdsAnything(const std::string& output);

// An identity for a new run, unique in practice (time, process, randomness).
std::string newRunId();
