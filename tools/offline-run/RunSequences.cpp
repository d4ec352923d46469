/*
 * Fills in the run options for Fenwix, with the log level reset and accuracy printing switched on,
 * and gives runDataset a factory that allocates a new tracker on each call.
 */
#include "DatasetRunners.h"

#include "fenwix/Fenwix.h"
#include "host/DatasetRunner.h"

void runSequences(std::vector<std::string> names, const std::string& root,
                  const std::string& resultsFile) {
    DatasetRunOptions options;
    options.root = root;
    options.resultsFile = resultsFile;
    options.resetLogLevel = true;
    options.printAccuracies = true;
    runDataset(std::move(names), [] { return cv::Ptr<Tracker>(new Fenwix()); }, options);
}
