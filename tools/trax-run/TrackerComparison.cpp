/*
 * Renders one list of tracker runs in three forms: an aligned text table, JSON and CSV. The table
 * and the CSV each reduce a report with summarise and then lay out the figures by position, so
 * heads and values must be changed together; the JSON hands the full report to writeRunJson
 * instead. A figure that is missing shows as "-" in the table and as an empty field in the CSV,
 * never as a zero. The functions only build strings and leave the output to the caller.
 */
#include "TrackerComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Json.h"
#include "RunSummary.h"

namespace {

std::string cell(double value, int decimals)
{
    if (!std::isfinite(value)) return "-";
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Six significant digits, so 0.123456789 becomes 0.123457. A non-finite value leaves the field
// empty, which keeps words such as "nan" out of numeric columns.
std::string csvCell(double value)
{
    if (!std::isfinite(value)) return "";
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The flag tells where the blanks go, not the text: pad("AUC", 5, true) gives two blanks and then
// AUC. Longer text is returned whole, and that early return also keeps the unsigned subtraction
// from wrapping.
std::string pad(const std::string& text, size_t width, bool left)
{
    if (text.size() >= width) return text;
    const std::string fill(width - text.size(), ' ');
    return left ? fill + text : text + fill;
}

// Columns are wide enough for their head and for a number like 0.000.
size_t widthOf(const std::string& head) { return std::max<size_t>(head.size(), 5); }

std::string range(const RunSummary& s)
{
    // Without a reset experiment the interval took part in no score, so none is shown.
    if (s.resetSequences == 0) return "-";
    return std::to_string(s.eaoRange.low) + "-" + std::to_string(s.eaoRange.high);
}

}  // namespace

std::string formatComparison(const std::vector<TrackerRun>& trackers)
{
    // The cells of each row below follow this order, and the row loop counts by this list, so a
    // new column needs an entry in both.
    const std::vector<std::string> heads = {"sequences", "mean IoU", "AUC",      "S@0.5",
                                            "P@20",      "accuracy", "failures", "robustness",
                                            "fail/100",  "reliab.",  "EAO",      "EAO range"};
    // 7 is the length of the head "tracker"; longer labels widen the column.
    size_t nameWidth = 7;
    for (const TrackerRun& t : trackers) nameWidth = std::max(nameWidth, t.label.size());
    std::string out = pad("tracker", nameWidth, false);
    for (const std::string& h : heads) out += "  " + pad(h, widthOf(h), true);
    // The size is taken before anything is appended, when the text holds just the head line, so
    // the rule comes out exactly as wide as that line.
    out += "\n" + std::string(out.size(), '-') + "\n";
    for (const TrackerRun& t : trackers) {
        const RunSummary s = summarise(t.report);
        // The first cell shows the larger of the two experiments' sequence counts against the
        // total: 58 without reset and 60 with reset out of 60 print as 60/60. Failures are an
        // integer and cannot be NaN, so the reset count decides between a true 0 and "-".
        const std::vector<std::string> cells = {
            std::to_string(std::max(s.noResetSequences, s.resetSequences)) + "/" +
                std::to_string(t.report.sequences.size()),
            cell(s.meanOverlap, 3), cell(s.onePass.auc, 3), cell(s.onePass.success50, 3),
            cell(s.onePass.precision20, 3), cell(s.accuracy, 3),
            s.resetSequences ? std::to_string(s.failures) : "-", cell(s.robustness, 3),
            cell(s.failureRate100, 2), cell(s.reliability, 3), cell(s.eao, 3), range(s)};
        std::string row = pad(t.label, nameWidth, false);
        for (size_t i = 0; i < heads.size(); ++i) row += "  " + pad(cells[i], widthOf(heads[i]), true);
        out += row + "\n";
    }
    out += "Over each tracker's completed sequences: mean IoU and AUC, S@0.5, P@20 (mean curves) of "
           "the no-reset experiment; accuracy and robustness (failures per sequence) weighted by "
           "length, failures per 100 frames, reliability exp(-30 failures/frames) and EAO of the "
           "reset experiment.\n";
    return out;
}

std::string comparisonJson(const std::vector<TrackerRun>& trackers)
{
    JsonWriter j;
    j.beginObject();
    j.key("tool").value("trax-run");
    j.key("trackers").beginArray();
    for (const TrackerRun& t : trackers) {
        j.beginObject();
        j.key("label").value(t.label);
        // The key is left open on purpose: writeRunJson supplies its value in the same writer, so
        // the run is nested rather than pasted in as text.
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
    // The order of these names must match the concatenation in the loop, field by field, since
    // nothing else ties them together.
    std::string out =
        "tracker,sequences,noreset_sequences,reset_sequences,mean_overlap,success_rate,auc,"
        "success_50,precision_20px,accuracy,failures,robustness,failure_rate_100,reliability,eao,"
        "eao_low,eao_high\n";
    for (const TrackerRun& t : trackers) {
        const RunSummary s = summarise(t.report);
        std::string label = t.label;
        // Quotes are added just for labels that need them, with inner quotes doubled: the label
        // a,"b" is written as "a,""b""".
        if (label.find_first_of(",\"\n") != std::string::npos) {
            std::string quoted = "\"";
            for (char c : label) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            label = quoted + "\"";
        }
        // Failures and interval ends are integers without a "missing" value, so they are left
        // empty when no reset sequence was completed; a 0 then always means that there were no
        // failures.
        const bool reset = s.resetSequences > 0;
        out += label + "," + std::to_string(t.report.sequences.size()) + "," +
               std::to_string(s.noResetSequences) + "," + std::to_string(s.resetSequences) + "," +
               csvCell(s.meanOverlap) + "," + csvCell(s.successRate) + "," + csvCell(s.onePass.auc) +
               "," + csvCell(s.onePass.success50) + "," + csvCell(s.onePass.precision20) + "," +
               csvCell(s.accuracy) + "," + (reset ? std::to_string(s.failures) : "") + "," +
               csvCell(s.robustness) + "," + csvCell(s.failureRate100) + "," +
               csvCell(s.reliability) + "," + csvCell(s.eao) + "," +
               (reset ? std::to_string(s.eaoRange.low) : "") + "," +
               (reset ? std::to_string(s.eaoRange.high) : "") + "\n";
    }
    return out;
}
