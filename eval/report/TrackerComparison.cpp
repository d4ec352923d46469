/*
 * Reduces several trackers' runs to one row each and writes them as a ranked text table, a JSON
 * document or CSV. The table and the CSV both go through summarise(), so their figures agree; the
 * JSON passes each full report to writeRunJson instead. Only the table sorts its rows, while JSON
 * and CSV keep the order given. A measure that was not computed arrives as NaN and leaves as "-"
 * in the table or an empty CSV field.
 */
#include "eval/report/TrackerComparison.h"

#include "eval/report/Report.h"

#include <algorithm>
#include <cmath>

#include "eval/report/Json.h"
#include "eval/report/TextCells.h"
#include "eval/runs/RunSummary.h"

namespace {

// Columns are wide enough for their head and for a number like 0.000.
size_t widthOf(const std::string& head) { return std::max<size_t>(head.size(), 5); }

// Frame messages per second of a tracker's no-reset experiments, else of its reset ones.
double fpsOf(const RunReport& report)
{
    // meanFps gives a non-finite value when it has no rate to report, and that is what triggers
    // the fallback to the reset experiments. If both lack one, number() prints "-".
    const double noReset = meanFps(report, ExperimentKind::NoReset);
    return std::isfinite(noReset) ? noReset : meanFps(report, ExperimentKind::Reset);
}

std::string range(const RunSummary& s)
{
    // The interval can be set from the sequence lengths even when no reset experiment completed,
    // so the count decides whether it is shown, not the interval itself.
    if (s.resetSequences == 0) return "-";
    return std::to_string(s.eaoRange.low) + "-" + std::to_string(s.eaoRange.high);
}

}  // namespace

std::string formatComparison(const std::vector<TrackerRun>& trackers)
{
    std::vector<RunSummary> summaries;
    // Summaries stay in the order of trackers, so one index serves both vectors; sorting is done
    // on indices further down.
    for (const TrackerRun& t : trackers) summaries.push_back(summarise(t.report));
    // One tracker with a completed multistart experiment is enough to add the three ms columns for
    // all; the others show "-" there.
    const bool multistart = std::any_of(summaries.begin(), summaries.end(),
                                        [](const RunSummary& s) { return s.multistartSequences > 0; });
    // The cells built per row further down must follow this order exactly, including the optional
    // ms columns and the closing fps, because heads and cells are matched by index.
    std::vector<std::string> heads = {"sequences", "mean IoU", "AUC",      "S@0.5",
                                      "P@20",      "accuracy", "failures", "robustness",
                                      "fail/100",  "reliab.",  "EAO",      "EAO range"};
    if (multistart) heads.insert(heads.end(), {"ms A", "ms R", "ms EAO"});
    heads.push_back("fps");
    // Ranked by the no-reset AUC where every tracker has it, else by the reset
    // EAO, else by the multistart EAO; NaN last, ties in the order given.
    const bool allAuc = std::all_of(summaries.begin(), summaries.end(),
                                    [](const RunSummary& s) { return std::isfinite(s.onePass.auc); });
    const bool allEao = std::all_of(summaries.begin(), summaries.end(),
                                    [](const RunSummary& s) { return std::isfinite(s.eao); });
    // One tracker without a finite AUC rules out AUC for the whole table, so that rows are never
    // compared on different measures. The multistart EAO needs just one tracker to have it; those
    // without it sort last. When nothing can rank, this is null and the footer leaves out its
    // "Ranked by" sentence.
    const char* rankedBy = allAuc ? "AUC" : allEao ? "EAO" : multistart ? "ms EAO" : nullptr;
    // Must pick by the same conditions as rankedBy, or the footer would name a measure the rows
    // are not sorted by. The constant 0.0 makes all rows tie, which the stable sort turns into the
    // order given.
    auto score = [&](const RunSummary& s) {
        return allAuc ? s.onePass.auc : allEao ? s.eao : multistart ? s.multistartEao : 0.0;
    };
    std::vector<size_t> order(trackers.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Sorts indices, not summaries. Scores 0.41, NaN, 0.62 give the order 2, 0, 1. Two NaN scores
    // compare as equal, which keeps this a valid strict ordering; a bare x > y would make NaN
    // equal to everything and break the sort's requirements.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const double x = score(summaries[a]), y = score(summaries[b]);
        return std::isfinite(x) && (!std::isfinite(y) || x > y);
    });
    // 7 is the length of the head "tracker"; longer labels widen the column.
    size_t nameWidth = 7;
    for (const TrackerRun& t : trackers) nameWidth = std::max(nameWidth, t.label.size());
    std::string out = padRight("tracker", nameWidth);
    for (const std::string& h : heads) out += "  " + padLeft(h, widthOf(h));
    // out.size() is read before anything is appended, so the dashes are exactly as long as the
    // head line.
    out += "\n" + std::string(out.size(), '-') + "\n";
    std::string notes;
    for (const size_t k : order) {
        const TrackerRun& t = trackers[k];
        const RunSummary& s = summaries[k];
        // Notes are collected in ranked order and printed below the footer, so they do not break
        // up the table.
        if (!s.eaoNote.empty()) notes += "! " + t.label + ": EAO " + s.eaoNote + "\n";
        // The first cell reads completed/total. The three experiments can have completed on
        // different numbers of sequences and the largest count is shown: 3, 5 and 0 completed out
        // of 6 give "5/6".
        std::vector<std::string> cells = {
            std::to_string(std::max({s.noResetSequences, s.resetSequences, s.multistartSequences})) + "/" +
                std::to_string(t.report.sequences.size()),
            number(s.meanOverlap, 3), number(s.onePass.auc, 3), number(s.onePass.success50, 3),
            number(s.onePass.precision20, 3), number(s.accuracy, 3),
            s.resetSequences ? std::to_string(s.failures) : "-", number(s.robustness, 3),
            number(s.failureRate100, 2), number(s.reliability, 3), number(s.eao, 3), range(s)};
        // The same condition as for the heads, so cells and heads keep equal lengths.
        if (multistart)
            cells.insert(cells.end(), {number(s.multistartAccuracy, 3), number(s.multistartRobustness, 3),
                                       number(s.multistartEao, 3)});
        cells.push_back(number(fpsOf(t.report), 1));
        std::string row = padRight(t.label, nameWidth);
        for (size_t i = 0; i < heads.size(); ++i) row += "  " + padLeft(cells[i], widthOf(heads[i]));
        out += row + "\n";
    }
    out += std::string(rankedBy ? "Ranked by " + std::string(rankedBy) + ". " : "") +
           "Over each tracker's completed sequences: mean IoU and AUC, S@0.5, P@20 (mean curves) of "
           "the no-reset experiment; accuracy and robustness (failures per sequence) weighted by "
           "length, failures per 100 frames, reliability exp(-30 failures/frames) and EAO of the "
           "reset experiment" +
           std::string(multistart ? "; ms A, ms R, ms EAO: accuracy, robustness and EAO of the multistart "
                                    "experiment (its own interval)"
                                  : "") +
           "; fps: frame messages per second of the no-reset experiment (else the reset one).\n";
    return out + notes;
}

std::string comparisonJson(const std::vector<TrackerRun>& trackers)
{
    // The writer is driven in strict nesting order: each key is followed by its value. For "run"
    // that value is the whole object that writeRunJson writes into the same writer.
    JsonWriter j;
    j.beginObject();
    j.key("tool").value("trax-run");
    j.key("trackers").beginArray();
    for (const TrackerRun& t : trackers) {
        j.beginObject();
        j.key("label").value(t.label);
        j.key("run");
        writeRunJson(j, t.report);
        j.endObject();
    }
    j.endArray();
    j.endObject();
    return j.text() + "\n";
}

std::string comparisonCsv(const std::vector<TrackerRun>& trackers)
{
    // The header's 22 names and the fields joined for each row below are matched by position only,
    // so a column must be added in both places. Unlike the table, the multistart columns are
    // present even when no tracker ran that experiment.
    std::string out =
        "tracker,sequences,noreset_sequences,reset_sequences,mean_overlap,success_rate,auc,"
        "success_50,precision_20px,accuracy,failures,robustness,failure_rate_100,reliability,eao,"
        "eao_low,eao_high,noreset_vot_accuracy,multistart_sequences,multistart_accuracy,multistart_robustness,"
        "multistart_eao\n";
    for (const TrackerRun& t : trackers) {
        const RunSummary s = summarise(t.report);
        std::string label = t.label;
        if (label.find_first_of(",\"\n") != std::string::npos) {
            std::string quoted = "\"";
            for (char c : label) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            label = quoted + "\"";
        }
        // Failures and the interval bounds are integers and have no NaN to mark them as missing.
        // This flag leaves them empty without a completed reset experiment, so that a written 0
        // means no failures were counted.
        const bool reset = s.resetSequences > 0;
        out += label + "," + std::to_string(t.report.sequences.size()) + "," +
               std::to_string(s.noResetSequences) + "," + std::to_string(s.resetSequences) + "," +
               csvNumber(s.meanOverlap) + "," + csvNumber(s.successRate) + "," + csvNumber(s.onePass.auc) +
               "," + csvNumber(s.onePass.success50) + "," + csvNumber(s.onePass.precision20) + "," +
               csvNumber(s.accuracy) + "," + (reset ? std::to_string(s.failures) : "") + "," +
               csvNumber(s.robustness) + "," + csvNumber(s.failureRate100) + "," +
               csvNumber(s.reliability) + "," + csvNumber(s.eao) + "," +
               (reset ? std::to_string(s.eaoRange.low) : "") + "," +
               (reset ? std::to_string(s.eaoRange.high) : "") + "," + csvNumber(s.votAccuracy) + "," +
               std::to_string(s.multistartSequences) + "," + csvNumber(s.multistartAccuracy) + "," +
               csvNumber(s.multistartRobustness) + "," + csvNumber(s.multistartEao) + "\n";
    }
    return out;
}
