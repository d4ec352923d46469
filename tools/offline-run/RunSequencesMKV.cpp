/*
 * Gives runDataset a factory for new Nalvex trackers; options other than the root and results file
 * keep their defaults.
 */
#include "DatasetRunners.h"

#include "host/DatasetRunner.h"
#include "nalvex/Nalvex.h"

void runSequencesMKV(std::vector<std::string> names, const std::string& root,
                     const std::string& resultsFile) {
    DatasetRunOptions options;
    options.root = root;
    options.resultsFile = resultsFile;
    runDataset(std::move(names), [] { return cv::Ptr<Tracker>(new Nalvex); }, options);
}
