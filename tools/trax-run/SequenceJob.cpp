/*
 * Runs one planned sequence through the chosen experiments and returns its report. Loading and
 * digesting come first, and an error there ends the job before a tracker is started. Each
 * experiment then gets its own folder and a fresh session; completed results are written to files
 * and scored from those files, so the report matches a later rescoring. While a tracker's output
 * is captured, standard error is redirected for the whole process, so two jobs must not run at
 * once in one process.
 */
#include "SequenceJob.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "eval/experiments/Multistart.h"
#include "eval/figures/Plot.h"
#include "eval/measures/Scores.h"
#include "eval/sequences/Datasets.h"
#include "eval/session/TraxSession.h"
#include "eval/store/Digest.h"
#include "eval/store/ResultFiles.h"
#include "eval/store/StoredResults.h"

namespace fs = std::filesystem;

namespace {

// Points standard error at a file for as long as it lives.
class StderrToFile {
public:
    // Flushing first sends text already buffered to the old target. If the file cannot be opened,
    // saved stays -1, standard error is left alone and the destructor has nothing to undo.
    explicit StderrToFile(const std::string& path) : path(path)
    {
        std::fflush(stderr);
        // Close-on-exec applies to fd alone: dup2 leaves the flag off descriptor 2, so a program
        // started meanwhile inherits the file as its standard error.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        saved = ::dup(STDERR_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrToFile()
    {
        if (saved < 0) return;
        // Must come before the descriptor is switched back, or text still buffered would go to the
        // restored stream and be missing from the file.
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        std::error_code ec;
        // A log without content is removed, so that noteTrackerLog does not point at it and an
        // otherwise empty result folder can be deleted.
        if (fs::file_size(path, ec) == 0 && !ec) fs::remove(path, ec);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;

private:
    std::string path;
    int saved = -1;
};

int imageFormatOf(const std::string& kind)
{
    if (kind == "path") return trax::TRAX_IMAGE_PATH;
    if (kind == "memory") return trax::TRAX_IMAGE_MEMORY;
    if (kind == "buffer") return trax::TRAX_IMAGE_BUFFER;
    // Reached with the empty kind, when --image was not given; parseRunArgs lets no other text
    // through.
    return 0;
}

// Joins notes with "; ". Empty text adds nothing, so a function that returns "" for success can be
// passed in directly. Text already contained in the notes is dropped, which keeps a repeated
// warning from piling up.
void addNote(std::string& notes, const std::string& text)
{
    if (text.empty() || notes.find(text) != std::string::npos) return;
    notes += (notes.empty() ? "" : "; ") + text;
}

std::string plotTitle(const Sequence& sequence, const ExperimentReport& e)
{
    // snprintf cuts a longer title to 199 characters. The last branch can say "no reset" because
    // multistart leaves the job's loop before titles are made.
    char text[200];
    if (!e.status.ok())
        std::snprintf(text, sizeof text, "%s, %s: %s at frame %d", sequence.name.c_str(),
                      experimentName(e.kind), statusName(e.status.kind), e.stopFrame);
    else if (e.kind == ExperimentKind::Reset)
        std::snprintf(text, sizeof text, "%s, reset: accuracy %.3f, %d failure%s", sequence.name.c_str(),
                      e.scores.accuracy, e.scores.failures, e.scores.failures == 1 ? "" : "s");
    else
        std::snprintf(text, sizeof text, "%s, no reset: mean overlap %.3f, success %.3f",
                      sequence.name.c_str(), e.scores.meanOverlap, e.scores.successRate);
    return text;
}

// The note for a sequence whose ground truth starts after frame 1: the
// experiment starts there, and what the frames before it count as.
std::string lateStartNote(const Sequence& sequence, ExperimentKind kind)
{
    const auto first = std::find_if(sequence.truth.begin(), sequence.truth.end(),
                                    [](const Annotation& a) { return a.present; });
    const int frame = int(first - sequence.truth.begin()) + 1;  // 1-based
    if (frame == 1) return "";
    // With the first annotation at index 4, frame is 5 and the note names "frames 1-4"; at index 1
    // it names "frame 1". Just the no-reset experiment goes on to say that these frames count as
    // misses.
    const std::string before = frame == 2 ? "frame 1" : "frames 1-" + std::to_string(frame - 1);
    return "no ground truth on " + before + ": initialised on frame " + std::to_string(frame) +
           (kind != ExperimentKind::NoReset ? ""
            : frame == 2                    ? "; frame 1 counts as a miss"
                                            : "; " + before + " count as misses");
}

// Removes the files of every anchor run of the sequence in folder.
void removeRunFiles(const std::string& folder, const std::string& sequence)
{
    std::error_code ec;
    const std::string prefix = sequence + "_";
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // The 12 is eight digits of anchor frame plus ".txt": "car_00000050.txt" has 4 + 12
        // characters and goes, as does the longer "car_00000050_time.txt", while "car_001.txt" is
        // too short and stays.
        if (name.rfind(prefix, 0) == 0 && name.size() >= prefix.size() + 12 && entry.path().extension() == ".txt")
            fs::remove(entry.path(), ec);
    }
}

// Runs one experiment (experiment(session) gives its result) on a fresh
// session, the tracker's standard error in out/tracker.log when captured; the
// tracker's hello goes to report, the session's warnings to e.
template <class Experiment>
auto onFreshSession(const TraxSessionOptions& sessionOptions, const std::string& out, bool captureTrackerOutput,
                    SequenceReport& report, ExperimentReport& e, const Experiment& experiment)
{
    // Declared before the session so that it is destroyed after it: what the tracker prints while
    // the session shuts down still lands in the log.
    std::unique_ptr<StderrToFile> log;
    if (captureTrackerOutput) log = std::make_unique<StderrToFile>((fs::path(out) / "tracker.log").string());
    TraxSession session(sessionOptions);
    auto result = experiment(session);
    // The first experiment to learn the tracker's hello fills this in; a version of 0 means that
    // none has yet.
    if (report.tracker.version == 0) report.tracker = session.info();
    for (const std::string& w : session.warnings()) addNote(e.warning, w);
    return result;
}

// An experiment that ended early points at what the tracker printed.
void noteTrackerLog(const std::string& out, ExperimentReport& e)
{
    // Call this once onFreshSession has returned, because the log is closed, and removed if empty,
    // at that point.
    std::error_code ec;
    const fs::path log = fs::path(out) / "tracker.log";
    if (!e.status.ok() && fs::exists(log, ec)) addNote(e.warning, "tracker output in " + log.string());
}

// The anchor experiment of one sequence: its runs, their files, their scores.
void runAnchorExperiment(const Sequence& sequence, const TraxSessionOptions& sessionOptions,
                         const ExperimentSettings& settings, const std::string& out, bool captureTrackerOutput,
                         const ProgressFn& onFrame, SequenceReport& report, ExperimentReport& e)
{
    std::vector<Anchor> anchors;
    const std::string problem = anchorsOf(sequence, settings.anchorSpacing, anchors, e.generatedAnchors);
    if (!problem.empty()) {
        // Without anchors no session is opened, so the tracker is not started for this experiment.
        e.status = {SessionStatus::NoAnchors, problem};
        return;
    }
    // Results of an earlier run would pass for this one's.
    removeRunFiles(out, sequence.name);
    const MultistartResult result =
        onFreshSession(sessionOptions, out, captureTrackerOutput, report, e, [&](TrackerSession& session) {
            return runMultistart(sequence, anchors, session, settings, onFrame);
        });
    e.status = result.status;
    // The result holds a zero-based index and the report a frame number from 1: a stop at index 11
    // becomes 12. 0 is thus free to mean that the experiment ran to its end.
    e.stopFrame = result.status.ok() ? 0 : result.stopFrame + 1;
    if (!e.status.ok()) {
        noteTrackerLog(out, e);
        return;
    }
    std::string written;
    for (const AnchorRun& run : result.runs) {
        const std::string name = runName(sequence.name, run.anchor);
        written = writeResultPair(runBoxesFileOf(out, name), runTimesFileOf(out, name), run.records);
        // The first failed write ends the loop, and its text also prevents scoring below. The
        // status stays ok, but the output error makes --resume run the sequence again.
        if (!written.empty()) break;
    }
    addNote(e.outputError, written);
    e.resultFolder = out;
    // Scored from the files as written, exactly as a later report reads them.
    if (written.empty()) addNote(e.outputError, scoreStoredExperiment(out, sequence, settings, e));
}

}  // namespace

std::string experimentFolder(const std::string& output, ExperimentKind kind,
                             const std::string& sequence)
{
    return (fs::path(output) / experimentName(kind) / sequence).string();
}

SequenceReport runSequenceJob(const PlannedSequence& planned, const RunOptions& options,
                              const ProgressWriter& progress, bool captureTrackerOutput)
{
    SequenceReport report;
    Sequence sequence;
    report.error = loadSequence(planned.folder, planned.layout, sequence);
    report.folder = sequence.folder.empty() ? planned.folder : sequence.folder;
    report.name = planned.name;
    // A sequence that did not load keeps the layout it was found in, for the report to say.
    report.layout = report.error.empty() ? sequence.layout : planned.layout;
    report.frames = int(sequence.frames.size());
    report.presentFrames = sequence.presentFrames();
    // The digests run only while no error is set, so the first problem is the one reported.
    if (report.error.empty()) report.error = sequenceDigest(sequence, report.digest);
    if (report.error.empty()) report.error = framesDigest(sequence, report.framesDigest);
    if (!report.error.empty()) return report;

    const ExperimentSettings settings = settingsOf(options);
    if (std::any_of(options.experiments.begin(), options.experiments.end(),
                    [&](ExperimentKind kind) { return cutsToImage(kind, settings); }))
        report.error = readImageSize(sequence);
    else
        readImageSize(sequence);  // for the no-reset VOT accuracy; a frame that does not decode
                                  // is the experiment's image-error, not the sequence's
    if (!report.error.empty()) return report;
    TraxSessionOptions sessionOptions;
    sessionOptions.command = options.command;
    sessionOptions.timeout = options.timeout;
    sessionOptions.imageFormat = imageFormatOf(options.image);
    sessionOptions.restart = options.restart;
    if (options.socket) sessionOptions.transport = trax::Client::Transport::Socket;

    // sessionOptions is shared by the rounds, but slowHello captures this round's kind by
    // reference, so it has to be set anew in each one.
    for (ExperimentKind kind : options.experiments) {
        ExperimentReport e;
        e.kind = kind;
        addNote(e.warning, lateStartNote(sequence, kind));
        const std::string out = experimentFolder(options.output, kind, sequence.name);
        std::error_code ec;
        fs::create_directories(out, ec);
        // The experiment still runs without its folder; ec is tested again below to leave the
        // tracker's output uncaptured, as there is no place for the log.
        if (ec) addNote(e.outputError, "cannot create " + out + ": " + ec.message());

        // A tracker that does not speak TraX leaves the client waiting for its hello until the
        // time-out: the progress line says so meanwhile.
        sessionOptions.slowHello = [&] {
            if (progress)
                progress(sequence.name + " " + experimentName(kind) +
                         ": no TraX hello from the tracker yet");
        };
        // Set one second back so that the first call passes the 100 ms test and shows progress at
        // once.
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        const ProgressFn onFrame = [&](int done, int total) {
            const auto now = std::chrono::steady_clock::now();
            // Limits the line to about ten updates a second, but lets the last count through, so
            // that the display does not stop short of the total.
            if (done < total && now - last < std::chrono::milliseconds(100)) return;
            last = now;
            if (progress)
                progress(sequence.name + " " + experimentName(kind) + " " + std::to_string(done) +
                         "/" + std::to_string(total));
        };
        if (kind == ExperimentKind::Multistart) {
            runAnchorExperiment(sequence, sessionOptions, settings, out, captureTrackerOutput && !ec,
                                onFrame, report, e);
            // Nothing is left behind for an experiment that wrote no file, for example one without
            // anchors.
            if (fs::exists(out, ec) && fs::is_empty(out, ec)) fs::remove(out, ec);
            report.experiments.push_back(e);
            // The overlap plot and annotated frames below take one record per frame of a single
            // pass, which the several runs of a multistart do not give.
            continue;
        }
        const ExperimentResult result =
            onFreshSession(sessionOptions, out, captureTrackerOutput && !ec, report, e, [&](TrackerSession& session) {
                return runExperiment(kind, sequence, session, settings, onFrame);
            });
        e.status = result.status;
        e.stopFrame = result.status.ok() ? 0 : result.stopFrame + 1;
        // Scored from memory first, so that an experiment that stopped early has scores too; a
        // completed one is scored again from its files below.
        e.scores = scoreExperiment(result.frames, settings);

        const std::string boxes = boxesFileOf(out, sequence.name);
        const std::string times = timesFileOf(out, sequence.name);
        if (e.status.ok()) {
            const std::string written = writeResultFiles(out, sequence.name, result.frames);
            addNote(e.outputError, written);
            e.resultFolder = out;
            // Scored from the files as written, exactly as a later report reads them.
            if (written.empty())
                addNote(e.outputError, scoreStoredExperiment(out, sequence, settings, e));
        } else {
            // Results of an earlier run would pass for this one's.
            fs::remove(boxes, ec);
            // Both files go together, since a later report needs the pair.
            fs::remove(times, ec);
        }
        // False when the tracker failed before its first frame; there is then nothing to plot or
        // draw.
        const bool reached = std::any_of(result.frames.begin(), result.frames.end(), [](const FrameRecord& f) {
            return f.code != FrameCode::NotReached;
        });
        // Comes after the scoring because the title quotes e's status and scores. A failed
        // experiment is plotted as well, with its stop frame in the title.
        if (options.plot && reached)
            addNote(e.outputError, writeOverlapData(out, result.frames, plotTitle(sequence, e),
                                                    settings.successThreshold));
        if (options.frames && reached)
            addNote(e.outputError, writeAnnotatedFrames(out, sequence, result.frames));
        // A failed experiment has no result files, but its plots or frames are in out, so the
        // report still has to name the folder.
        if (e.resultFolder.empty() && (options.plot || options.frames) && reached) e.resultFolder = out;
        noteTrackerLog(out, e);
        // Has to follow the writing steps and the log note: the folder is empty only if none of
        // them left a file.
        if (fs::exists(out, ec) && fs::is_empty(out, ec)) fs::remove(out, ec);
        report.experiments.push_back(e);
    }
    return report;
}
