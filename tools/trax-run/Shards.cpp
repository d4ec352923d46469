/*
 * Turns a "K/N" text into a checked share of a run and deals the run's items out to the N shares.
 * The deal is greedy: items are sorted longest first, and a heap of loads yields the lightest
 * share for each one. Every tie is broken by name or index, so separate machines reach the same
 * split without talking to each other.
 */
#include "Shards.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <numeric>
#include <queue>
#include <utility>

#include <opencv2/core.hpp>

namespace {

// The largest N accepted; far above any cluster's array size limit.
const int kMaxShards = 1000000;

// The whole text must be the number: "3x", " 3" and "" fail, and so does a value too large for
// int. A minus sign does parse, so callers check the range themselves.
bool parseInt(const std::string& text, int& value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

std::string parseShard(const std::string& text, ShardSpec& shard)
{
    const size_t slash = text.find('/');
    int k = 0, n = 0;
    if (slash == std::string::npos || !parseInt(text.substr(0, slash), k) ||
        !parseInt(text.substr(slash + 1), n) || n < 1 || n > kMaxShards || k < 0 || k >= n)
        return "--shard wants K/N with N from 1 to " + std::to_string(kMaxShards) +
               " and K from 0 to N-1, not \"" + text + "\"";
    shard.index = k;
    shard.count = n;
    return "";
}

std::vector<int> assignShards(const std::vector<ShardItem>& items, int count)
{
    CV_Assert(count >= 1);
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (items[a].frames != items[b].frames) return items[a].frames > items[b].frames;
        return items[a].name < items[b].name;
    });
    // (frames so far, share): the top is the lightest share, the lowest index first.
    using Load = std::pair<long long, int>;
    std::priority_queue<Load, std::vector<Load>, std::greater<Load>> lightest;
    // Capping the shares changes nothing in the result, since ties go to the lowest index and n
    // items reach at most the first n shares.
    const int used = int(std::min(size_t(count), items.size()));  // the other shares stay empty
    for (int k = 0; k < used; ++k) lightest.push({0, k});
    std::vector<int> shard(items.size(), 0);
    // With lengths 5, 4, 3 and two shares: 5 goes to share 0, 4 to share 1, then 3 to share 1 (4 <
    // 5), giving loads of 5 and 7.
    for (size_t i : order) {
        Load load = lightest.top();
        lightest.pop();
        shard[i] = load.second;
        load.first += items[i].frames;
        lightest.push(load);
    }
    return shard;
}
