#pragma once
// A sequence's report as JSON text, so that a worker process can hand it to
// the parent through a pipe without loss (numbers round-trip exactly, NaN and
// infinities included), and a run's the same way for its folder. Decoding
// takes only what an encoder of this version writes: every field there and
// of its kind.

#include <string>

#include "eval/runs/RunReport.h"

std::string encodeSequenceReport(const SequenceReport& report);

// False when the text is not a complete report (a worker cut off mid-way).
bool decodeSequenceReport(const std::string& text, SequenceReport& report);

// A whole run the same way (its settings, then each sequence's report), as
// the run leaves it in its output folder for a later report. Empty text on
// success, otherwise what is wrong, naming the field.
std::string encodeRunReport(const RunReport& report);
std::string decodeRunReport(const std::string& text, RunReport& report);
