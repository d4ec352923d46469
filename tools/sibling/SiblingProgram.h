#pragma once
// The two Nalvex frame loops are two builds of one class, so a tool that
// offers both lives in two executables side by side: the main one (fenwix,
// nalvex-hybrid) hands a run of the stand-alone loop to its sibling, built
// from the same sources into the same folder.

#include <string>

// Replaces this process with the program `name` from this executable's
// folder, with the same arguments. Returns only when that fails: it then
// reports why on standard error, prefixed with `tool`, and returns 1.
int runSibling(const std::string& name, char** argv, const std::string& tool);
