/*
 * Turns a finished RunReport into three outputs: a text table, a JSON document and CSV rows. Each
 * takes its per-sequence figures straight from the report and its figures over all sequences from
 * summarise(), while Mean adds the plain per-sequence means that the table and the JSON also show.
 * Experiments that did not complete keep their place in the output but show a dash, a null or an
 * empty field for their scores. The table's headings and cells, and the CSV's header and rows, are
 * written separately and have to be changed together.
 */
#include "eval/report/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "eval/regions/Overlap.h"
#include "eval/report/Json.h"
#include "eval/report/TextCells.h"
#include "eval/runs/RunSummary.h"

namespace {




// text broken at blanks into lines of at most width characters, the later
// ones indented by two, each ended by a newline.
std::string wrap(const std::string& text, size_t width = 96)
{
    // Reading word by word turns any run of blanks or newlines in the text into a single blank, so
    // callers cannot use spacing or line breaks of their own inside a wrapped paragraph.
    std::string out, line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // The 1 counts the blank that joins the word: with 90 characters on the line a word of 5
        // still fits (96), and a word of 6 starts the next line. An empty line takes its first
        // word whatever its length.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = "  ";
        }
        // A line holding just the indent counts as empty here, so the first word of a continuation
        // line follows the two blanks without a third.
        line += (line.empty() || line == "  " ? "" : " ") + word;
    }
    return out + line + "\n";
}

// "path;memory;" as "path/memory".
std::string slashed(const std::string& list)
{
    std::string text;
    for (char c : list) text += c == ';' ? '/' : c;
    // Only one closing slash is dropped, so "path;memory" and "path;memory;" give the same text.
    if (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// The result points into s and is valid only as long as its experiments are not changed. It is
// null when the sequence has no entry of that kind, which the cell writers below accept.
const ExperimentReport* experimentOf(const SequenceReport& s, ExperimentKind kind)
{
    for (const ExperimentReport& e : s.experiments)
        if (e.kind == kind) return &e;
    return nullptr;
}

// Null counts as not completed, so a caller may use the pointer without another check once this
// returns true.
bool completed(const ExperimentReport* e) { return e && e->status.ok(); }

// Per-sequence means of the completed experiments of one kind.
struct Mean {
    // Counts the experiments added, whether or not their measures were finite; it is the number
    // shown as "completed" under the table and as "sequences" in the JSON means.
    int sequences = 0;
    double overlap = 0, success = 0, accuracy = 0, robustness = 0, votAccuracy = 0;
    // Each measure has its own divisor because one can be undefined where another is not. With
    // three experiments of which one has a NaN accuracy, the accuracy is divided by 2 and the
    // overlap still by 3.
    int overlapCount = 0, successCount = 0, accuracyCount = 0, robustnessCount = 0, votCount = 0;
    int runs = 0, unsent = 0;
    int failures = 0, trackedFrames = 0;
    double seconds = 0;

    // Expects the scores of a completed experiment; meanOf() does the filtering. NaN measures are
    // skipped here, since one of them would turn the whole sum into NaN, while the whole-number
    // counts are simply summed.
    void add(const ExperimentScores& s)
    {
        ++sequences;
        if (std::isfinite(s.meanOverlap)) overlap += s.meanOverlap, ++overlapCount;
        if (std::isfinite(s.successRate)) success += s.successRate, ++successCount;
        if (std::isfinite(s.accuracy)) accuracy += s.accuracy, ++accuracyCount;
        if (std::isfinite(s.robustness)) robustness += s.robustness, ++robustnessCount;
        if (std::isfinite(s.votAccuracy)) votAccuracy += s.votAccuracy, ++votCount;
        runs += s.initialisations;
        unsent += s.unsent;
        failures += s.failures;
        trackedFrames += s.trackedFrames;
        seconds += s.trackingSeconds;
    }
    // No contributions give NaN and not 0, because 0 would read as a measured worst score.
    // JsonWriter then writes the NaN as null.
    static double ratio(double sum, int count) { return count ? sum / count : NAN; }
    double meanOverlap() const { return ratio(overlap, overlapCount); }
    double meanSuccess() const { return ratio(success, successCount); }
    double meanAccuracy() const { return ratio(accuracy, accuracyCount); }
    double meanRobustness() const { return ratio(robustness, robustnessCount); }
    double meanVotAccuracy() const { return ratio(votAccuracy, votCount); }
    // Total frames over total time, so slow sequences weigh in by the time they took: 100 frames
    // in 1 s and 100 in 4 s give 200 / 5 = 40, where the mean of the two rates would be 62.5.
    double fps() const { return seconds > 0 ? trackedFrames / seconds : NAN; }
};

// Sequences that failed this experiment, or have no entry for it, are left out and not counted as
// 0. The means of two kinds in one report can therefore rest on different sets of sequences.
Mean meanOf(const RunReport& report, ExperimentKind kind)
{
    Mean mean;
    for (const SequenceReport& s : report.sequences) {
        const ExperimentReport* e = experimentOf(s, kind);
        if (completed(e)) mean.add(e->scores);
    }
    return mean;
}

// Asks whether the experiment was part of the run, not whether it completed anywhere. Columns and
// keys follow this answer, so they appear even when all sequences failed.
bool runs(const RunReport& report, ExperimentKind kind)
{
    return std::find(report.experiments.begin(), report.experiments.end(), kind) != report.experiments.end();
}

// A version of 0 marks a sequence without tracker details, the same test that writeRunJson() uses
// to write null. The table heading describes just this first tracker; the JSON lists the details
// per sequence. The pointer leads into the report.
const TrackerInfo* firstTracker(const RunReport& report)
{
    for (const SequenceReport& s : report.sequences)
        if (s.tracker.version > 0) return &s.tracker;
    return nullptr;
}

// Joins status, frame and message, leaving out the parts that are not set. A stopFrame of 0 means
// there is no frame to name, in line with the null and the empty field of the other two formats.
std::string problemText(const ExperimentReport& e)
{
    std::string text = statusName(e.status.kind);
    if (e.stopFrame > 0) text += " at frame " + std::to_string(e.stopFrame);
    if (!e.status.message.empty()) text += ": " + e.status.message;
    return text;
}

}  // namespace

double meanFps(const RunReport& report, ExperimentKind kind) { return meanOf(report, kind).fps(); }

// Writes one wrapped paragraph per group of figures, each only when its experiment was run and,
// for figures that few benchmarks cite, when some sequence has them. It computes nothing itself: s
// has to be the summary of the same report, since the settings and the list of experiments are
// read from report and the numbers from s.
std::string formatSummary(const RunReport& report, const RunSummary& s)
{
    // These come from the experiments asked for, so a paragraph is still printed when none of its
    // sequences completed, and then says "over 0 sequences".
    const bool noReset = runs(report, ExperimentKind::NoReset), reset = runs(report, ExperimentKind::Reset);
    std::string text;
    if (noReset)
        text += wrap("no reset, over " + std::to_string(s.noResetSequences) +
                     " sequences (mean of their curves; the initialisation frame counts as perfect, "
                     "a frame without ground truth as " +
                     (s.absentRules.empty() ? "a miss" : "its benchmark's rule below says") + "): AUC " + number(s.onePass.auc, 3) +
                     ", success@0.5 " + number(s.onePass.success50, 3) +
                     " (the figure OTB and GOT-10k report; the table's success leaves the "
                     "initialisation frame out), precision@20px " + number(s.onePass.precision20, 3) +
                     "; VOT's unsupervised accuracy " + number(s.votAccuracy, 3) + " (length-weighted)");
    // Printed only when the paragraph above has referred to a "rule below", as both test
    // absentRules. The pairs become text such as "rule A on 3 sequences, rule B on 2 sequences".
    if (noReset && !s.absentRules.empty()) {
        std::string rules;
        for (const auto& [rule, count] : s.absentRules)
            rules += (rules.empty() ? "" : ", ") + rule + " on " + std::to_string(count) + " sequences";
        text += wrap("absent frames (no object in the ground truth or its labels): " + rules);
    }
    // The number of sequences is repeated here because it can be smaller than that of the
    // paragraph above: only some layouts supply this measure.
    if (noReset && s.normalisedPrecisionSequences > 0)
        text += wrap("normalised precision (LaSOT, TrackingNet), over " +
                     std::to_string(s.normalisedPrecisionSequences) + " sequences (mean of their curves): " +
                     number(s.cited.normalisedPrecisionScore, 3));
    // This figure has a frame count beside the sequence count because its overlaps are pooled, so
    // that long sequences weigh more than short ones, unlike in the mean row of the table.
    if (noReset && s.overlapPoolSequences > 0)
        text += wrap("GOT-10k, over " + std::to_string(s.overlapPoolSequences) + " sequences (" +
                     std::to_string(s.cited.overlapPool.frames) +
                     " frames pooled; the initialisation and the frames labelled absent left out): AO " +
                     number(s.cited.overlapPool.averageOverlap(), 3) + ", SR@0.5 " +
                     number(s.cited.overlapPool.successRate(), 3));
    if (reset) {
        // Both ends are printed as included. The multistart range further down closes with a round
        // bracket, its high end excluded, so the two texts should not be merged into one helper
        // without keeping that difference.
        const std::string range = "[" + std::to_string(s.eaoRange.low) + ", " +
                                  std::to_string(s.eaoRange.high) + "]";
        // This accuracy and the one in the table's mean row can differ for the same run: here long
        // sequences count for more, there each completed sequence counts the same. The text says
        // so, to keep the two from being taken for a contradiction.
        text += wrap("reset, over " + std::to_string(s.resetSequences) + " sequences (" +
                     std::to_string(s.resetFrames) + " frames): accuracy " + number(s.accuracy, 3) +
                     " (length-weighted, the figure VOT's toolkits report; the table's mean row is the "
                     "plain mean over sequences)" +
                     ", failures " + std::to_string(s.failures) + ", robustness " +
                     number(s.robustness, 3) + " (failures per sequence, length-weighted), " +
                     number(s.failureRate100, 2) + " failures per 100 frames, reliability " +
                     number(s.reliability, 3) + ", EAO " + number(s.eao, 3) + " over " + range +
                     (s.eaoRangeGiven ? " (given" + (s.eaoRangeName.empty() ? "" : " as " + s.eaoRangeName) + ")"
                                      : " (derived from the sequence lengths)"));
        if (!s.eaoNote.empty()) text += wrap("EAO " + s.eaoNote);
    }
    if (runs(report, ExperimentKind::Multistart)) {
        // The origin of the range has three wordings. Without a name it was given as plain
        // numbers; with a name and an eaoLow of 0 or more it was given by that name; with a name
        // and a negative eaoLow the run was given none, and the range belongs to the named
        // benchmark.
        text += wrap("multistart, over " + std::to_string(s.multistartSequences) + " sequences (" +
                     std::to_string(s.multistartRuns) + " runs): accuracy " + number(s.multistartAccuracy, 3) +
                     " (weighted by tracked frames), robustness " + number(s.multistartRobustness, 3) +
                     " (length-weighted), EAO " + number(s.multistartEao, 3) + " over [" +
                     std::to_string(s.multistartLow) + ", " + std::to_string(s.multistartHigh) + ")" +
                     (s.multistartRangeName.empty() ? " (given)"
                      : report.eaoLow >= 0   ? " (given as " + s.multistartRangeName + ")"
                                             : " (" + s.multistartRangeName + "'s)"));
        // Sequences with made-up anchors are named because their figures depend on the spacing
        // setting and not on anchors supplied with the data.
        if (!s.generatedAnchors.empty()) {
            std::string names;
            for (const std::string& n : s.generatedAnchors) names += (names.empty() ? "" : ", ") + n;
            text += wrap("anchors generated (no anchor.value; one every " +
                         std::to_string(report.settings.anchorSpacing) + " frames from frame 0) on " +
                         std::to_string(s.generatedAnchors.size()) + " sequences: " + names);
        }
    }
    // The total covers the no-reset and multistart experiments together; the reset experiment has
    // no unsent frames to report.
    if (report.settings.realtime)
        text += wrap("real time: " + std::to_string(s.unsent) + " frames not sent in all (no reset and multistart)");
    // The leading blank line is added only when there is some text, so formatTable() can append
    // the result without a test of its own.
    return text.empty() ? text : "\n" + text;
}


// Builds the text in this order: heading, rules, column heads, one row per sequence, mean row,
// summary, notes. The column heads fix the widths, and the cell lambdas repeat them as numbers, so
// a new column needs a head, a cell, a dash for experiments that did not complete, and a cell in
// the mean row. With brief, only the explanation of the rules is shortened; the figures are the
// same.
std::string formatTable(const RunReport& report, bool brief)
{
    std::ostringstream out;
    const bool noReset = runs(report, ExperimentKind::NoReset), reset = runs(report, ExperimentKind::Reset);
    const bool multistart = runs(report, ExperimentKind::Multistart);
    const bool realtime = report.settings.realtime;

    out << "trax-run: " << joinCommand(report.command) << " on " << report.sequences.size()
        << (report.sequences.size() == 1 ? " sequence\n" : " sequences\n");
    if (const TrackerInfo* t = firstTracker(report))
        out << "tracker: " << (t->name.empty() ? trackerLabel(report) + " (announces no name)" : "\"" + t->name + "\"")
            << ", protocol " << t->version << ", accepts " << slashed(t->regions) << " regions and "
            << slashed(t->images) << " images; sent " << t->imageSent << " images; time-out "
            << (report.timeout > 0 ? number(report.timeout, 1) + " s" : std::string("none"))
            << " per message\n";
    // The same flag picks the rule text in writeRunJson(), so the table and the JSON name the same
    // comparison.
    const char* rule = report.settings.rasterOverlap ? kRasterComparisonRule : kComparisonRule;
    if (brief) {
        std::string line = std::string("Rule: ") +
                           (report.settings.rasterOverlap ? "VOT's pixel overlap" : "exact area overlap");
        if (noReset) line += "; no reset: one run from frame 1";
        if (reset)
            line += "; reset: again " + std::to_string(report.settings.skipAfterFailure) +
                    " frames after a frame of zero overlap";
        // The 10 frames and the 0.1 are fixed words, not read from the settings as
        // skipAfterFailure is. The long explanation further down repeats them, so a change to that
        // limit has to be made in both texts.
        if (multistart) line += "; multistart: runs from anchors, failed at 10 frames <= 0.1";
        out << line << " (trax-run --help and the README say the rest)\n";
    } else {
        out << wrap(std::string("Rule: ") + rule +
                    ". Frames whose ground truth is NaN (object absent) are not scored.");
        if (noReset)
            out << wrap("no reset: initialised once on the first frame with ground truth (frame 1 "
                        "in practice: its image and box; the first frame message carries frame 2), "
                        "scored on the frames after it; success = overlap >= " +
                        number(report.settings.successThreshold, 2) +
                        "; fps = frame messages / their round-trip time seen by the client; unsup.A = "
                        "VOT's unsupervised accuracy, the mean overlap of every frame after the "
                        "initialisation, cut to the image, a frame without the object counting 1 for an "
                        "answer without area and 0 for one with.");
        if (reset)
            out << wrap("reset: a failure is a frame with zero overlap; the tracker is initialised "
                        "again " + std::to_string(report.settings.skipAfterFailure) + " frames later" +
                        (report.restart ? " (restarted)" : " (same connection)") +
                        "; accuracy leaves out the " + std::to_string(report.settings.burnIn) +
                        " frames from each initialisation on (itself included) and the failure "
                        "frames.");
        if (multistart)
            out << wrap("multistart: one run from each anchor frame (anchor.value; anchors \"gen\": none "
                        "there, one every " + std::to_string(report.settings.anchorSpacing) +
                        " frames from frame 0, toward the longer side), forward to the end or backward to "
                        "the start, never reset" + (report.restart ? " (restarted)" : " (same connection)") +
                        "; overlaps cut to the image; a run fails at the first of 10 frames in a row at "
                        "overlap <= 0.1 (a frame without the object breaks the stretch); accuracy = mean "
                        "overlap before the failure points (the anchor frame counts 0), robustness = "
                        "tracked share of the runs' frames, fail = runs that failed.");
        if (realtime)
            out << wrap("real time: a simulated camera at " +
                        (report.settings.realtimeFps > 0 ? number(report.settings.realtimeFps, 1) + " fps"
                                                         : std::string("each sequence's own rate (else 30 fps)")) +
                        " repeats a late answer for the frames the tracker would have missed (no reset and "
                        "multistart; the first " + std::to_string(report.settings.realtimeGrace) +
                        " late answers of a run forgiven); unsent = frames not sent.");
    }
    out << "\n";

    // 8 is the length of the word "sequence", the head of this column; a longer sequence name
    // widens it for all rows.
    size_t nameWidth = 8;
    for (const SequenceReport& s : report.sequences) nameWidth = std::max(nameWidth, s.name.size());
    const std::string sep = "  ";
    const std::string unsentHead = realtime ? sep + "unsent" : "";
    // The columns of measures only some benchmarks cite, where the run has any.
    const RunSummary summary = summarise(report);
    // One sequence with such a measure is enough to open the column, and all the other rows then
    // have to fill it, if only with a dash.
    const bool citedPrecision = summary.normalisedPrecisionSequences > 0, citedPool = summary.overlapPoolSequences > 0;
    // The blanks inside the heads set the widths: "N.prec" takes 6 characters, "   AO" and " SR.5"
    // take 5 each, matching the padLeft() calls in citedCells.
    const std::string citedHead =
        std::string(citedPrecision ? sep + "N.prec" : "") + (citedPool ? sep + "   AO" + sep + " SR.5" : "");
    // Accepts null and experiments that did not complete, so the row writers can call it in either
    // case. It returns an empty text when neither column is open.
    auto citedCells = [&](const ExperimentReport* e) {
        const bool ok = completed(e);
        std::string cells;
        if (citedPrecision)
            cells += sep + padLeft(ok && !e->cited.normalisedPrecision.empty()
                                       ? number(e->cited.normalisedPrecisionScore, 3) : "-", 6);
        // NaN stands for "no value" here: the experiment did not complete, or has no pool, or its
        // average is undefined. All of these show as a dash.
        if (citedPool)
            for (double v : {ok && e->cited.hasOverlapPool ? e->cited.overlapPool.averageOverlap() : NAN,
                             ok && e->cited.hasOverlapPool ? e->cited.overlapPool.successRate() : NAN})
                cells += sep + padLeft(std::isnan(v) ? "-" : number(v, 3), 5);
        return cells;
    };
    // The cells below use the widths of these heads: 7, 7, 5, 5, 7 and 8 characters, then 6 for
    // unsent where it is shown.
    const std::string noResetHead = "overlap" + sep + "success" + sep + "  AUC" + sep + " P@20" + sep + "unsup.A" +
                                    sep + "     fps" + unsentHead + citedHead;
    const std::string resetHead = "accuracy" + sep + "failures" + sep + "     fps";
    // The matching cell widths are 8, 7, 4, 4, 7 and 8, then 6 for unsent in real time.
    const std::string multistartHead = "accuracy" + sep + "robust." + sep + "runs" + sep + "fail" + sep +
                                       "anchors" + sep + "     fps" + unsentHead;
    // Outside real time it returns an empty text without a separator, so the column vanishes from
    // heads and rows alike. It takes null as well, like citedCells.
    auto unsentCell = [&](const ExperimentReport* e) {
        return realtime ? sep + padLeft(completed(e) ? std::to_string(e->scores.unsent) : "-", 6) : std::string();
    };

    // The 2 is the separator and the 6 the word "frames", so the group titles start above the
    // first experiment's columns.
    std::string group = std::string(nameWidth + 2 + 6, ' ');
    std::string head = padRight("sequence", nameWidth) + sep + "frames";
    if (noReset) {
        // Padding the title to the full width of its group places the next title above its own
        // columns. The separator is added to both lines for the same reason.
        group += sep + padRight("no reset", noResetHead.size());
        head += sep + noResetHead;
    }
    if (reset) {
        group += sep + padRight("reset", resetHead.size());
        head += sep + resetHead;
    }
    if (multistart) {
        group += sep + padRight("multistart", multistartHead.size());
        head += sep + multistartHead;
    }
    head += sep + "status";
    // Removes the padding after the last title. If the line holds nothing but blanks,
    // find_last_not_of() returns npos, adding 1 wraps it to 0, and the whole line is erased.
    group.erase(group.find_last_not_of(' ') + 1);
    out << group << "\n" << head << "\n";

    // Collected while the rows are written and printed after the summary, so that long messages do
    // not break the table apart.
    std::vector<std::string> notes;
    // The first branch has to print as many characters as the second, or the columns after it
    // shift. It must not touch e, which may be null; unsentCell and citedCells check that for
    // themselves.
    auto noResetCells = [&](const ExperimentReport* e) {
        if (!completed(e))
            return padLeft("-", 7) + sep + padLeft("-", 7) + sep + padLeft("-", 5) + sep +
                   padLeft("-", 5) + sep + padLeft("-", 7) + sep + padLeft("-", 8) + unsentCell(e) +
                   citedCells(e);
        const ExperimentScores& s = e->scores;
        return padLeft(number(s.meanOverlap, 3), 7) + sep + padLeft(number(s.successRate, 3), 7) +
               sep + padLeft(number(e->onePass.auc, 3), 5) + sep +
               padLeft(number(e->onePass.precision20, 3), 5) + sep + padLeft(number(s.votAccuracy, 3), 7) + sep +
               padLeft(number(s.fps, 1), 8) + unsentCell(e) + citedCells(e);
    };
    auto multistartCells = [&](const ExperimentReport* e) {
        if (!completed(e))
            return padLeft("-", 8) + sep + padLeft("-", 7) + sep + padLeft("-", 4) + sep + padLeft("-", 4) + sep +
                   padLeft("-", 7) + sep + padLeft("-", 8) + unsentCell(e);
        const ExperimentScores& s = e->scores;
        // Here failures counts failed runs, so "runs 6, fail 2" means that two of six runs failed,
        // not that one run failed twice.
        return padLeft(number(s.accuracy, 3), 8) + sep + padLeft(number(s.robustness, 3), 7) + sep +
               padLeft(std::to_string(s.initialisations), 4) + sep + padLeft(std::to_string(s.failures), 4) + sep +
               padLeft(e->generatedAnchors ? "gen" : "file", 7) + sep + padLeft(number(s.fps, 1), 8) + unsentCell(e);
    };
    auto resetCells = [&](const ExperimentReport* e) {
        if (!completed(e)) return padLeft("-", 8) + sep + padLeft("-", 8) + sep + padLeft("-", 8);
        const ExperimentScores& s = e->scores;
        return padLeft(number(s.accuracy, 3), 8) + sep + padLeft(std::to_string(s.failures), 8) +
               sep + padLeft(number(s.fps, 1), 8);
    };
    // Adds up the frames of all listed sequences, including those that were not run, so it can
    // exceed the frames behind the mean figures beside it.
    int totalFrames = 0;
    for (const SequenceReport& s : report.sequences) {
        totalFrames += s.frames;
        std::string row = padRight(s.name, nameWidth) + sep + padLeft(std::to_string(s.frames), 6);
        const ExperimentReport* nr = experimentOf(s, ExperimentKind::NoReset);
        const ExperimentReport* r = experimentOf(s, ExperimentKind::Reset);
        if (noReset) row += sep + noResetCells(nr);
        if (reset) row += sep + resetCells(r);
        if (multistart) row += sep + multistartCells(experimentOf(s, ExperimentKind::Multistart));
        // Stays empty while nothing is wrong and becomes "ok" at the end of the row. Several
        // problems are joined by commas, and each of them also adds a note with the full message.
        std::string status;
        if (!s.error.empty()) {
            status = "not run";
            notes.push_back(s.name + ": " + s.error);
        }
        for (const ExperimentReport& e : s.experiments) {
            if (!e.status.ok()) {
                if (!status.empty()) status += ", ";
                status += std::string(experimentName(e.kind)) + " " + statusName(e.status.kind);
                notes.push_back(s.name + ", " + experimentName(e.kind) + ": " + problemText(e));
            }
            // Tested apart from the status, since an experiment can complete and still fail to
            // write its files. Its scores are then shown, but the row does not read "ok".
            if (!e.outputError.empty()) {
                if (!status.empty()) status += ", ";
                status += std::string(experimentName(e.kind)) + " files not written";
                notes.push_back(s.name + ", " + experimentName(e.kind) + ": " + e.outputError);
            }
            // A warning adds a note but leaves the status alone, so a row can read "ok" and still
            // have a line under the table.
            if (!e.warning.empty())
                notes.push_back(s.name + ", " + experimentName(e.kind) + ": " + e.warning);
        }
        row += sep + (status.empty() ? "ok" : status);
        out << row << "\n";
    }
    // With a single sequence the mean row would only repeat the row above it.
    if (report.sequences.size() > 1) {
        out << std::string(head.size(), '-') << "\n";
        std::string row = padRight("mean", nameWidth) + sep + padLeft(std::to_string(totalFrames), 6);
        std::string counts;
        if (noReset) {
            // Two sources meet in this row: overlap, success and unsup.A are plain means over the
            // completed sequences, while AUC and precision come from the summary and so equal the
            // figures in the paragraph below the table.
            const Mean m = meanOf(report, ExperimentKind::NoReset);
            row += sep + padLeft(number(m.meanOverlap(), 3), 7) + sep +
                   padLeft(number(m.meanSuccess(), 3), 7) + sep +
                   padLeft(number(summary.onePass.auc, 3), 5) + sep +
                   padLeft(number(summary.onePass.precision20, 3), 5) + sep +
                   padLeft(number(m.meanVotAccuracy(), 3), 7) + sep + padLeft(number(m.fps(), 1), 8) +
                   (realtime ? sep + padLeft(std::to_string(m.unsent), 6) : "");
            if (citedPrecision) row += sep + padLeft(number(summary.cited.normalisedPrecisionScore, 3), 6);
            if (citedPool)
                row += sep + padLeft(number(summary.cited.overlapPool.averageOverlap(), 3), 5) + sep +
                       padLeft(number(summary.cited.overlapPool.successRate(), 3), 5);
            // Each experiment adds its own number of completed sequences, giving a text such as
            // "no reset 9, reset 10", which the line below finishes with "of 10".
            counts += "no reset " + std::to_string(m.sequences);
        }
        if (reset) {
            const Mean m = meanOf(report, ExperimentKind::Reset);
            row += sep + padLeft(number(m.meanAccuracy(), 3), 8) + sep +
                   padLeft(std::to_string(m.failures), 8) + sep + padLeft(number(m.fps(), 1), 8);
            counts += std::string(counts.empty() ? "" : ", ") + "reset " + std::to_string(m.sequences);
        }
        if (multistart) {
            const Mean m = meanOf(report, ExperimentKind::Multistart);
            // The anchors column gets blanks, as "gen" and "file" have no mean; leaving the cell
            // out would shift the fps under the wrong head.
            row += sep + padLeft(number(m.meanAccuracy(), 3), 8) + sep + padLeft(number(m.meanRobustness(), 3), 7) +
                   sep + padLeft(std::to_string(m.runs), 4) + sep + padLeft(std::to_string(m.failures), 4) + sep +
                   padLeft("", 7) + sep + padLeft(number(m.fps(), 1), 8) +
                   (realtime ? sep + padLeft(std::to_string(m.unsent), 6) : "");
            counts += std::string(counts.empty() ? "" : ", ") + "multistart " + std::to_string(m.sequences);
        }
        out << row << "\n"
            << "mean: per-sequence means over the completed runs (" << counts << " of "
            << report.sequences.size() << "), failures" << (multistart ? ", runs" : "")
            << (realtime ? ", unsent" : "") << " summed, fps over all frames.\n";
    }
    out << formatSummary(report, summary);
    // Problems of the run as a whole come after those of the single sequences. The "! " in front
    // marks each note as one line of its own, and notes are not wrapped.
    notes.insert(notes.end(), report.problems.begin(), report.problems.end());
    if (!notes.empty()) {
        out << "\n";
        for (const std::string& note : notes) out << "! " << note << "\n";
    }
    return out.str();
}

namespace {

// Writes one experiment as an object, as the value of a key the caller has just set. An experiment
// that did not complete keeps the score keys of its kind, but with null, so that partial numbers
// are not taken for results.
void writeScores(JsonWriter& j, const ExperimentReport& e)
{
    j.beginObject();
    j.key("status").value(statusName(e.status.kind));
    j.key("message").value(e.status.message);
    j.key("stop_frame");
    if (e.stopFrame > 0) j.value(e.stopFrame);
    else j.null();
    const bool ok = e.status.ok();
    const ExperimentScores& s = e.scores;
    // A double can carry "no value" as NaN, which JsonWriter turns into null, so this needs no
    // branch; count below has to write the null itself because an int has no such value.
    auto num = [&](const char* key, double v) { j.key(key).value(ok ? v : NAN); };
    auto count = [&](const char* key, int v) {
        j.key(key);
        if (ok) j.value(v);
        else j.null();
    };
    if (e.kind == ExperimentKind::NoReset) {
        num("mean_overlap", s.meanOverlap);
        num("success_rate", s.successRate);
        count("scored_frames", s.scoredFrames);
        num("auc", e.onePass.auc);
        num("success_50", e.onePass.success50);
        num("precision_20px", e.onePass.precision20);
        num("vot_accuracy", s.votAccuracy);
        // The key is present only when the sequence has this curve. A reader has to take an absent
        // key as "not measured for this benchmark", and a null as "no result".
        if (!e.cited.normalisedPrecision.empty()) num("normalised_precision", e.cited.normalisedPrecisionScore);
        if (e.cited.hasOverlapPool) {
            num("ao", e.cited.overlapPool.averageOverlap());
            num("sr_50", e.cited.overlapPool.successRate());
        }
    } else if (e.kind == ExperimentKind::Multistart) {
        // The keys give these shared score fields their multistart meaning: accuracyFrames becomes
        // "tracked_before_failure", initialisations "runs" and failures "failed_runs".
        num("accuracy", s.accuracy);
        num("robustness", s.robustness);
        count("tracked_before_failure", s.accuracyFrames);
        count("runs", s.initialisations);
        count("failed_runs", s.failures);
        j.key("anchors");
        if (ok) j.value(e.generatedAnchors ? "generated" : "file");
        else j.null();
        // Written whatever the status is, so the list can hold runs even where the scores above
        // are null.
        j.key("anchor_runs").beginArray();
        for (const AnchorRunScore& run : e.anchorRuns) {
            j.beginObject();
            j.key("anchor").value(run.anchor.frame);
            j.key("direction").value(run.anchor.forward ? "forward" : "backward");
            j.key("length").value(run.trace.length);
            // Null says that the run reached its end without failing; a number is the progress at
            // which it failed, to be read against "length" just above.
            j.key("failure_point");
            if (run.trace.failed()) j.value(run.trace.progress);
            else j.null();
            if (e.realtimeFps > 0) j.key("unsent").value(run.unsent);
            j.endObject();
        }
        j.endArray();
    } else {
        num("accuracy", s.accuracy);
        count("accuracy_frames", s.accuracyFrames);
        count("failures", s.failures);
        // For one sequence, the robustness of the reset experiment is its failure count: 3
        // failures give 3, and lower is better. In the multistart branch the same key holds a
        // tracked share, where higher is better.
        num("robustness", s.failures);
        count("initialisations", s.initialisations);
    }
    // Tests the rate stored with the experiment, not the setting of the run, so an experiment that
    // ran without the simulated camera leaves these keys out even in a real-time run.
    if (e.realtimeFps > 0) {
        num("realtime_fps", e.realtimeFps);
        count("unsent", s.unsent);
    }
    count("tracked_frames", s.trackedFrames);
    num("tracking_seconds", s.trackingSeconds);
    num("init_seconds", s.initSeconds);
    num("fps", s.fps);
    // Null when the experiment has no result folder, whether or not it completed.
    j.key("results");
    if (e.resultFolder.empty()) j.null();
    else j.value(e.resultFolder);
    if (!e.outputError.empty()) j.key("output_error").value(e.outputError);
    if (!e.warning.empty()) j.key("warning").value(e.warning);
    j.endObject();
}

// Writes the same figures as formatSummary(), under flat keys. All experiments share this one
// object, and JsonWriter replaces the value of a repeated key, so the names have to differ: plain
// "accuracy" and "robustness" belong to the reset experiment, and the multistart ones carry a
// prefix.
void writeSummary(JsonWriter& j, const RunReport& report, const RunSummary& s)
{
    const bool noReset = runs(report, ExperimentKind::NoReset), reset = runs(report, ExperimentKind::Reset);
    j.key("summary").beginObject();
    if (noReset) {
        j.key("noreset_sequences").value(s.noResetSequences);
        j.key("mean_overlap").value(s.meanOverlap);
        j.key("success_rate").value(s.successRate);
        j.key("auc").value(s.onePass.auc);
        j.key("success_50").value(s.onePass.success50);
        j.key("precision_20px").value(s.onePass.precision20);
        j.key("noreset_vot_accuracy").value(s.votAccuracy);
        if (!s.absentRules.empty()) {
            j.key("absent_frames").beginObject();
            // The rule's text is itself the key, with the number of sequences as its value.
            for (const auto& [rule, count] : s.absentRules) j.key(rule).value(count);
            j.endObject();
        }
        if (s.normalisedPrecisionSequences > 0) {
            j.key("normalised_precision_sequences").value(s.normalisedPrecisionSequences);
            j.key("normalised_precision").value(s.cited.normalisedPrecisionScore);
        }
        if (s.overlapPoolSequences > 0) {
            j.key("ao_sequences").value(s.overlapPoolSequences);
            j.key("ao_frames").value(s.cited.overlapPool.frames);
            j.key("ao").value(s.cited.overlapPool.averageOverlap());
            j.key("sr_50").value(s.cited.overlapPool.successRate());
        }
    }
    if (reset) {
        j.key("reset_sequences").value(s.resetSequences);
        j.key("reset_frames").value(s.resetFrames);
        j.key("accuracy").value(s.accuracy);
        j.key("failures").value(s.failures);
        j.key("robustness").value(s.robustness);
        j.key("failure_rate_100").value(s.failureRate100);
        j.key("reliability").value(s.reliability);
        j.key("eao").value(s.eao);
        j.key("eao_range").beginArray().value(s.eaoRange.low).value(s.eaoRange.high).endArray();
        // "derived" means that the range came from the sequence lengths, so it can change when
        // sequences are added to or taken out of the run, and the eao figure with it.
        j.key("eao_range_source").value(s.eaoRangeGiven ? "given" : "derived");
        j.key("eao_range_name");
        if (s.eaoRangeName.empty()) j.null();
        else j.value(s.eaoRangeName);
        j.key("eao_note");
        if (s.eaoNote.empty()) j.null();
        else j.value(s.eaoNote);
    }
    if (runs(report, ExperimentKind::Multistart)) {
        j.key("multistart_sequences").value(s.multistartSequences);
        j.key("multistart_runs").value(s.multistartRuns);
        j.key("multistart_accuracy").value(s.multistartAccuracy);
        j.key("multistart_robustness").value(s.multistartRobustness);
        j.key("multistart_eao").value(s.multistartEao);
        j.key("multistart_eao_range").beginArray().value(s.multistartLow).value(s.multistartHigh).endArray();
        // Null when the range was given as plain numbers, matching the "(given)" of the text
        // summary.
        j.key("multistart_eao_range_name");
        if (s.multistartRangeName.empty()) j.null();
        else j.value(s.multistartRangeName);
        j.key("multistart_generated_anchors").beginArray();
        for (const std::string& name : s.generatedAnchors) j.value(name);
        j.endArray();
    }
    // One total for the no-reset and multistart experiments together; the share of each is in the
    // entries of the sequences.
    if (report.settings.realtime) j.key("unsent").value(s.unsent);
    j.endObject();
}

// Empty words are dropped and a last word without a closing semicolon is kept: "path;;memory"
// gives "path" and "memory", and an empty list gives no words.
std::vector<std::string> splitList(const std::string& list)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : list) {
        if (c == ';') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}



}  // namespace

// Adds the closing newline that JsonWriter leaves out, so that the text can be written to a file
// as it stands.
std::string toJson(const RunReport& report)
{
    JsonWriter j;
    writeRunJson(j, report);
    return j.text() + "\n";
}



// Writes the report as one object wherever the writer stands, so it can be the whole document, as
// in toJson(), or an element of a larger one. On return the writer is back at the level where it
// was called.
void writeRunJson(JsonWriter& j, const RunReport& report)
{
    j.beginObject();
    j.key("tool").value("trax-run");
    j.key("command").beginArray();
    for (const std::string& word : report.command) j.value(word);
    j.endArray();
    j.key("comparison").value(std::string(report.settings.rasterOverlap ? kRasterComparisonRule
                                                                        : kComparisonRule) +
                              "; frames whose ground truth is NaN are not scored");
    j.key("settings").beginObject();
    j.key("image").value(report.image);
    j.key("timeout_seconds").value(report.timeout);
    j.key("reinitialise").value(report.restart ? "restart" : "same-connection");
    j.key("skip_after_failure").value(report.settings.skipAfterFailure);
    j.key("burn_in").value(report.settings.burnIn);
    j.key("success_threshold").value(report.settings.successThreshold);
    j.key("overlap").value(report.settings.rasterOverlap ? "raster" : "area");
    // A negative eaoLow means that the run was given no range, which is written as null; the range
    // really used is in the summary.
    j.key("eao_range");
    if (report.eaoLow >= 0) j.beginArray().value(report.eaoLow).value(report.eaoHigh).endArray();
    else j.null();
    j.key("eao_range_name");
    if (report.eaoName.empty()) j.null();
    else j.value(report.eaoName);
    if (runs(report, ExperimentKind::Multistart)) j.key("anchor_spacing").value(report.settings.anchorSpacing);
    // Null when real time is off, otherwise an object. Its "fps" is a number when one rate was set
    // for the run, and the word "sequence" when each sequence uses its own, so a reader has to
    // expect both types.
    j.key("realtime");
    if (!report.settings.realtime) {
        j.null();
    } else {
        j.beginObject();
        j.key("fps");
        if (report.settings.realtimeFps > 0) j.value(report.settings.realtimeFps);
        else j.value("sequence");
        j.key("grace").value(report.settings.realtimeGrace);
        j.endObject();
    }
    j.endObject();

    j.key("sequences").beginArray();
    for (const SequenceReport& s : report.sequences) {
        j.beginObject();
        j.key("name").value(s.name);
        j.key("folder").value(s.folder);
        j.key("frames").value(s.frames);
        j.key("frames_with_object").value(s.presentFrames);
        // Only layouts other than these three get the two keys. A reader should take their absence
        // as one of Vot, Otb or Auto, not as an error.
        if (s.layout != DatasetLayout::Vot && s.layout != DatasetLayout::Otb && s.layout != DatasetLayout::Auto) {
            j.key("layout").value(layoutName(s.layout));
            j.key("absent_frames").value(absentRuleText(s.layout));
        }
        j.key("error");
        if (s.error.empty()) j.null();
        else j.value(s.error);
        j.key("tracker");
        // Version 0 is the mark for a sequence without tracker details, for which the whole entry
        // is null and not an object with empty fields.
        if (s.tracker.version == 0) {
            j.null();
        } else {
            j.beginObject();
            j.key("name").value(s.tracker.name);
            j.key("protocol").value(s.tracker.version);
            j.key("regions").beginArray();
            for (const std::string& w : splitList(s.tracker.regions)) j.value(w);
            j.endArray();
            j.key("images").beginArray();
            for (const std::string& w : splitList(s.tracker.images)) j.value(w);
            j.endArray();
            j.key("image_sent").value(s.tracker.imageSent);
            j.endObject();
        }
        // The experiments lie directly in the sequence's object under their names, beside "name"
        // and "frames", so an experiment name must not equal one of those keys. A sequence that
        // was not run may have none of them.
        for (const ExperimentReport& e : s.experiments) {
            j.key(experimentName(e.kind));
            writeScores(j, e);
        }
        j.endObject();
    }
    j.endArray();

    j.key("mean").beginObject();
    // Goes by the experiments asked for, so a kind that completed nowhere still gets its entry,
    // with "sequences" 0, its means null and its counts 0.
    for (ExperimentKind kind : report.experiments) {
        const Mean m = meanOf(report, kind);
        j.key(experimentName(kind)).beginObject();
        j.key("sequences").value(m.sequences);
        if (kind == ExperimentKind::NoReset) {
            j.key("mean_overlap").value(m.meanOverlap());
            j.key("success_rate").value(m.meanSuccess());
            j.key("vot_accuracy").value(m.meanVotAccuracy());
        } else if (kind == ExperimentKind::Multistart) {
            j.key("accuracy").value(m.meanAccuracy());
            j.key("robustness").value(m.meanRobustness());
            j.key("runs").value(m.runs);
            // Summed over the sequences, not averaged, as in the mean row of the table.
            j.key("failed_runs").value(m.failures);
        } else {
            j.key("accuracy").value(m.meanAccuracy());
            j.key("failures").value(m.failures);
        }
        j.key("fps").value(m.fps());
        j.endObject();
    }
    j.endObject();
    // The summary is worked out anew from the report, so it does not depend on formatTable()
    // having been called first.
    writeSummary(j, report, summarise(report));
    j.key("completed").value(allCompleted(report));
    j.endObject();
}

// Writes one row per sequence and experiment, then one "(all)" row per experiment. The header
// names 34 columns, and each row spells out its own commas, so a new column has to be added to the
// header and to all four places below that build a row. Fields that have no meaning for a row stay
// empty.
std::string toCsv(const RunReport& report)
{
    std::string out =
        "sequence,experiment,status,stop_frame,frames,frames_with_object,scored_frames,"
        "mean_overlap,success_rate,accuracy,accuracy_frames,failures,initialisations,"
        "tracked_frames,tracking_seconds,fps,message,output_error,auc,success_50,precision_20px,"
        "robustness,failure_rate_100,reliability,eao,eao_low,eao_high,vot_accuracy,anchors,unsent,"
        "absent_frames,normalised_precision,ao,sr_50\n";
    for (const SequenceReport& s : report.sequences) {
        const std::string head = csvField(s.name) + ",";
        // A sequence that could not be run gets a single row with an empty experiment field. Its
        // error goes into the message column, and the runs of commas have to match the columns
        // skipped before and after it.
        if (!s.error.empty()) {
            out += head + ",not-run,," + std::to_string(s.frames) + "," +
                   std::to_string(s.presentFrames) + ",,,,,,,,,,," + csvField(s.error) + ",,,,,,,,,,,,,,,,,\n";
            continue;
        }
        for (const ExperimentReport& e : s.experiments) {
            const bool ok = e.status.ok();
            const ExperimentScores& sc = e.scores;
            // Values of an experiment that did not complete become empty fields, never 0, so that
            // averages taken over a column are not pulled down by them.
            auto num = [&](double v) { return ok ? csvNumber(v) : std::string(); };
            auto count = [&](int v) { return ok ? std::to_string(v) : std::string(); };
            // Accuracy and failures belong to the reset and multistart experiments
            // (failures: failed runs), the one-pass figures to the no-reset one.
            const bool onePass = e.kind == ExperimentKind::NoReset, reset = !onePass;
            const bool multistart = e.kind == ExperimentKind::Multistart;
            // The order of the terms is the order of the header. The run of six commas after
            // robustness skips failure_rate_100, reliability and the three eao columns, which only
            // the "(all)" rows can fill. The robustness column holds a tracked share for
            // multistart and the failure count for reset, so its values cannot be compared across
            // experiments.
            out += head + experimentName(e.kind) + "," + statusName(e.status.kind) + "," +
                   (e.stopFrame > 0 ? std::to_string(e.stopFrame) : "") + "," +
                   std::to_string(s.frames) + "," + std::to_string(s.presentFrames) + "," +
                   count(sc.scoredFrames) + "," + num(sc.meanOverlap) + "," + num(sc.successRate) +
                   "," + (reset ? num(sc.accuracy) : "") + "," +
                   (reset ? count(sc.accuracyFrames) : "") + "," +
                   (reset ? count(sc.failures) : "") + "," + count(sc.initialisations) + "," +
                   count(sc.trackedFrames) + "," + num(sc.trackingSeconds) + "," + num(sc.fps) +
                   "," + csvField(e.status.message) + "," + csvField(e.outputError) + "," +
                   (reset ? "" : num(e.onePass.auc)) + "," + (reset ? "" : num(e.onePass.success50)) +
                   "," + (reset ? "" : num(e.onePass.precision20)) + "," +
                   (multistart ? num(sc.robustness) : reset ? num(sc.failures) : "") + ",,,,,," +
                   (onePass ? num(sc.votAccuracy) : "") + "," +
                   (multistart && ok ? (e.generatedAnchors ? "generated" : "file") : "") + "," +
                   (e.realtimeFps > 0 ? count(sc.unsent) : "") + "," +
                   (onePass ? csvField(absentRuleText(s.layout)) : "") + "," +
                   (e.cited.normalisedPrecision.empty() ? "" : num(e.cited.normalisedPrecisionScore)) + "," +
                   (e.cited.hasOverlapPool ? num(e.cited.overlapPool.averageOverlap()) + "," +
                                                 num(e.cited.overlapPool.successRate())
                                           : std::string(",")) + "\n";
        }
    }
    // A row per experiment over all sequences: the summary of the JSON.
    const RunSummary m = summarise(report);
    for (ExperimentKind kind : report.experiments) {
        const bool reset = kind == ExperimentKind::Reset;
        // Multistart has a row of its own because its figures lie in other fields of the summary.
        // The number of runs goes under initialisations, the number of sequences into the message,
        // and the anchors column says "file" or, for example, "2 generated".
        if (kind == ExperimentKind::Multistart) {
            out += std::string("(all),multistart,summary,,,,,,,") + csvNumber(m.multistartAccuracy) + ",,," +
                   std::to_string(m.multistartRuns) + ",,,," + std::to_string(m.multistartSequences) +
                   " sequences,,,,," + csvNumber(m.multistartRobustness) + ",,," + csvNumber(m.multistartEao) +
                   "," + std::to_string(m.multistartLow) + "," + std::to_string(m.multistartHigh) + ",," +
                   (m.generatedAnchors.empty() ? "file" : std::to_string(m.generatedAnchors.size()) + " generated") +
                   "," + (report.settings.realtime ? std::to_string(m.unsent) : "") + ",,,,\n";
            continue;
        }
        // The count also decides whether failures and the range are filled in: with no completed
        // reset sequence they stay empty, since 0 failures would read as a perfect result.
        const int sequences = reset ? m.resetSequences : m.noResetSequences;
        // Serves both remaining kinds, each leaving the other's columns empty. In real time the
        // unsent field is the run's one total, so a no-reset and a multistart row in the same file
        // show the same number and should not be added up.
        out += std::string("(all),") + experimentName(kind) + ",summary,," +
               (reset ? std::to_string(m.resetFrames) : "") + ",,," +
               (reset ? "" : csvNumber(m.meanOverlap)) + "," + (reset ? "" : csvNumber(m.successRate)) +
               "," + (reset ? csvNumber(m.accuracy) : "") + ",," +
               (reset && sequences ? std::to_string(m.failures) : "") + ",,,,," +
               std::to_string(sequences) + " sequences,," +
               (reset ? "" : csvNumber(m.onePass.auc)) + "," + (reset ? "" : csvNumber(m.onePass.success50)) +
               "," + (reset ? "" : csvNumber(m.onePass.precision20)) + "," +
               (reset ? csvNumber(m.robustness) : "") + "," + (reset ? csvNumber(m.failureRate100) : "") +
               "," + (reset ? csvNumber(m.reliability) : "") + "," + (reset ? csvNumber(m.eao) : "") + "," +
               (reset && sequences ? std::to_string(m.eaoRange.low) + "," + std::to_string(m.eaoRange.high)
                                   : std::string(",")) +
               "," + (reset ? "" : csvNumber(m.votAccuracy)) + ",," +
               (!reset && report.settings.realtime ? std::to_string(m.unsent) : "") + ",," +
               (!reset && m.normalisedPrecisionSequences ? csvNumber(m.cited.normalisedPrecisionScore) : "") + "," +
               (!reset && m.overlapPoolSequences ? csvNumber(m.cited.overlapPool.averageOverlap()) + "," +
                                                       csvNumber(m.cited.overlapPool.successRate())
                                                 : std::string(",")) + "\n";
    }
    return out;
}
