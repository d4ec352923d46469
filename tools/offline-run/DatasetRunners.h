#pragma once
// The dataset runners of the programs: runSequences evaluates Fenwix,
// runSequencesMKV Nalvex, each over benchmark sequences under the dataset
// root, appending to its own results file. Each is present when its tracker
// library is built.

#include <string>
#include <vector>

// Build-time settings (CMake cache variables DATASET_ROOT, FENWIX_RESULTS_FILE
// and NALVEX_RESULTS_FILE).
std::string datasetRoot();
std::string fenwixResultsFile();
std::string nalvexResultsFile();

#ifdef OFFLINE_RUN_HAVE_FENWIX
// A value-initialised Fenwix per sequence; sets the log threshold to 0 first
// and prints each sequence's accuracy after the loop.
void runSequences(std::vector<std::string> names, const std::string& root = datasetRoot(),
                  const std::string& resultsFile = fenwixResultsFile());
#endif

#ifdef OFFLINE_RUN_HAVE_NALVEX
// A default-constructed Nalvex per sequence.
void runSequencesMKV(std::vector<std::string> names, const std::string& root = datasetRoot(),
                     const std::string& resultsFile = nalvexResultsFile());
#endif
