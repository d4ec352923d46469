/*
 * Tests whether stored reports hold values that fit together, and whether two runs had the same
 * settings. checkRunRecord goes through the run's own fields and then hands each sequence to
 * checkSequenceRecord; both stop at the first problem and return it as text. settingsDifferences
 * instead gathers its findings into one list. The reports are only read, and an empty text means
 * that nothing was found.
 */
#include "eval/store/RunChecks.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// For example, burn_in with -1 gives "field burn_in is -1, not a frame count".
std::string bad(const std::string& field, const std::string& value, const std::string& wanted)
{
    return "field " + field + " is " + value + ", " + wanted;
}

// Gives NaN one spelling, as what std::to_string prints for it depends on the platform.
std::string text(double v) { return std::isnan(v) ? "nan" : std::to_string(v); }

}  // namespace

std::string checkSequenceRecord(const SequenceReport& s)
{
    if (s.name.empty()) return "field name is empty";
    if (s.frames < 0) return bad("frames", std::to_string(s.frames), "not a length");
    if (s.presentFrames < 0 || s.presentFrames > s.frames)
        return bad("present", std::to_string(s.presentFrames), "not from 0 to the frames");
    std::set<ExperimentKind> kinds;
    for (const ExperimentReport& e : s.experiments) {
        if (!kinds.insert(e.kind).second)
            return std::string("field experiment holds ") + experimentName(e.kind) + " twice";
        // Written as a negated >= because comparisons with NaN are false, so NaN is refused too;
        // the other checks on doubles use the same form.
        if (!(e.realtimeFps >= 0) || !std::isfinite(e.realtimeFps))
            return bad("realtime_fps", text(e.realtimeFps), "not a frame rate");
        for (const AnchorRunScore& run : e.anchorRuns) {
            const AnchorRunTrace& t = run.trace;
            if (run.anchor.frame < 0 || run.anchor.frame >= s.frames)
                return bad("anchor", std::to_string(run.anchor.frame), "not a frame of the sequence");
            // A run goes from its anchor to one end of the sequence, anchor included. With 100
            // frames and the anchor at 30, a forward run has 100 - 30 = 70 frames and a backward
            // one 30 + 1 = 31.
            const int most = run.anchor.forward ? s.frames - run.anchor.frame : run.anchor.frame + 1;
            if (t.length != most) return bad("length", std::to_string(t.length), "not the length of the anchor's run");
            // There must be one overlap for each frame of progress: a progress of 40 in a run of
            // 70 needs exactly 40 overlaps.
            if (t.progress < 0 || t.progress > t.length || int(t.overlaps.size()) != t.progress)
                return bad("progress", std::to_string(t.progress), "not a failure point of the run with its overlaps");
            // At least one frame must have been sent, so a run of 70 frames may have 69 unsent at
            // most.
            if (run.unsent < 0 || run.unsent >= std::max(t.length, 1))
                return bad("unsent", std::to_string(run.unsent), "not a count of the run's frames");
            for (double o : t.overlaps)
                if (!(o >= 0 && o <= 1)) return bad("overlaps", text(o), "not an overlap from 0 to 1");
        }
    }
    return "";
}

std::string checkRunRecord(const RunReport& r)
{
    const ExperimentSettings& s = r.settings;
    if (r.command.empty()) return "field command is empty";
    if (r.image != "auto" && r.image != "path" && r.image != "memory" && r.image != "buffer")
        return bad("image", "\"" + r.image + "\"", "not auto, path, memory or buffer");
    if (!(r.timeout >= 0) || !std::isfinite(r.timeout))
        return bad("timeout", text(r.timeout), "not seconds from 0 on");
    if (r.experiments.empty()) return "field experiment is missing";
    // The set drops duplicates, so a smaller size than the list's means that a kind was repeated.
    if (std::set<ExperimentKind>(r.experiments.begin(), r.experiments.end()).size() != r.experiments.size())
        return "field experiment names one experiment twice";
    if (s.skipAfterFailure < 0)
        return bad("skip_after_failure", std::to_string(s.skipAfterFailure), "not a frame count");
    if (s.burnIn < 0) return bad("burn_in", std::to_string(s.burnIn), "not a frame count");
    if (!(s.successThreshold >= 0 && s.successThreshold <= 1))
        return bad("success_threshold", text(s.successThreshold), "not an overlap from 0 to 1");
    // The range counts as derived only when both ends are -1; a pair such as -1 and 50 fails the
    // next test.
    const bool derived = r.eaoLow == -1 && r.eaoHigh == -1;
    if (!derived && !(r.eaoLow >= 0 && r.eaoLow <= r.eaoHigh))
        return "fields eao_low and eao_high are " + std::to_string(r.eaoLow) + " and " + std::to_string(r.eaoHigh) +
               ", not 0 <= LO <= HI (or both -1: derived from the lengths)";
    int low = 0, high = 0;
    // The name may be empty. Otherwise editionInterval must know it and fill low and high, which
    // are compared only after that call succeeds.
    if (!r.eaoName.empty() && (!editionInterval(r.eaoName, low, high) || low != r.eaoLow || high != r.eaoHigh))
        return bad("eao_range_name", "\"" + r.eaoName + "\"", "not the edition of eao_low and eao_high");
    // The index counts from 0, so 3 shards have 0, 1 and 2, and a count of 1 allows only index 0.
    if (r.shardCount < 1 || r.shardIndex < 0 || r.shardIndex >= r.shardCount)
        return "fields shard_index and shard_count are " + std::to_string(r.shardIndex) + " and " +
               std::to_string(r.shardCount) + ", not K and N with 0 <= K < N";
    if (r.runId.empty()) return "field run_id is missing";
    if (s.anchorSpacing < 1) return bad("anchor_spacing", std::to_string(s.anchorSpacing), "not a frame count >= 1");
    if (!(s.realtimeFps >= 0) || !std::isfinite(s.realtimeFps))
        return bad("realtime_fps", text(s.realtimeFps), "not a frame rate (0: the sequence's own)");
    if (s.realtimeGrace < 0) return bad("realtime_grace", std::to_string(s.realtimeGrace), "not a count");
    std::set<std::string> names;
    for (const SequenceReport& seq : r.sequences) {
        const std::string problem = checkSequenceRecord(seq);
        if (!problem.empty()) return "sequence \"" + seq.name + "\": " + problem;
        if (!names.insert(seq.name).second) return "sequence \"" + seq.name + "\" is there twice";
    }
    return "";
}

// The timeout, the shard and the EAO range are not compared, so runs that differ only in those
// yield an empty text.
std::string settingsDifferences(const RunReport& a, const RunReport& b)
{
    std::string differs;
    auto compare = [&](bool same, const char* what) {
        if (!same) differs += (differs.empty() ? "" : ", ") + std::string(what);
    };
    compare(a.command == b.command, "the tracker command");
    // The order counts as well: the same experiments listed differently are reported.
    compare(a.experiments == b.experiments, "the experiments (-e)");
    compare(a.image == b.image, "the image kind (--image)");
    compare(a.restart == b.restart, "the re-initialisation (--reinit)");
    compare(a.settings.rasterOverlap == b.settings.rasterOverlap, "the overlap (--overlap)");
    // Three settings share one entry, so the message does not tell which of them differs.
    compare(a.settings.skipAfterFailure == b.settings.skipAfterFailure && a.settings.burnIn == b.settings.burnIn &&
                a.settings.successThreshold == b.settings.successThreshold,
            "the reset experiment's settings");
    // Looking at a alone is enough: if only b had this experiment, the comparison of the
    // experiments above would already have reported it.
    const bool multistart =
        std::find(a.experiments.begin(), a.experiments.end(), ExperimentKind::Multistart) != a.experiments.end();
    compare(!multistart || a.settings.anchorSpacing == b.settings.anchorSpacing, "the anchor spacing (--anchor-spacing)");
    // The frame rate and the grace count only when the camera was simulated; with realtime off in
    // both runs, different values there are ignored.
    compare(a.settings.realtime == b.settings.realtime &&
                (!a.settings.realtime || (a.settings.realtimeFps == b.settings.realtimeFps &&
                                          a.settings.realtimeGrace == b.settings.realtimeGrace)),
            "the simulated camera (--realtime, --realtime-grace)");
    return differs;
}
