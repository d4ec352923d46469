#pragma once
// The sequences one trax-run takes: every sequence folder named on the command
// line (or found directly inside a folder named there) with its length, cut to
// this run's share when the run is one of several (--shard).

#include <string>
#include <vector>

#include "Shards.h"
#include "eval/report/Report.h"
#include "eval/sequences/DatasetLayout.h"

struct PlannedSequence {
    std::string folder;    // as found from the command line: its folder, or its ground-truth file
    DatasetLayout layout = DatasetLayout::Auto;  // the layout it was found in
    std::string path;      // the same, absolute, as reports name it
    std::string name;
    int frames = 0;        // ground-truth lines; 0 when unreadable (its run then says why)
    int presentFrames = 0;
    int position = 0;      // index among all the sequences named, before the split
};

// given: the folders of the command line, in order, read in layout (Auto:
// detected for each). split: the digest of
// every sequence's name and length before the split, the same in every share
// of the same sequences. Empty text on success, otherwise the usage problem
// (a folder that is missing or holds no sequence, two sequences of one name).
std::string planSequences(const std::vector<std::string>& given, DatasetLayout layout, const ShardSpec& shard,
                          std::vector<PlannedSequence>& planned, std::string& split);

// The report that stands for a planned sequence until its run has finished:
// a later report names it as not finished.
SequenceReport unfinishedReport(const PlannedSequence& sequence);
