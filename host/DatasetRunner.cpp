/*
 * Runs a fresh tracker over each named sequence in turn and appends its accuracy to the results
 * file before the next one starts, so a run that stops midway keeps its earlier lines. The mean
 * follows after the loop.
 */
#include "DatasetRunner.h"

#include <iostream>

#include "Console.h"
#include "Files.h"
#include "Log.h"
#include "Helper/helper.h"
#include "ui/Display.h"

std::vector<std::string> defaultSequenceNames() {
    return {"ball",      "basketball", "bicycle",   "bolt",     "car",
            "david",     "diving",     "drunk",     "fernando", "fish1",
            "fish2",     "gymnastics", "hand1",     "hand2",    "jogging",
            "motocross", "polarbear",  "skating",   "sphere",   "sunshade",
            "surfing",   "torus",      "trellis",   "tunnel",   "woman"};
}

std::vector<float> runDataset(std::vector<std::string> names, const TrackerFactory& makeTracker,
                              const DatasetRunOptions& options) {
    CV_Assert(makeTracker);
    if (options.resetLogLevel) Log::setLevel(0);
    if (names.empty()) names = defaultSequenceNames();
    fileAppend(options.resultsFile, "\n\n\n\n\n=====NEW RUN (accuracy)=====\n\n");

    std::vector<float> accuracies;
    for (const std::string& name : names) {
        cv::Ptr<Tracker> tracker = makeTracker();
        CV_Assert(tracker);
        // With root "data/" and name "ball" the folder is "data/ball/"; a root without its final
        // slash would run into the name.
        tracker->openDataset(options.root + name + "/", "%08d.jpg", "groundtruth.txt",
                             GTManager::FormatPolygon);
        const float accuracy = tracker->run(0);
        accuracies.push_back(accuracy);
        fileAppend(options.resultsFile, name + ": " + toString(accuracy) + "\n");
        display::waitKey(100);  // lets the windows refresh; the key is ignored
        tracker.release();
    }

    // The loop above added one accuracy per name, in order, so one index serves both lists.
    if (options.printAccuracies)
        for (size_t i = 0; i < names.size(); ++i)
            std::cout << names[i] << " accuracy: " << accuracies[i] << std::endl;

    // The mean has at least one value, since an empty list was replaced by the defaults.
    const std::string finalLine = "\n===== FINAL MEAN ACCURACY: " +
                                  toString(meanVector(accuracies)) + ", over " +
                                  toString(accuracies.size()) + " datasets\n";
    std::cout << finalLine << std::flush;
    fileAppend(options.resultsFile, finalLine);
    // Pauses only after the final line has been appended.
    sp();
    return accuracies;
}
