#pragma once
// GOT-10k's own measures: the overlaps of every frame but the initialisation
// and those the benchmark labels absent, pooled over all sequences into one
// list; AO is their mean, SR the share above 0.5.

#include <vector>

#include "eval/experiments/Experiment.h"

struct OverlapPool {
    double sum = 0;   // of the frames' overlaps
    int frames = 0;   // frames in the pool
    int above = 0;    // frames with overlap > 0.5

    double averageOverlap() const;  // NaN for an empty pool
    double successRate() const;     // NaN for an empty pool
    void add(const OverlapPool& other);
};

// One no-reset experiment's pool: its tracked frames with the object present,
// an answer without overlap counting 0.
OverlapPool overlapPoolOf(const std::vector<FrameRecord>& frames, const std::vector<Annotation>& truth);
