// The split of a run's sequences into shares (--shard K/N): exact cover,
// balance by frames, independence of the order and the merge of the shares.

#include <algorithm>
#include <map>
#include <random>

#include "Fixtures.h"
#include "tools/trax-run/RunArgs.h"
#include "tools/trax-run/Shards.h"

namespace {

// n items of lengths from 1 to 3000 frames, a fixed pseudo-random draw with
// many equal lengths among them.
std::vector<ShardItem> items(int n)
{
    // The seed is fixed and the raw output of std::mt19937 is laid down by the standard, so the
    // items are the same on every platform.
    std::mt19937 draw(7);
    std::vector<ShardItem> out;
    // Lengths run in steps of 10 from 1 (a draw of 0) to 2991 (a draw of 299), so no item weighs
    // nothing.
    for (int i = 0; i < n; ++i) out.push_back({"seq" + std::to_string(i), 1 + static_cast<long long>(draw() % 300) * 10});
    return out;
}

// Pairs item i with shards[i] and keys the pair by name, so that splits of differently ordered
// lists can be compared. Names have to be unique, or a later item would overwrite an earlier one.
std::map<std::string, int> byName(const std::vector<ShardItem>& items, const std::vector<int>& shards)
{
    std::map<std::string, int> out;
    for (size_t i = 0; i < items.size(); ++i) out[items[i].name] = shards[i];
    return out;
}

}  // namespace

TEST(ShardSpec, ReadsKOfN)
{
    // K counts from 0 and stays below N, and N runs from 1 to 1000000. The 0, 0 of the refused
    // rows is filler: index and count are compared only where ok is true.
    const struct {
        const char* text;
        bool ok;
        int index, count;
    } cases[] = {
        {"0/1", true, 0, 1},   {"2/3", true, 2, 3},  {"0/1000000", true, 0, 1000000},
        {"3/3", false, 0, 0},  {"-1/3", false, 0, 0}, {"1/0", false, 0, 0},
        {"1/", false, 0, 0},   {"/2", false, 0, 0},   {"1/2/3", false, 0, 0},
        {"1 /2", false, 0, 0}, {"x", false, 0, 0},    {"", false, 0, 0},
        {"0/1000001", false, 0, 0},
    };
    for (const auto& c : cases) {
        ShardSpec shard;
        const std::string problem = parseShard(c.text, shard);
        EXPECT_EQ(problem.empty(), c.ok) << c.text << ": " << problem;
        if (c.ok) EXPECT_TRUE(shard.index == c.index && shard.count == c.count) << c.text;
        else EXPECT_NE(problem.find("--shard wants K/N"), std::string::npos) << problem;
    }
}

TEST(AssignShards, BalancesFramesNotSequences)
{
    // shards[i] is the share expected for items[i] as given. The rows fit one rule: longest first,
    // each to the lightest share so far, the lowest index on a tie. For c, a, b of 10 frames in 2
    // shares, a goes to 0, b to 1, and c meets a tie at 10 and goes to 0, which reads {0, 0, 1} in
    // the given order.
    const struct {
        std::vector<ShardItem> items;
        int count;
        std::vector<int> shards;
    } cases[] = {
        // One long sequence weighs as much as five short ones.
        {{{"long", 1000}, {"a", 200}, {"b", 200}, {"c", 200}, {"d", 200}, {"e", 200}}, 2, {0, 1, 1, 1, 1, 1}},
        // Equal lengths go in name order, whatever the given order.
        {{{"c", 10}, {"a", 10}, {"b", 10}}, 3, {2, 0, 1}},
        {{{"c", 10}, {"a", 10}, {"b", 10}}, 2, {0, 0, 1}},
        // More shares than sequences: one each, the rest empty.
        {{{"x", 5}, {"y", 50}}, 4, {1, 0}},
        // Sequences that cannot be loaded weigh nothing but still land somewhere.
        {{{"broken", 0}, {"ok", 30}}, 2, {1, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(assignShards(c.items, c.count), c.shards) << c.items[0].name;
}

TEST(AssignShards, CoversEveryItemOnceWithinTheLongestOfBalance)
{
    const std::vector<ShardItem> all = items(200);
    long long longest = 0;
    for (const ShardItem& item : all) longest = std::max(longest, item.frames);
    for (int count : {1, 2, 3, 7, 15, 64}) {
        const std::vector<int> shards = assignShards(all, count);
        ASSERT_EQ(shards.size(), all.size());
        std::vector<long long> load(size_t(count), 0);
        for (size_t i = 0; i < all.size(); ++i) {
            // One share number per item already means that none is left out or doubled. The range
            // must hold before the number indexes load.
            ASSERT_TRUE(shards[i] >= 0 && shards[i] < count) << shards[i];
            load[size_t(shards[i])] += all[i].frames;
        }
        const auto [lightest, heaviest] = std::minmax_element(load.begin(), load.end());
        // The bound follows from giving each item to the lightest share: before its last item the
        // heaviest share was no heavier than any other, so it can lead by at most that item's
        // length.
        EXPECT_LE(*heaviest - *lightest, longest) << count << " shares";
    }
}

TEST(AssignShards, TheSameSplitInAnyOrder)
{
    std::vector<ShardItem> shuffled = items(120);
    const std::map<std::string, int> first = byName(shuffled, assignShards(shuffled, 5));
    // One generator serves all rounds, so each round shuffles the previous order further. Items of
    // equal length are the ones an order-dependent split would move.
    std::mt19937 draw(11);
    for (int round = 0; round < 3; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), draw);
        EXPECT_EQ(byName(shuffled, assignShards(shuffled, 5)), first) << "round " << round;
    }
}

// The program: the shares of folders given in either order are the same, cover
// every sequence once, and their results merge into the whole run's report.
TEST(TraxRunShards, ShareTheSequencesAndMergeIntoTheWholeRun)
{
    TempFolder tmp;
    const int lengths[] = {14, 6, 9, 12, 5, 8};
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back(std::string(1, char('a' + i)));
        writeSequence(tmp / (i < 3 ? "one/" : "two/") + names.back(), staticBoxes(lengths[i]));
    }
    const std::string forward = (tmp / "one") + " " + (tmp / "two");
    const std::string backward = (tmp / "two") + " " + (tmp / "one");
    // EXPECT and not ASSERT, because ASSERT_EQ returns without a value and cannot stand in a
    // lambda that returns one. The sort takes the listing order out of the comparison.
    auto shareOf = [&](int k, const std::string& folders) {
        EXPECT_EQ(runTraxRun(tmp, "--list --shard " + std::to_string(k) + "/3 " + folders).status, 0);
        std::vector<std::string> share = readLines(tmp / "stdout");
        std::sort(share.begin(), share.end());
        return share;
    };
    std::vector<std::string> listed;
    for (int k = 0; k < 3; ++k) {
        const std::vector<std::string> share = shareOf(k, forward);
        EXPECT_EQ(shareOf(k, backward), share) << "share " << k;
        listed.insert(listed.end(), share.begin(), share.end());
        // The shares carry one run id and one tracker command, which lets the report below join
        // them.
        ASSERT_EQ(runTraxRun(tmp, "--no-progress --run-id split-1 --shard " + std::to_string(k) + "/3 -o " +
                                      (tmp / ("shard-" + std::to_string(k))) + " " + forward + " -- " +
                                      FAKE_TRACKER + " shift 1")
                      .status,
                  0);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, names);  // every sequence in exactly one share

    ASSERT_EQ(runTraxRun(tmp, "--no-progress -o " + (tmp / "whole") + " --json " + (tmp / "whole.json") + " " +
                                  forward + " -- " + FAKE_TRACKER + " shift 1")
                  .status,
              0);
    // The shares are given as 2, 0, 1, so the order checked at the end cannot come from the order
    // of the arguments.
    const Outcome merged = runTraxRun(tmp, "report " + (tmp / "shard-2") + " " + (tmp / "shard-0") + " " +
                                               (tmp / "shard-1") + " --json -");
    ASSERT_EQ(merged.status, 0) << merged.err;
    const std::string whole = readFile(tmp / "whole.json");
    EXPECT_EQ(numbersOf(merged.out), numbersOf(whole));
    // The line break and six spaces pick out names at one depth of the indented JSON, so the
    // pattern depends on the writer's layout.
    static const std::regex name("\n      \"name\": \"([a-z])\"");
    auto order = [&](const std::string& json) {
        std::string found;
        for (auto it = std::sregex_iterator(json.begin(), json.end(), name); it != std::sregex_iterator(); ++it)
            found += (*it)[1];
        return found;
    };
    EXPECT_EQ(order(merged.out), "abcdef");
    EXPECT_EQ(order(whole), "abcdef");
}

TEST(TraxRunShards, RefusesABadShare)
{
    TempFolder tmp;
    // The sequence can be loaded, which leaves the share as the one thing to refuse.
    writeSequence(tmp / "seq", staticBoxes(2));
    for (const char* share : {"3/3", "0/0", "one/two", "-1/2"}) {
        const Outcome r = runTraxRun(tmp, std::string("--shard ") + share + " " + (tmp / "seq") + " -- " + FAKE_TRACKER);
        EXPECT_EQ(r.status, 2) << share;
        EXPECT_NE(r.err.find("--shard wants K/N"), std::string::npos) << r.err;
    }
}
