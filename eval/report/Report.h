#pragma once
// A run's three presentations: a table for people, and JSON and CSV summaries
// for programs. Only figures of experiments that completed enter the table's
// means.

#include <string>

#include "eval/runs/RunReport.h"

// The printed report: a few lines on what was run and how boxes are compared
// (brief: one line), one row per sequence, a mean row, then one note per problem.
std::string formatTable(const RunReport& report, bool brief = false);

struct RunSummary;

// The standard measures over all sequences, a few lines for the table's end.
std::string formatSummary(const RunReport& report, const RunSummary& summary);

std::string toJson(const RunReport& report);

class JsonWriter;
// The JSON object of toJson, written as the next value of j.
void writeRunJson(JsonWriter& j, const RunReport& report);

// Frame messages per second of the run's completed experiments of one kind,
// over all their frames (the table's mean row); NaN without time measured.
double meanFps(const RunReport& report, ExperimentKind kind);

// One row per sequence and experiment, with a header line.
std::string toCsv(const RunReport& report);
