/*
 * Turns lists of sequences and trackers into the ordered job list of one comparison run. planJobs
 * crosses every sequence with every tracker, gives each job its own folder, worker and cost
 * estimate, then sorts the list in place. Later steps look a job up with find, whose index is also
 * its position in any list kept parallel to the jobs, so such lists hold only for the plan as
 * sorted.
 */
#include "BenchPlan.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Rough per-pixel cost of each tracker relative to the fast ones, measured
// once; only the order in which jobs start depends on it.
double trackerWeight(const BenchTracker& tracker)
{
    if (tracker.name == "TLD") return 6;
    if (tracker.name == "MIL" || tracker.name == "CSRT") return 3;
    return tracker.ours ? 2 : 1;
}

}  // namespace

const char* roleName(PlannedJob::Role role)
{
    switch (role) {
    case PlannedJob::NoReset: return "noreset";
    case PlannedJob::Reset: return "reset";
    case PlannedJob::Multistart: return "multistart";
    default: return "timing";
    }
}

// The quarter is rounded up: 402 frames give 405 / 4 = 101, with multiples 0, 101, 202 and 303
// inside the sequence, where 100 would admit a fifth at 400. Up to 200 frames the floor of 50
// decides.
int benchAnchorSpacing(int frames) { return std::max(50, (frames + 3) / 4); }

std::vector<std::string> ourTrackerNames() { return {"nalvex-hybrid", "nalvex", "fenwix"}; }

std::string inProcessWorkerName(const std::string& tracker) { return "compare_inproc_" + tracker; }

int BenchPlan::find(int sequence, int tracker, PlannedJob::Role role) const
{
    for (size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].sequence == sequence && jobs[i].tracker == tracker && jobs[i].role == role)
            return int(i);
    return -1;
}

std::string jobFolder(const std::string& results, const std::string& sequence, const std::string& tracker,
                      PlannedJob::Role role)
{
    return (fs::path(results) / sequence / tracker / roleName(role)).string();
}

void planJobs(BenchPlan& plan, const std::string& results, const std::string& self,
              const std::string& probe, int maxFrames, StartImage start)
{
    // Both lists are indexed by sequence below, so the caller must have filled them to the same
    // length as the sequences.
    CV_Assert(plan.frameSizes.size() == plan.sequences.size() &&
              plan.frameCounts.size() == plan.sequences.size());
    plan.jobs.clear();
    plan.maxFrames = maxFrames;
    for (int s = 0; s < int(plan.sequences.size()); ++s) {
        const BenchSequence& sequence = plan.sequences[size_t(s)];
        const double pixels = double(plan.frameSizes[size_t(s)].area()) * plan.frameCounts[size_t(s)];
        for (int t = 0; t < int(plan.trackers.size()); ++t) {
            const BenchTracker& tracker = plan.trackers[size_t(t)];
            auto add = [&](PlannedJob::Role role, JobRunner runner, const std::string& worker) {
                PlannedJob job;
                job.order.runner = runner;
                job.order.tracker = tracker.name;
                // Timing falls through to the no-reset experiment, which lets its overlaps be
                // compared frame by frame with those of the TraX run.
                job.order.experiment = role == PlannedJob::Reset        ? ExperimentKind::Reset
                                       : role == PlannedJob::Multistart ? ExperimentKind::Multistart
                                                                        : ExperimentKind::NoReset;
                job.order.sequence = sequence.folder;
                job.order.maxFrames = maxFrames;
                job.order.folder = jobFolder(results, sequence.name, tracker.name, role);
                if (runner == JobRunner::Trax) {
                    job.order.program = tracker.program;
                    job.order.probe = probe;
                } else {
                    job.order.start = tracker.ours ? StartImage::Next : start;
                }
                job.worker = worker;
                job.sequence = s;
                job.tracker = t;
                job.role = role;
                // For example, 100 frames of 320x240 are 7,680,000 pixels; a MIL multistart job
                // then costs 3 * 3 times that, 69,120,000.
                job.cost = pixels * trackerWeight(tracker) * (role == PlannedJob::Multistart ? 3 : 1);
                plan.jobs.push_back(job);
            };
            if (tracker.ours) {
                add(PlannedJob::NoReset, JobRunner::Trax, self);
                add(PlannedJob::Reset, JobRunner::Trax, self);
                add(PlannedJob::Multistart, JobRunner::Trax, self);
                // Without a worker no timing job is planned, and find returns -1 for it.
                if (!tracker.worker.empty()) add(PlannedJob::Timing, JobRunner::InProcess, tracker.worker);
            } else {
                add(PlannedJob::NoReset, JobRunner::InProcess, tracker.worker);
                add(PlannedJob::Reset, JobRunner::InProcess, tracker.worker);
                add(PlannedJob::Multistart, JobRunner::InProcess, tracker.worker);
            }
        }
    }
    std::vector<double> pixels;
    for (size_t s = 0; s < plan.sequences.size(); ++s)
        pixels.push_back(double(plan.frameSizes[s].area()) * plan.frameCounts[s]);
    std::stable_sort(plan.jobs.begin(), plan.jobs.end(), [&](const PlannedJob& a, const PlannedJob& b) {
        if (a.sequence != b.sequence) {
            const double pa = pixels[size_t(a.sequence)], pb = pixels[size_t(b.sequence)];
            // Equal pixel counts fall back to the sequence index, so that the jobs of two equally
            // large sequences do not interleave.
            return pa != pb ? pa > pb : a.sequence < b.sequence;
        }
        // Within a sequence the costliest job starts first; equal costs keep the order in which
        // they were added.
        return a.cost > b.cost;
    });
}
