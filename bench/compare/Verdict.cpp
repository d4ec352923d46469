/*
 * Turns the trackers' figures into a Markdown table followed by a line naming the leader of each
 * score. bestAndWorst() passes over values that are not finite, and leader() builds on that by
 * masking the rows it must not consider with NaN. The speed columns depend on which reference
 * trackers occur in the rows, so headers and cells are built from the same list of reference
 * rates.
 */
#include "Verdict.h"

#include <cmath>

#include "MarkdownTable.h"

namespace {

std::string sequenceCell(const std::string& name, double iou)
{
    return name.empty() ? "n/a" : name + " (" + formatNumber(iou, 3) + ")";
}

// "name (value)" of the row with the highest finite value among those
// selected; empty when there is none.
template <class Value, class Format>
std::string leader(const std::vector<VerdictRow>& rows, bool oursOnly, Value value, Format format)
{
    std::vector<double> values;
    // Masking instead of skipping keeps values[i] in step with rows[i], so the index found below
    // names the right tracker.
    for (const VerdictRow& r : rows) values.push_back(oursOnly && !r.ours ? VerdictRow::kNaN : value(r));
    int best = -1, worst = -1;
    bestAndWorst(values, best, worst);
    if (best < 0) return "";
    return rows[size_t(best)].tracker + " (" + format(values[size_t(best)]) + ")";
}

std::string leaders(const std::vector<VerdictRow>& rows, bool oursOnly)
{
    const auto score = [](double v) { return formatNumber(v, 3); };
    const auto fps = [](double v) { return formatRate(v) + " fps"; };
    const struct { const char* what; std::string who; } items[] = {
        {"AUC", leader(rows, oursOnly, [](const VerdictRow& r) { return r.auc; }, score)},
        {"EAO", leader(rows, oursOnly, [](const VerdictRow& r) { return r.eao; }, score)},
        {"multistart EAO", leader(rows, oursOnly, [](const VerdictRow& r) { return r.multistartEao; }, score)},
        {"end to end", leader(rows, oursOnly, [](const VerdictRow& r) { return r.endToEndFps; }, fps)},
    };
    std::string out;
    for (const auto& item : items) {
        // A score that no selected row has is dropped from the line.
        if (item.who.empty()) continue;
        out += (out.empty() ? "" : ", ") + std::string(item.what) + " " + item.who;
    }
    return out;
}

}  // namespace

const std::vector<std::string>& verdictReferences()
{
    // Static, so the returned reference stays valid after the call.
    static const std::vector<std::string> names{"CSRT", "MedianFlow"};
    return names;
}

void bestAndWorst(const std::vector<double>& values, int& best, int& worst)
{
    // -1 also means "none yet" in the loop, and the strict comparisons keep the first of equal
    // values: {NaN, 0.4, 0.6, 0.4} gives best 2 and worst 1.
    best = worst = -1;
    for (int i = 0; i < int(values.size()); ++i) {
        const double v = values[size_t(i)];
        if (!std::isfinite(v)) continue;
        if (best < 0 || v > values[size_t(best)]) best = i;
        if (worst < 0 || v < values[size_t(worst)]) worst = i;
    }
}

std::string formatVerdict(const std::vector<VerdictRow>& rows)
{
    std::vector<std::string> headers{"tracker"};
    std::vector<double> references;
    // A header and its rate are added together, and a reference missing from rows adds neither.
    // This keeps the cell count of the rows below equal to the header count, as addRow requires.
    for (const std::string& name : verdictReferences())
        for (const VerdictRow& r : rows)
            if (r.tracker == name) {
                headers.push_back(">e2e fps / " + name);
                references.push_back(r.endToEndFps);
            }
    for (const char* h : {">AUC (mean curve)", ">EAO", ">multistart EAO", "best sequence (mean IoU)",
                          "worst sequence (mean IoU)"})
        headers.push_back(h);
    MarkdownTable table(headers);
    for (const VerdictRow& r : rows) {
        std::vector<std::string> cells{r.ours ? r.tracker + " *" : r.tracker};
        // 60 fps against a reference of 30 gives "2.00x", and a reference's own row "1.00x". A
        // missing or zero reference rate makes the quotient NaN or infinite, which prints as
        // "n/a".
        for (double reference : references) cells.push_back(formatRatio(r.endToEndFps / reference));
        cells.push_back(formatNumber(r.auc, 3));
        cells.push_back(formatNumber(r.eao, 3));
        cells.push_back(formatNumber(r.multistartEao, 3));
        cells.push_back(sequenceCell(r.best, r.bestIoU));
        cells.push_back(sequenceCell(r.worst, r.worstIoU));
        table.addRow(cells);
    }
    std::string out = table.render();
    const std::string all = leaders(rows, false), ours = leaders(rows, true);
    if (!all.empty()) out += "\nHighest: " + all + ".";
    // Left out when our trackers lead every score listed, since it would repeat the same text.
    if (!ours.empty() && ours != all) out += " Among ours: " + ours + ".";
    if (!all.empty()) out += "\n";
    return out;
}
