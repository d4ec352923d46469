/*
 * Expands the folders of the command line into one list of sequences and keeps this shard's part
 * of it. The name check, the positions, the digest and the assignment to shards work on the whole
 * list, and the cut comes last, so that shares started with the same folders agree on them.
 */
#include "RunPlan.h"

#include <filesystem>
#include <map>

#include "eval/sequences/Datasets.h"
#include "eval/store/Digest.h"

std::string planSequences(const std::vector<std::string>& given, DatasetLayout layout, const ShardSpec& shard,
                          std::vector<PlannedSequence>& planned, std::string& split)
{
    planned.clear();
    std::vector<PlannedSequence> all;
    std::map<std::string, std::string> byName;
    for (const std::string& path : given) {
        std::vector<SequenceSource> found;
        const std::string error = findDatasetSequences(path, layout, found);
        if (!error.empty()) return error;
        for (const SequenceSource& source : found) {
            const std::string& folder = source.path;
            const std::string& name = source.name;
            // Names are checked across the given folders together, so naming one folder twice is
            // refused as well.
            if (byName.count(name))
                return "two sequences are named \"" + name + "\" (" + byName[name] + " and " + folder +
                       "); their results would overwrite each other";
            byName[name] = folder;
            PlannedSequence p;
            p.folder = folder;
            p.layout = source.layout;
            p.name = name;
            p.position = int(all.size());
            std::error_code ec;
            p.path = std::filesystem::absolute(folder, ec).lexically_normal().string();
            Sequence sequence;
            if (readSequenceTruth(folder, source.layout, sequence.truth).empty()) {
                p.frames = int(sequence.truth.size());
                p.presentFrames = sequence.presentFrames();
            }
            all.push_back(p);
        }
    }
    std::string names;
    // The zero byte and the newline keep neighbours apart: "a1" with 2 frames and "a" with 12
    // would otherwise both read "a12".
    for (const PlannedSequence& p : all) names += p.name + '\0' + std::to_string(p.frames) + '\n';
    split = digestOf(names);
    if (shard.count == 1) {
        planned = all;
        return "";
    }
    std::vector<ShardItem> items;
    for (const PlannedSequence& p : all) items.push_back({p.name, p.frames});
    const std::vector<int> shares = assignShards(items, shard.count);
    // shares runs parallel to all. With shares 0, 1, 0 and index 0, the first and third sequences
    // are planned and keep positions 0 and 2.
    for (size_t i = 0; i < all.size(); ++i)
        if (shares[i] == shard.index) planned.push_back(all[i]);
    return "";
}

SequenceReport unfinishedReport(const PlannedSequence& sequence)
{
    SequenceReport r;
    r.name = sequence.name;
    r.folder = sequence.path;
    r.layout = sequence.layout;
    r.frames = sequence.frames;
    r.presentFrames = sequence.presentFrames;
    r.position = sequence.position;
    // Either this flag or the error text is enough for --resume to treat the stored record as
    // incomplete.
    r.unfinished = true;
    r.error = "not finished: the run ended before this sequence did (trax-run --resume runs it)";
    return r;
}
