// Speed of the keypoint tracker's programs against OpenCV's CSRT and KCF, and
// where the time of its frame loop goes, in one run.
//
//   nalvex_speed [--data DIR] [--generated] [--sequence NAME]... [--frames N]
//                [--repeat R] [--hybrid PROGRAM] [--nalvex PROGRAM]
//
//   --data DIR       folder of sequences (default: the shared data folder the
//                    build was configured with); when it holds none, the
//                    sequence generator's presets are generated and used
//   --generated      use the generated presets even when DIR has sequences
//   --sequence NAME  only this sequence (repeatable)
//   --frames N       only the first N frames of each sequence
//   --repeat R       time every tracker and probe R times per sequence, keep the
//                    fastest run of each (default 1)
//   --hybrid, --nalvex  the programs to serve over TraX (default: the ones built here)
//
// What is measured, per sequence:
// - nalvex-hybrid and nalvex over TraX (path images, the program decodes
//   them), driven by the evaluation library's TraxSession: the no-reset
//   experiment, initialised on frame 1; fps = frame exchanges / their seconds
//   as the client sees them (the library's figure; initialisation excluded).
// - cv::TrackerCSRT and cv::TrackerKCF in process on the same frame files,
//   decoded as the TraX server decodes them (cv::imread, colour, orientation
//   ignored) inside each exchange, started from the same integer box the
//   programs receive; fps alike. The decoding share is shown on its own.
// - The ratio nalvex-hybrid fps / CSRT fps (the target is at least 1.5 where
//   Nalvex answers) and the mean overlap of every tracker.
// - The split of the frame loop of each program, measured in process by a
//   probe (nalvex_split_probe_hybrid, nalvex_split_probe) that runs the real
//   loop with the tracker's own level-1 profiling notes and stamps each
//   note's line as it is written: ms per frame message (the first one, which
//   learns the object, apart) for prepare (frame copy, enlargement),
//   Fenwix+grey (grey image, the embedded Fenwix, the search window; the
//   whole frame when Fenwix answers), detect, describe, match, vote, learn
//   (decision and online learning; within it the detection and description
//   of the new samples and the filtering of a new positive against the pool),
//   prune, recovery (the template search for a lost object) and other (pool
//   statistics, output box, shrinking an enlarged frame back). "rest /
//   features" is prepare + match + vote + learn + prune + recovery + other
//   over detect + describe. "decode" is the decoding of the frame's file by
//   the call the programs' TraX server makes (trax::image_to_mat of a path
//   image), timed in the probe outside track(); "limit / e2e" is decode +
//   detect + describe + learning's features over the program's time per
//   frame exchange over TraX (e2e ms, 1000 / its fps): the share of a frame
//   that decoding and finding and describing keypoints cannot give up (the
//   target is at least 0.7 where Nalvex answers). The engine table adds
//   the pool's keypoints at the end of the frame. "boxes = TraX" checks that
//   the probe answered exactly the boxes the program did over TraX.
// Everything runs on one thread (cv::setNumThreads(1) here, in the probes and
// in the programs). The machine's load shows in every figure: compare the
// trackers of one run, and use --repeat on a busy machine.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "LoopSplit.h"
#include "SequenceGenerator.h"
#include "ServedRegion.h"
#include "SpeedRuns.h"
#include "eval/experiments/Experiment.h"
#include "eval/measures/Scores.h"
#include "eval/session/TraxSession.h"

namespace {

struct Options {
    std::string data = SHARED_DATA_DIR;
    bool generated = false;
    std::vector<std::string> only;
    int frames = 0;
    int repeat = 1;
    std::string hybrid = NALVEX_HYBRID_PROGRAM;
    std::string nalvex = NALVEX_PROGRAM;
};

const char* const kUsage =
    "usage: nalvex_speed [--data DIR] [--generated] [--sequence NAME]... [--frames N]\n"
    "                    [--repeat R] [--hybrid PROGRAM] [--nalvex PROGRAM]\n";

bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--generated") {
            o.generated = true;
        } else if (a == "--data" && hasValue) {
            o.data = argv[++i];
        } else if (a == "--sequence" && hasValue) {
            o.only.push_back(argv[++i]);
        } else if (a == "--frames" && hasValue) {
            o.frames = std::atoi(argv[++i]);
            if (o.frames < 2) return false;
        } else if (a == "--repeat" && hasValue) {
            o.repeat = std::atoi(argv[++i]);
            if (o.repeat < 1) return false;
        } else if (a == "--hybrid" && hasValue) {
            o.hybrid = argv[++i];
        } else if (a == "--nalvex" && hasValue) {
            o.nalvex = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// Where Nalvex answers: nalvex-hybrid's rate over CSRT's, and the share of a
// frame's time that decoding and the features cannot give up, at least these.
const double kCsrtFactor = 1.5;
const double kLimitShare = 0.7;

// The four timed trackers, in the order they run and are shown.
enum TrackerIndex { Hybrid, Standalone, Csrt, Kcf, kTrackers };
const char* const kTrackerNames[kTrackers] = {"nalvex-hybrid", "nalvex", "CSRT", "KCF"};

struct TimedRun {
    std::string error;
    double fps = NAN;
    double meanOverlap = NAN;
    double decodeMs = NAN;  // OpenCV trackers: decoding per exchange
    std::uint64_t digest = 0;
};

struct SequenceResult {
    std::string name;
    int frames = 0;
    cv::Size image;
    TimedRun runs[kTrackers];
    ProbeResult probes[2];  // Hybrid, Standalone
};

TimedRun timeOnce(int tracker, const Options& o, const Sequence& sequence) {
    std::unique_ptr<TrackerSession> session;
    OpenCVSession* opencv = nullptr;
    if (tracker == Hybrid || tracker == Standalone) {
        TraxSessionOptions t;
        t.command = {tracker == Hybrid ? o.hybrid : o.nalvex};
        t.imageFormat = trax::TRAX_IMAGE_PATH;
        t.timeout = 120;
        session = std::make_unique<TraxSession>(t);
    } else {
        auto s = std::make_unique<OpenCVSession>(tracker == Csrt ? "CSRT" : "KCF");
        opencv = s.get();
        session = std::move(s);
    }
    const ExperimentResult result =
        runExperiment(ExperimentKind::NoReset, sequence, *session, ExperimentSettings());
    TimedRun run;
    if (!result.status.ok()) {
        run.error = std::string(statusName(result.status.kind)) + " at frame " +
                    std::to_string(result.stopFrame + 1) + ": " + result.status.message;
        return run;
    }
    const ExperimentScores scores = scoreExperiment(result.frames, ExperimentSettings());
    run.fps = scores.fps;
    run.meanOverlap = scores.meanOverlap;
    if (opencv && opencv->decoded) run.decodeMs = 1000 * opencv->decodeSeconds / opencv->decoded;
    run.digest = kBoxDigestSeed;
    for (size_t i = 1; i < result.frames.size(); ++i)
        run.digest = addToDigest(run.digest, result.frames[i].box);
    return run;
}

// Sequences to measure: the data folder's, or generated presets in scratch.
std::vector<Sequence> gatherSequences(const Options& o, std::string& scratch) {
    std::vector<Sequence> sequences;
    std::vector<std::string> folders;
    if (!o.generated && findSequences(o.data, folders).empty()) {
        for (const std::string& folder : folders) {
            Sequence s;
            const std::string error = loadSequence(folder, s);
            if (!error.empty())
                std::fprintf(stderr, "skipped %s: %s\n", folder.c_str(), error.c_str());
            else
                sequences.push_back(s);
        }
    }
    if (sequences.empty()) {
        if (!o.generated)
            std::fprintf(stderr, "no sequence in %s: using generated sequences\n", o.data.c_str());
        char pattern[] = "/tmp/nalvex_speed_XXXXXX";
        if (!::mkdtemp(pattern)) {
            std::fprintf(stderr, "cannot make a scratch folder for the generated sequences\n");
            return sequences;
        }
        scratch = pattern;
        for (const std::string& preset : presetNames()) {
            SequenceOptions options;
            presetOptions(preset, options);
            const std::string folder = scratch + "/" + preset;
            try {
                generateSequence(options, folder);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "cannot generate %s: %s\n", preset.c_str(), e.what());
                continue;
            }
            Sequence s;
            if (loadSequence(folder, s).empty()) sequences.push_back(s);
        }
    }
    if (!o.only.empty()) {
        sequences.erase(std::remove_if(sequences.begin(), sequences.end(),
                                       [&](const Sequence& s) {
                                           return std::find(o.only.begin(), o.only.end(),
                                                            s.name) == o.only.end();
                                       }),
                        sequences.end());
    }
    for (Sequence& s : sequences) {
        if (o.frames > 0 && s.frames.size() > size_t(o.frames)) {
            s.frames.resize(size_t(o.frames));
            s.truth.resize(size_t(o.frames));
        }
    }
    return sequences;
}

std::string number(double v, const char* format = "%.1f") {
    if (!std::isfinite(v)) return "-";
    if (std::fabs(v) < 0.005) v = 0;  // no "-0.00" for a share that rounds away
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

void printSpeedTable(const std::vector<SequenceResult>& results) {
    std::printf("\n## Frames per second (best of the runs)\n\n");
    std::printf("| sequence | frames | image | nalvex-hybrid | nalvex | CSRT | KCF | hybrid / CSRT "
                "| hybrid answers | CSRT decode ms |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const SequenceResult& r : results) {
        const ProbeResult& p = r.probes[Hybrid];
        const std::string mode = !p.error.empty()      ? "-"
                                 : p.fenwixFrom == 0 ? "keypoints"
                                 : p.fenwixFrom == 1 ? "Fenwix"
                                                     : "Fenwix from image " + std::to_string(p.fenwixFrom + 2);
        std::printf("| %s | %d | %dx%d | %s | %s | %s | %s | %s | %s | %s |\n", r.name.c_str(),
                    r.frames, r.image.width, r.image.height, number(r.runs[Hybrid].fps).c_str(),
                    number(r.runs[Standalone].fps).c_str(), number(r.runs[Csrt].fps).c_str(),
                    number(r.runs[Kcf].fps).c_str(),
                    number(r.runs[Hybrid].fps / r.runs[Csrt].fps, "%.2f").c_str(), mode.c_str(),
                    number(r.runs[Csrt].decodeMs, "%.2f").c_str());
    }
    std::printf("\n## Mean overlap\n\n| sequence | nalvex-hybrid | nalvex | CSRT | KCF |\n"
                "|---|---|---|---|---|\n");
    for (const SequenceResult& r : results) {
        std::printf("| %s", r.name.c_str());
        for (const TimedRun& run : r.runs) std::printf(" | %s", number(run.meanOverlap, "%.3f").c_str());
        std::printf(" |\n");
    }
}

void printSplitTable(const std::vector<SequenceResult>& results, int variant) {
    std::printf("\n## Frame loop of %s, ms per frame message (in process)\n\n",
                kTrackerNames[variant]);
    std::printf("| sequence | first frame | ms/frame | decode | prepare | Fenwix+grey | detect "
                "| describe | match | vote | learn | (learn: features | filter) | prune | recovery "
                "| other | rest / features | e2e ms | limit / e2e | loop frames | prunes "
                "| boxes = TraX |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
                "---|---|\n");
    for (const SequenceResult& r : results) {
        const ProbeResult& p = r.probes[variant];
        if (!p.error.empty()) {
            std::printf("| %s | %s |\n", r.name.c_str(), p.error.c_str());
            continue;
        }
        const LoopSplit& s = p.split;
        const double perFrame = s.frames ? 1000.0 / s.frames : NAN;
        const TimedRun& trax = r.runs[variant];
        const char* same = !trax.error.empty() ? "-" : trax.digest == p.digest ? "yes" : "NO";
        // The target: everything but Fenwix, detection and description costs
        // at most what detection and description cost.
        const double features = s.sum(s.detect) + s.sum(s.describe);
        const double rest = s.prepare + s.sum(s.match) + s.sum(s.vote) + s.learn + s.prune +
                            s.recovery + s.other();
        const auto ms = [&](double v) { return number(v * perFrame, "%.2f"); };
        // End to end: the program's frame exchange over TraX, as the client times it.
        const double e2eMs = 1000.0 / trax.fps;
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s "
                    "| %s | %s | %s | %s | %d/%d | %d | %s |\n",
                    r.name.c_str(), number(1000 * s.firstFrame).c_str(), ms(s.total).c_str(),
                    ms(s.decode).c_str(), ms(s.prepare).c_str(), ms(s.before).c_str(),
                    ms(s.sum(s.detect)).c_str(),
                    ms(s.sum(s.describe)).c_str(), ms(s.sum(s.match)).c_str(),
                    ms(s.sum(s.vote)).c_str(), ms(s.learn).c_str(), ms(s.learnFeatures).c_str(),
                    ms(s.learnFilter).c_str(), ms(s.prune).c_str(), ms(s.recovery).c_str(),
                    ms(s.other()).c_str(),
                    features > 0 ? number(rest / features, "%.2f").c_str() : "-",
                    number(e2eMs, "%.2f").c_str(),
                    number(s.limit() * perFrame / e2eMs, "%.2f").c_str(), s.loopFrames, s.frames,
                    s.prunes, same);
    }
}

void printEngineTable(const std::vector<SequenceResult>& results, int variant) {
    std::printf("\n## Engines in the loop of %s, per loop frame\n\n", kTrackerNames[variant]);
    std::printf("| sequence | pool kps | ORB kps | ORB good | ORB detect | ORB describe | ORB match "
                "| ORB vote | SURF kps | SURF good | SURF detect | SURF describe | SURF match "
                "| SURF vote |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const SequenceResult& r : results) {
        const ProbeResult& p = r.probes[variant];
        if (!p.error.empty() || p.split.loopFrames == 0) continue;
        const LoopSplit& s = p.split;
        const double n = s.loopFrames;
        std::printf("| %s | %.0f", r.name.c_str(), s.poolKeypoints / n);
        for (int e = 0; e < LoopSplit::kEngines; ++e)
            std::printf(" | %.0f | %.0f | %.2f | %.2f | %.2f | %.3f", s.keypoints[e] / n,
                        s.goodMatches[e] / n, 1000 * s.detect[e] / n, 1000 * s.describe[e] / n,
                        1000 * s.match[e] / n, 1000 * s.vote[e] / n);
        std::printf(" |\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    Options o;
    if (!parseArgs(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string scratch;
    const std::vector<Sequence> sequences = gatherSequences(o, scratch);
    if (sequences.empty()) {
        std::fprintf(stderr, "no sequence to measure\n");
        return 1;
    }

    std::vector<SequenceResult> results;
    for (const Sequence& sequence : sequences) {
        SequenceResult r;
        r.name = sequence.name;
        r.frames = int(sequence.frames.size());
        const cv::Mat first = cv::imread(sequence.frames[0], cv::IMREAD_COLOR);
        r.image = first.size();
        std::fprintf(stderr, "%s: %d frames\n", r.name.c_str(), r.frames);
        // Rounds of all four trackers, so that a change of the machine's load
        // falls on every tracker alike.
        for (int round = 0; round < o.repeat; ++round) {
            for (int t = 0; t < kTrackers; ++t) {
                const TimedRun run = timeOnce(t, o, sequence);
                TimedRun& kept = r.runs[t];
                if (round == 0 || (run.error.empty() && (!kept.error.empty() || run.fps > kept.fps)))
                    kept = run;
                std::fprintf(stderr, "%s, %s: %s fps%s%s\n", r.name.c_str(), kTrackerNames[t],
                             number(run.fps).c_str(), run.error.empty() ? "" : ", failed: ",
                             run.error.c_str());
            }
        }
        const char* const probes[2] = {NALVEX_SPLIT_PROBE_HYBRID, NALVEX_SPLIT_PROBE};
        for (int round = 0; round < o.repeat; ++round) {
            for (int v : {Hybrid, Standalone}) {
                const ProbeResult probe = runProbe(probes[v], sequence.folder, o.frames);
                ProbeResult& kept = r.probes[v];
                if (round == 0 || (probe.error.empty() &&
                                   (!kept.error.empty() || probe.split.total < kept.split.total)))
                    kept = probe;
            }
        }
        for (int v : {Hybrid, Standalone})
            std::fprintf(stderr, "%s, split of %s: %s\n", r.name.c_str(), kTrackerNames[v],
                         r.probes[v].error.empty() ? "done" : r.probes[v].error.c_str());
        results.push_back(r);
    }
    if (!scratch.empty()) std::filesystem::remove_all(scratch);

    std::printf("# nalvex speed: %zu sequences, best of %d run(s), one thread\n", results.size(),
                o.repeat);
    printSpeedTable(results);
    printSplitTable(results, Hybrid);
    printSplitTable(results, Standalone);
    printEngineTable(results, Standalone);

    // The targets hold where Nalvex answers: not where the hybrid hands
    // the sequence (or its rest) to the embedded Fenwix.
    std::vector<std::string> behind, belowLimit;
    for (const SequenceResult& r : results) {
        const ProbeResult& hybrid = r.probes[Hybrid];
        if (!hybrid.error.empty() || hybrid.fenwixFrom != 0) continue;
        if (!(r.runs[Hybrid].fps >= kCsrtFactor * r.runs[Csrt].fps)) behind.push_back(r.name);
        for (int v : {Hybrid, Standalone}) {
            const LoopSplit& s = r.probes[v].split;
            // limit / e2e: seconds of the limit per frame times frames per second.
            const double share = s.frames ? s.limit() / s.frames * r.runs[v].fps : NAN;
            if (!(share >= kLimitShare))
                belowLimit.push_back(r.name + " (" + kTrackerNames[v] + " " +
                                     number(share, "%.2f") + ")");
        }
    }
    const auto report = [](const char* target, const std::vector<std::string>& missed) {
        std::printf("%s: %s", target, missed.empty() ? "met\n" : "not met on");
        for (const std::string& name : missed) std::printf(" %s", name.c_str());
        if (!missed.empty()) std::printf("\n");
    };
    std::printf("\n");
    report("Target, nalvex-hybrid at least 1.5x CSRT where Nalvex answers", behind);
    report("Target, limit / e2e at least 0.7 where Nalvex answers, both programs", belowLimit);
    for (const SequenceResult& r : results)
        for (int t = 0; t < kTrackers; ++t)
            if (!r.runs[t].error.empty())
                std::printf("%s, %s: %s\n", r.name.c_str(), kTrackerNames[t], r.runs[t].error.c_str());
    return 0;
}
