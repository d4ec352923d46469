/*
 * Returns the build-time macro settings through functions, so callers need no macros themselves.
 */
#include "DatasetRunners.h"

std::string datasetRoot() { return DATASET_ROOT; }
std::string fenwixResultsFile() { return FENWIX_RESULTS_FILE; }
std::string nalvexResultsFile() { return NALVEX_RESULTS_FILE; }
