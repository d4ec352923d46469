/*
 * Reduces one tracker's per-sequence figures to a summary and prints figures, summaries and rate
 * ratios as Markdown tables. NaN marks a missing double and -1 a missing failure count;
 * summarise() leaves these out figure by figure, so one sequence can count towards the frame rate
 * and not towards the overlap. What is still NaN at the end reaches the cells through
 * formatNumber, formatRate and formatRatio, which print "n/a". Row cells are positional and must
 * follow the order of the headers.
 */
#include "CompareTables.h"

#include <algorithm>
#include <cmath>

#include "MarkdownTable.h"

namespace {

// A NaN time fails the comparison with 0, so unset seconds give NaN just as zero frames do, and no
// division by zero can happen.
double rate(int frames, double seconds)
{
    return frames > 0 && seconds > 0 ? frames / seconds : TrackerFigures::kNaN;
}

std::string nameCell(const std::string& tracker, bool ours)
{
    return ours ? tracker + " *" : tracker;
}

}  // namespace

double TrackerFigures::trackingFps() const { return rate(trackingFrames, trackingSeconds); }

double TrackerFigures::endToEndFps() const { return rate(endToEndFrames, endToEndSeconds); }

TrackerSummary summarise(const std::vector<TrackerFigures>& perSequence)
{
    TrackerSummary s;
    // With no sequences the name stays empty and every mean and rate stays NaN.
    if (perSequence.empty()) return s;
    // The name and the ours flag come from the first entry alone, so all entries must belong to
    // the same tracker.
    s.tracker = perSequence.front().tracker;
    s.ours = perSequence.front().ours;
    double overlapSum = 0, successSum = 0, accuracySum = 0;
    int accuracyCount = 0, trackingFrames = 0, endToEndFrames = 0;
    double trackingSeconds = 0, endToEndSeconds = 0;
    for (const TrackerFigures& f : perSequence) {
        // The overlap decides whether the sequence counts for both means; successRate is added
        // unchecked, so it must be finite whenever meanOverlap is, or the mean success turns NaN.
        if (std::isfinite(f.meanOverlap)) {
            ++s.sequences;
            overlapSum += f.meanOverlap;
            successSum += f.successRate;
        }
        if (f.failures >= 0) {  // a run whose every start failed within the burn-in scores 0
            s.failures += f.failures;
            accuracySum += std::isfinite(f.accuracy) ? f.accuracy : 0.0;
            ++accuracyCount;
        }
        // Frames and seconds are summed together and divided once at the end, so long sequences
        // weigh more. 100 frames in 1 s and 100 frames in 4 s give 200 / 5 = 40 fps, not the 62.5
        // that averaging 100 and 25 would give.
        if (f.trackingFrames > 0 && std::isfinite(f.trackingSeconds)) {
            trackingFrames += f.trackingFrames;
            trackingSeconds += f.trackingSeconds;
        }
        if (f.endToEndFrames > 0 && std::isfinite(f.endToEndSeconds)) {
            endToEndFrames += f.endToEndFrames;
            endToEndSeconds += f.endToEndSeconds;
        }
        // The running maximum starts as NaN, and std::max(NaN, x) returns NaN because the
        // comparison is false; the first finite value therefore has to be assigned rather than
        // compared.
        if (std::isfinite(f.peakMb)) s.peakMb = std::isfinite(s.peakMb) ? std::max(s.peakMb, f.peakMb) : f.peakMb;
        if (std::isfinite(f.idleMb)) s.idleMb = std::isfinite(s.idleMb) ? std::max(s.idleMb, f.idleMb) : f.idleMb;
        s.lostReports += f.lostReports;
    }
    if (s.sequences > 0) {
        s.meanOverlap = overlapSum / s.sequences;
        s.successRate = successSum / s.sequences;
    }
    if (accuracyCount > 0) s.accuracy = accuracySum / accuracyCount;
    s.trackingFps = rate(trackingFrames, trackingSeconds);
    s.endToEndFps = rate(endToEndFrames, endToEndSeconds);
    return s;
}

std::string formatSequenceTable(const std::vector<TrackerFigures>& rows)
{
    MarkdownTable table({"tracker", ">mean IoU", ">success", ">accuracy", ">failures",
                         ">tracking fps", ">e2e fps", ">peak MB"});
    for (const TrackerFigures& f : rows)
        table.addRow({nameCell(f.tracker, f.ours), formatNumber(f.meanOverlap, 3),
                      formatNumber(f.successRate, 3), formatNumber(f.accuracy, 3),
                      f.failures >= 0 ? std::to_string(f.failures) : "n/a", formatRate(f.trackingFps()),
                      formatRate(f.endToEndFps()), formatNumber(f.peakMb, 1)});
    return table.render();
}

std::string formatSummaryTable(const std::vector<TrackerSummary>& rows, int totalSequences)
{
    MarkdownTable table({"tracker", ">sequences", ">mean IoU", ">success", ">AUC (frames pooled)",
                         ">accuracy (mean over sequences)", ">failures", ">tracking fps", ">e2e fps",
                         ">peak MB", ">idle MB", ">lost"});
    for (const TrackerSummary& s : rows)
        table.addRow({nameCell(s.tracker, s.ours),
                      std::to_string(s.sequences) + "/" + std::to_string(totalSequences),
                      formatNumber(s.meanOverlap, 3), formatNumber(s.successRate, 3),
                      formatNumber(s.successArea, 3), formatNumber(s.accuracy, 3),
                      std::to_string(s.failures), formatRate(s.trackingFps), formatRate(s.endToEndFps),
                      formatNumber(s.peakMb, 1), formatNumber(s.idleMb, 1), std::to_string(s.lostReports)});
    return table.render();
}

// Headers and theirs are filled in the same pass, which keeps each ratio under its own tracker's
// name. A NaN rate on either side makes the ratio NaN and the cell "n/a". With 60 fps for ours and
// 24 fps for theirs the cell reads "2.50x".
std::string formatRatioTable(const std::vector<TrackerSummary>& rows, double TrackerSummary::*rateOf,
                             const std::string& rateName)
{
    std::vector<std::string> headers{"ours"};
    std::vector<const TrackerSummary*> theirs;
    for (const TrackerSummary& s : rows)
        if (!s.ours) {
            headers.push_back(">" + rateName + " / " + s.tracker);
            theirs.push_back(&s);
        }
    MarkdownTable table(headers);
    for (const TrackerSummary& s : rows) {
        if (!s.ours) continue;
        std::vector<std::string> cells{s.tracker};
        for (const TrackerSummary* other : theirs) cells.push_back(formatRatio(s.*rateOf / other->*rateOf));
        table.addRow(cells);
    }
    return table.render();
}
