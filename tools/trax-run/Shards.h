#pragma once
// Splitting a run's sequences into N shares that separate machines run side by
// side (a cluster's array of tasks), balanced by frame count. The split depends
// only on the sequences' names and lengths: the same inputs give the same split
// in any order and on any machine, and every sequence lands in exactly one share.

#include <string>
#include <vector>

struct ShardSpec {
    int index = 0;  // 0-based, as $SLURM_ARRAY_TASK_ID with --array=0-(N-1)
    int count = 1;  // 1: the whole run
};

// "K/N" with N >= 1 and 0 <= K < N. Empty text on success.
std::string parseShard(const std::string& text, ShardSpec& shard);

struct ShardItem {
    std::string name;  // unique among the items
    long long frames = 0;
};

// The share (0 .. count-1) of each item: the longest first, each onto the share
// with the fewest frames so far (the lower index on a tie); items of equal
// length go in name order. count >= 1.
std::vector<int> assignShards(const std::vector<ShardItem>& items, int count);
