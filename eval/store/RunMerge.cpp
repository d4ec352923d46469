/*
 * Groups stored runs by tracker command and folds each group into one report, led by the group's
 * first run. Every run of a group is compared with that first one; a run that does not fit adds no
 * sequences, only a line in the report's problems. Gaps in a split run are reported the same way,
 * so a merge gives a report even when it is incomplete. Labels are settled last, because whether
 * one is ambiguous depends on all the other trackers.
 */
#include "eval/store/RunMerge.h"

#include <algorithm>
#include <set>

#include "eval/store/RunChecks.h"

namespace {

// What keeps run from joining the merge whose first run is first: empty
// when nothing does.
std::string mismatch(const StoredRun& first, const StoredRun& run, const std::set<int>& shares)
{
    // Differing settings are gathered into one list before returning, so a run that is off in
    // several of them is told so in a single message.
    std::string differs = settingsDifferences(first.report, run.report);
    if (first.report.eaoLow != run.report.eaoLow || first.report.eaoHigh != run.report.eaoHigh)
        differs += (differs.empty() ? "" : ", ") + std::string("the EAO interval (--eao-range)");
    if (!differs.empty()) return "it differs from " + first.folder + " in " + differs;
    const RunReport& a = first.report;
    const RunReport& b = run.report;
    // Two whole runs may join whatever their run ids; sequences they have in common are sorted out
    // later, by name, in add().
    if (a.shardCount == 1 && b.shardCount == 1) return "";
    if (a.shardCount != b.shardCount)
        return "it is " + (b.shardCount == 1 ? std::string("a whole run") : "a share of " + std::to_string(b.shardCount)) +
               ", " + first.folder + " " + (a.shardCount == 1 ? "a whole run" : "a share of " + std::to_string(a.shardCount));
    if (a.runId != b.runId) return "it is a share of run " + b.runId + ", " + first.folder + " of run " + a.runId;
    if (a.split != b.split) return "its share was split from other sequences than " + first.folder + "'s";
    // shares holds the indices accepted so far, so a second copy of share 1 is turned away whole,
    // before any of its sequences are looked at.
    if (shares.count(b.shardIndex)) return "share " + std::to_string(b.shardIndex) + " is there already";
    return "";
}

// Adds run's sequences to merged, leaving out (as a problem) any whose name
// it already holds.
void add(RunReport& merged, const StoredRun& run)
{
    for (const SequenceReport& s : run.report.sequences) {
        // The first sequence of a name wins, so the order of the folders decides whose result is
        // kept.
        const bool seen = std::any_of(merged.sequences.begin(), merged.sequences.end(),
                                      [&](const SequenceReport& m) { return m.name == s.name; });
        if (seen) merged.problems.push_back(run.folder + ": sequence \"" + s.name +
                                            "\" was already read from an earlier folder; left out");
        else merged.sequences.push_back(s);
    }
}

RunReport merge(const std::vector<const StoredRun*>& runs)
{
    const StoredRun& first = *runs[0];
    RunReport merged = first.report;
    // The copy keeps the first run's settings, id and problems. Its sequences must go, because the
    // loop visits the first run too and add() would find each of its names already there.
    merged.sequences.clear();
    std::set<int> shares;
    for (const StoredRun* run : runs) {
        const std::string problem = mismatch(first, *run, shares);
        if (!problem.empty()) {
            merged.problems.push_back(run->folder + ": left out: " + problem);
            continue;
        }
        shares.insert(run->report.shardIndex);
        add(merged, *run);
    }
    // Shares count from 0: with count 4 and shares 0 and 2 accepted, missing becomes "1, 3" and
    // the report covers 2 of them.
    const int count = first.report.shardCount;
    if (count > 1) {
        std::string missing;
        for (int k = 0; k < count; ++k)
            if (!shares.count(k)) missing += (missing.empty() ? "" : ", ") + std::to_string(k);
        if (!missing.empty())
            merged.problems.push_back("run " + first.report.runId + " is split into " + std::to_string(count) +
                                      " shares; missing: share " + missing + " (the report covers " +
                                      std::to_string(shares.size()) + " of them)");
        // Shares are added in folder order; position puts their sequences back in the whole run's.
        // If one share holds positions 0 and 2 and the next 1 and 3, the result runs 0, 1, 2, 3.
        std::stable_sort(merged.sequences.begin(), merged.sequences.end(),
                         [](const SequenceReport& a, const SequenceReport& b) { return a.position < b.position; });
    }
    return merged;
}

}  // namespace

std::vector<TrackerRun> mergeRuns(const std::vector<StoredRun>& runs)
{
    // The pointers lead into runs, which stays unchanged here. A group is created with its first
    // run in it, so element 0 exists both here and in merge().
    std::vector<std::vector<const StoredRun*>> groups;
    for (const StoredRun& run : runs) {
        auto same = std::find_if(groups.begin(), groups.end(), [&](const std::vector<const StoredRun*>& g) {
            return g[0]->report.command == run.report.command;
        });
        if (same == groups.end()) groups.push_back({&run});
        else same->push_back(&run);
    }
    std::vector<TrackerRun> trackers;
    for (const auto& group : groups) trackers.push_back({trackerLabel(group[0]->report), merge(group)});
    for (TrackerRun& t : trackers) {
        // The count includes t itself, hence more than 1. It compares fresh trackerLabel() texts,
        // not the label fields: once the first of two clashing trackers had its label replaced,
        // the second would no longer seem to clash.
        const auto shared = std::count_if(trackers.begin(), trackers.end(),
                                          [&](const TrackerRun& o) { return trackerLabel(o.report) == trackerLabel(t.report); });
        if (shared > 1) t.label = joinCommand(t.report.command);
    }
    return trackers;
}
