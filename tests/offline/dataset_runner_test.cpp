/*
 * Runs whole lists of small generated sequences through runDataset and compares the returned
 * accuracies with the text appended to the results file and printed on the console. RunnerSetup
 * provides a scratch folder as dataset root, a recording display and a factory that counts the
 * trackers it makes. The sequence folders must exist under the root before the setup is called
 * with their names. Further tests cover the runners built on top of it, which are compiled in by
 * macros, and the making of trackers by kind.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "DatasetRunners.h"
#include "OfflineTestSupport.h"
#include "SequenceGenerator.h"
#include "TrackerKinds.h"
#include "host/DatasetRunner.h"
#include "host/Log.h"
#include "Helper/helper.h"
#include "ui/RecordingDisplay.h"

using namespace offline_test;

namespace {

// Spelled out with its blank lines because the tests compare the whole file. It appears once per
// run, before the first sequence, not once per sequence.
const std::string kHeader = "\n\n\n\n\n=====NEW RUN (accuracy)=====\n\n";

// A short generated sequence in root/name.
void generate(const std::string& root, const std::string& name, int frames = 6) {
    SequenceOptions options;
    options.frames = frames;
    options.frameSize = cv::Size(96, 72);
    options.objectSize = cv::Size(32, 24);
    options.speed = 2;
    generateSequence(options, root + name);
}

// The expected numbers go through toString, so the comparison does not depend on how many digits a
// float is printed with.
std::string finalLine(float mean, size_t count) {
    return "\n===== FINAL MEAN ACCURACY: " + toString(mean) + ", over " + toString(count) +
           " datasets\n";
}

struct RunnerSetup {
    // The root needs its trailing slash, because sequence names are appended to it directly.
    RunnerSetup() { options.root = dir.path() + "/"; options.resultsFile = dir.file("results.txt"); }
    std::vector<float> operator()(std::vector<std::string> names) {
        // The factory is called anew for each sequence reached, so trackersMade tells how far a
        // run got. The Ptr owns the tracker, which lets the runner release it before the next one.
        return runDataset(std::move(names),
                          [this] {
                              ++trackersMade;
                              return cv::Ptr<Tracker>(new RecordingTracker());
                          },
                          options);
    }
    ScratchDir dir;
    ScopedRecordingDisplay display;
    DatasetRunOptions options;
    int trackersMade = 0;
};

}  // namespace

TEST(DatasetRunner, OneSequence) {
    RunnerSetup run;
    generate(run.options.root, "seqA", 6);
    // Text already in the file has to survive: the runner appends and never truncates.
    writeText(run.options.resultsFile, "earlier\n");
    ConsoleCapture console;
    const std::vector<float> accuracies = run({"seqA"});
    ASSERT_EQ(accuracies.size(), 1u);
    EXPECT_GT(accuracies[0], 0.f);
    EXPECT_LT(accuracies[0], 1.f);  // a box that stays put on a moving object
    EXPECT_EQ(readText(run.options.resultsFile),
              "earlier\n" + kHeader + "seqA: " + toString(accuracies[0]) + "\n" +
                  finalLine(accuracies[0], 1));
    const std::string text = console.text();
    EXPECT_NE(text.find("INITIALIZATION on dataset: " + run.options.root + "seqA/\n"),
              std::string::npos);
    // Printed exactly as appended, then the pause.
    EXPECT_NE(text.find(finalLine(accuracies[0], 1) + "\nPress Return to continue...\n"),
              std::string::npos);
    // printAccuracies is left at its default here, so the line per sequence goes to the results
    // file alone.
    EXPECT_EQ(text.find("seqA accuracy: "), std::string::npos);
    // The tracker was released: its result file is complete, one line per frame.
    EXPECT_EQ(readLines("output.txt").size(), 6u);
    EXPECT_EQ(run.display->keyWaits.back(), 100);
    EXPECT_EQ(run.display->destroyCalls, 1);
}

TEST(DatasetRunner, SeveralSequencesAndOptions) {
    RunnerSetup run;
    generate(run.options.root, "a", 4);
    generate(run.options.root, "b", 3);
    run.options.resetLogLevel = true;
    run.options.printAccuracies = true;
    Log::setLevel(2);
    ConsoleCapture console;
    // The names are deliberately not in alphabetical order: accuracies and result lines follow the
    // argument, so acc[0] belongs to b.
    const std::vector<float> acc = run({"b", "a"});
    EXPECT_EQ(Log::level, 0);
    EXPECT_EQ(run.trackersMade, 2);
    ASSERT_EQ(acc.size(), 2u);
    // The final mean weighs the sequences equally: b has 3 frames and a has 4, yet the result is
    // the plain half of the sum.
    EXPECT_EQ(readText(run.options.resultsFile),
              kHeader + "b: " + toString(acc[0]) + "\n" + "a: " + toString(acc[1]) + "\n" +
                  finalLine((acc[0] + acc[1]) / 2, 2));
    EXPECT_NE(console.text().find("b accuracy: " + toString(acc[0]) + "\na accuracy: " +
                                  toString(acc[1]) + "\n" + finalLine((acc[0] + acc[1]) / 2, 2)),
              std::string::npos);
    EXPECT_EQ(readLines("output.txt").size(), 4u);  // the last sequence's boxes only
}

TEST(DatasetRunner, MissingGroundTruthIsFatalAndKeepsTheLinesSoFar) {
    RunnerSetup run;
    generate(run.options.root, "seqA", 3);
    std::filesystem::create_directory(run.options.root + "empty");
    ConsoleCapture console;
    const std::string message = "[FATAL] Groundtruth could not be opened [" + run.options.root +
                                "empty/groundtruth.txt].";
    try {
        // The third name is there to show that the run stops at the error. Two trackers are made,
        // not one, because the tracker for the failing sequence is created before its ground truth
        // is opened.
        run({"seqA", "empty", "seqA"});
        ADD_FAILURE() << "no fatal";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), message);
    }
    const std::string results = readText(run.options.resultsFile);
    // rfind with position 0 is a test for the beginning of the text. The line of seqA is on disk
    // although the run failed later, so lines are written as the sequences end.
    EXPECT_EQ(results.rfind(kHeader + "seqA: ", 0), 0u);
    EXPECT_EQ(results.find("FINAL"), std::string::npos);
    EXPECT_EQ(run.trackersMade, 2);
}

TEST(DatasetRunner, SequenceWithoutFramesIsNotANumber) {
    RunnerSetup run;
    std::filesystem::create_directory(run.options.root + "noframes");
    // One valid polygon line but no images: no frame is ever scored, and the mean over zero
    // overlaps is not a number.
    writeText(run.options.root + "noframes/groundtruth.txt", "1,1,9,1,9,9,1,9\n");
    ConsoleCapture console;
    const std::vector<float> acc = run({"noframes"});
    ASSERT_EQ(acc.size(), 1u);
    EXPECT_TRUE(std::isnan(acc[0]));
    // NaN goes through toString on both sides, so its spelling on the platform does not matter.
    EXPECT_NE(readText(run.options.resultsFile).find("noframes: " + toString(acc[0]) + "\n"),
              std::string::npos);
}

TEST(DatasetRunner, UnopenableResultsFileLosesTheTextSilently) {
    RunnerSetup run;
    generate(run.options.root, "seqA", 3);
    // The parent folders do not exist and are not created. Unlike a missing ground truth, this
    // does not end the run: the accuracies are returned and the console still gets the final line.
    run.options.resultsFile = run.dir.file("no/such/folder/results.txt");
    ConsoleCapture console;
    const std::vector<float> acc = run({"seqA"});
    ASSERT_EQ(acc.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(run.options.resultsFile));
    EXPECT_NE(console.text().find(finalLine(acc[0], 1)), std::string::npos);
}

TEST(DatasetRunner, EmptyListRunsTheDefaultSequences) {
    const std::vector<std::string> names = defaultSequenceNames();
    ASSERT_EQ(names.size(), 25u);
    EXPECT_EQ(names.front(), "ball");
    EXPECT_EQ(names[9], "fish1");
    EXPECT_EQ(names.back(), "woman");
    // With no such folders under the root, the run stops at the first default name.
    RunnerSetup run;
    ConsoleCapture console;
    try {
        // An empty list stands for the default names, so a caller cannot ask for a run over no
        // sequences. The error path shows which name was tried first.
        run({});
        ADD_FAILURE() << "no fatal";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(run.options.root + "ball/groundtruth.txt"),
                  std::string::npos);
    }
}

TEST(DatasetRunner, BuildSettings) {
    // Only strings are compared and nothing is opened, so the test needs no dataset at this place.
    EXPECT_EQ(datasetRoot(), "C:/VOT2014WD/sequences/");
    EXPECT_FALSE(fenwixResultsFile().empty());
    EXPECT_FALSE(nalvexResultsFile().empty());
    // With equal paths, the two runners would append their results to the same file.
    EXPECT_NE(fenwixResultsFile(), nalvexResultsFile());
}

#ifdef OFFLINE_RUN_HAVE_FENWIX
TEST(DatasetRunner, FenwixRunner) {
    ScratchDir dir;
    ScopedRecordingDisplay display;
    generate(dir.path() + "/", "seqA", 5);
    Log::setLevel(1);
    ConsoleCapture console;
    // This runner turns on both options: the log level falls from 1 to 0, and the accuracy of the
    // sequence is printed as well as stored.
    runSequences({"seqA"}, dir.path() + "/", dir.file("fenwix.txt"));
    EXPECT_EQ(Log::level, 0);
    const std::string results = readText(dir.file("fenwix.txt"));
    EXPECT_EQ(results.rfind(kHeader + "seqA: ", 0), 0u);
    EXPECT_NE(results.find(", over 1 datasets\n"), std::string::npos);
    EXPECT_NE(console.text().find("seqA accuracy: "), std::string::npos);
}
#endif

#ifdef OFFLINE_RUN_HAVE_NALVEX
TEST(DatasetRunner, NalvexRunner) {
    ScratchDir dir;
    ScopedRecordingDisplay display;
    generate(dir.path() + "/", "seqA", 5);
    ConsoleCapture console;
    runSequencesMKV({"seqA"}, dir.path() + "/", dir.file("nalvex.txt"));
    const std::string results = readText(dir.file("nalvex.txt"));
    EXPECT_EQ(results.rfind(kHeader + "seqA: ", 0), 0u);
    EXPECT_NE(results.find(", over 1 datasets\n"), std::string::npos);
    // In contrast to runSequences, this runner keeps the accuracy of the single sequence off the
    // console.
    EXPECT_EQ(console.text().find("seqA accuracy: "), std::string::npos);
}
#endif

TEST(TrackerKinds, EveryBuiltKindMakesAFreshTracker) {
    for (const std::string& kind : trackerKinds()) {
        // Both trackers are alive at the same time, so different addresses prove different
        // objects. An unknown kind gives an empty pointer instead of an error.
        const cv::Ptr<Tracker> a = makeTracker(kind), b = makeTracker(kind);
        ASSERT_TRUE(a && b) << kind;
        EXPECT_NE(a.get(), b.get());
        EXPECT_EQ(a->frameCount, 0);
    }
    EXPECT_FALSE(makeTracker("no-such-tracker"));
}
