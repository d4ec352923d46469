// Stored results that are stale, mixed, partial or damaged: a run never takes
// over an earlier run's folder, a report merges only what belongs to one run,
// a resume keeps only what it can prove, and every record is checked when
// read. None of them ends with exit 0 and a complete report.

#include <cmath>
#include <cstring>
#include <limits>

#include "Fixtures.h"
#include "eval/store/ReportCodec.h"
#include "eval/store/RunRecords.h"

namespace fs = std::filesystem;

namespace {

// Runs the fake tracker over all of tmp/seqs, which the test has to fill first; out is relative to
// tmp. The mode "shift 1" drifts and "static" stays put, so runs in different modes leave
// different results.
Outcome run(const TempFolder& tmp, const std::string& out, const std::string& options,
            const std::string& tracker = "shift 1")
{
    return runTraxRun(tmp, "--no-progress -o " + (tmp / out) + " " + options + " " + (tmp / "seqs") + " -- " +
                               FAKE_TRACKER + " " + tracker);
}

// A report of the folders as JSON on standard output.
Outcome report(const TempFolder& tmp, const std::vector<std::string>& folders)
{
    std::string args;
    for (const std::string& f : folders) args += (tmp / f) + " ";
    return runTraxRun(tmp, "report " + args + "--json -");
}

// Searches the text instead of parsing it, so a report refused without any JSON counts as not
// completed too. The pattern needs the writer's single space after the colon.
bool completedJson(const Outcome& r) { return r.out.find("\"completed\": true") != std::string::npos; }

// Rewrites the run record of out through f.
template <class F>
void editRunRecord(const std::string& out, F f)
{
    // Goes through the store's own reader and writer, so the record differs only in what f
    // changed. A failing ASSERT leaves this function but not the calling test.
    RunReport record;
    ASSERT_EQ(readRunRecord(out, record), "");
    f(record);
    ASSERT_EQ(writeRunRecord(out, record), "");
}

}  // namespace

// The second run uses another tracker mode and must stop with status 2 before it writes: the run
// record is compared byte for byte with its earlier text.
TEST(TrustedResults, AFreshRunRefusesAFolderInUse)
{
    TempFolder tmp;
    writeThreeSequences(tmp);
    ASSERT_EQ(run(tmp, "out", "", "static").status, 0);
    const std::string before = readFile(runRecordOf(tmp / "out"));
    const Outcome r = run(tmp, "out", "", "shift 1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find((tmp / "out") + " is not empty"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(runRecordOf(tmp / "out")), before);  // untouched
    // An empty folder is fine.
    fs::create_directories(tmp / "empty");
    EXPECT_EQ(run(tmp, "empty", "", "static").status, 0);
}

// Makes three matching shares and variants that differ from them in one respect each, then swaps
// or adds these in the report. A folder that does not fit must cost the report its completeness,
// not just bring a warning.
TEST(TrustedResults, ReportMergesOnlyTheSharesOfOneRun)
{
    TempFolder tmp;
    writeThreeSequences(tmp);
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(run(tmp, "shard-" + std::to_string(k), "--run-id r1 --shard " + std::to_string(k) + "/3").status, 0);
    // The same share 1 made another way each time.
    ASSERT_EQ(run(tmp, "raster", "--run-id r1 --shard 1/3 --overlap raster").status, 0);
    ASSERT_EQ(run(tmp, "eao", "--run-id r1 --shard 1/3 --eao-range 3,9").status, 0);
    ASSERT_EQ(run(tmp, "other-run", "--run-id r2 --shard 1/3").status, 0);
    ASSERT_EQ(run(tmp, "four", "--run-id r1 --shard 1/4").status, 0);
    ASSERT_EQ(run(tmp, "whole", "").status, 0);

    const Outcome all = report(tmp, {"shard-0", "shard-1", "shard-2"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_TRUE(completedJson(all));

    // shard-0 comes first in each row and is the folder the others are measured against, as the
    // messages show. In the last row all three shares are present, yet the doubled share 1 still
    // keeps the report from being complete.
    const struct {
        std::vector<std::string> folders;
        std::string says;
    } cases[] = {
        {{"shard-0", "shard-2"}, "split into 3 shares; missing: share 1"},
        {{"shard-0", "raster", "shard-2"}, "raster: left out: it differs from " + (tmp / "shard-0") + " in the overlap"},
        {{"shard-0", "eao", "shard-2"}, "in the EAO interval"},
        {{"shard-0", "other-run", "shard-2"}, "a share of run r2, " + (tmp / "shard-0") + " of run r1"},
        {{"shard-0", "four", "shard-2"}, "a share of 4"},
        {{"shard-0", "whole"}, "it is a whole run"},
        {{"shard-0", "shard-1", "shard-1", "shard-2"}, "share 1 is there already"},
    };
    for (const auto& c : cases) {
        const Outcome r = report(tmp, c.folders);
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_FALSE(completedJson(r)) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n" << r.err;
    }
}

// Two programs of one name in two folders are two trackers.
TEST(TrustedResults, ReportTellsTrackersApartByTheirWholeCommand)
{
    TempFolder tmp;
    writeThreeSequences(tmp);
    for (const char* bin : {"bin1", "bin2"}) {
        fs::create_directories(tmp / bin);
        // One program under two paths: both commands end in "fake static", so only the folder part
        // can tell them apart. The / binds tighter than +, so the suffix is added to the finished
        // path.
        fs::copy_file(FAKE_TRACKER, tmp / bin + "/fake");
        ASSERT_EQ(runTraxRun(tmp, "--no-progress -o " + (tmp / bin) + "/out " + (tmp / "seqs") + " -- " + (tmp / bin) +
                                      "/fake static")
                      .status,
                  0);
    }
    const Outcome r = report(tmp, {"bin1/out", "bin2/out"});
    ASSERT_EQ(r.status, 0) << r.err;
    cv::FileStorage json = parseJson(r.out);
    ASSERT_EQ(json["trackers"].size(), 2u) << r.out;
    EXPECT_EQ(std::string(json["trackers"][0]["label"]), (tmp / "bin1") + "/fake static");
    EXPECT_EQ(std::string(json["trackers"][1]["label"]), (tmp / "bin2") + "/fake static");
}

// A later run's record over an earlier run's sequence records, as a resume
// cut off before it finished anything leaves it: the old records are not its.
TEST(TrustedResults, RecordsOfAnotherRunAreNeverTaken)
{
    TempFolder tmp;
    writeThreeSequences(tmp);
    ASSERT_EQ(run(tmp, "out", "", "static").status, 0);
    editRunRecord(tmp / "out", [](RunReport& record) {
        record.runId = "later";
        // The stored command ends in static and becomes shift 1, so both the run id and the
        // tracker differ from those behind the sequence records on disk.
        record.command.back() = "shift";
        record.command.push_back("1");
        // With the experiments cleared here, an "ok" in the report could come only from the
        // earlier run's sequence records.
        for (SequenceReport& s : record.sequences) {
            s.unfinished = true;
            s.error = "not finished";
            s.experiments.clear();
        }
    });
    const Outcome r = report(tmp, {"out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(completedJson(r));
    EXPECT_EQ(r.out.find("\"status\": \"ok\""), std::string::npos) << r.out;

    // Resumed without any run record: the records left are discarded.
    fs::remove(runRecordOf(tmp / "out"));
    // Only c is asked for. Its old record is not kept, since no run record vouches for it, and the
    // one for a goes as well although this run does not cover a.
    const Outcome resumed = runTraxRun(tmp, "--no-progress --resume -o " + (tmp / "out") + " " + (tmp / "seqs/c") +
                                                " -- " + FAKE_TRACKER + " shift 1");
    EXPECT_NE(resumed.err.find("0 of 1 sequences complete and kept"), std::string::npos) << resumed.err;
    EXPECT_FALSE(fs::exists(sequenceRecordOf(tmp / "out", "a")));
    EXPECT_TRUE(fs::exists(sequenceRecordOf(tmp / "out", "c")));
}

// A sequence changed in place after the run: its stored results are of
// another sequence, so a report names it and a resume runs it again.
TEST(TrustedResults, ASequenceChangedSinceTheRunIsRunAgain)
{
    // The first row aims at the ground truth and the second at the frame list, so each half of the
    // check is tried without the other.
    const struct {
        const char* what;
        void (*change)(const std::string& folder);
    } cases[] = {
        {"ground truth moved by 8 pixels",
         [](const std::string& folder) { writeSequence(folder, staticBoxes(30, {18, 10, 20, 20})); }},
        {"frames renamed",
         [](const std::string& folder) {
             // The old .png frames go first, or the folder would hold both sets.
             for (const auto& entry : fs::directory_iterator(folder))
                 if (entry.path().extension() == ".png") fs::remove(entry.path());
             writeSequence(folder, staticBoxes(30), ".bmp");
         }},
    };
    for (const auto& c : cases) {
        TempFolder tmp;
        writeThreeSequences(tmp);
        ASSERT_EQ(run(tmp, "out", "", "static").status, 0);
        c.change(tmp / "seqs/b");
        const Outcome r = report(tmp, {"out"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_FALSE(completedJson(r)) << c.what;
        EXPECT_NE(r.err.find("b: the sequence's ground truth or frame list has changed"), std::string::npos)
            << c.what << "\n" << r.err;
        // Resumed with the same command: a and c are kept and b, the changed one, is run again,
        // hence 2 of 3. The report after it passes because b's new results belong to the sequence
        // as it now stands.
        const Outcome resumed = run(tmp, "out", "--resume", "static");
        EXPECT_EQ(resumed.status, 0) << c.what << resumed.err;
        EXPECT_NE(resumed.err.find("2 of 3 sequences complete and kept"), std::string::npos) << c.what << resumed.err;
        EXPECT_EQ(report(tmp, {"out"}).status, 0) << c.what;
    }
}

// Fields a run cannot have written are named, never taken or crashed on.
TEST(TrustedResults, StoredFieldsAreCheckedWhenRead)
{
    TempFolder tmp;
    writeThreeSequences(tmp);
    ASSERT_EQ(run(tmp, "good", "", "static").status, 0);
    // Each edit breaks a rule that the type of the field does not enforce, such as bounds in the
    // wrong order or an index not below its count. NaN has its own row because ordered comparisons
    // with it are false, so a check of the form x < 0 || x > 1 would let it through.
    const struct {
        const char* says;
        void (*edit)(RunReport& record);
    } cases[] = {
        {"fields eao_low and eao_high are 50 and 10", [](RunReport& r) { r.eaoLow = 50, r.eaoHigh = 10; }},
        {"field burn_in is -5", [](RunReport& r) { r.settings.burnIn = -5; }},
        {"success_threshold", [](RunReport& r) { r.settings.successThreshold = std::nan(""); }},
        {"success_threshold", [](RunReport& r) { r.settings.successThreshold = 1.5; }},
        {"skip_after_failure", [](RunReport& r) { r.settings.skipAfterFailure = -1; }},
        {"fields shard_index and shard_count are 3 and 3", [](RunReport& r) { r.shardIndex = 3, r.shardCount = 3; }},
        {"field run_id is missing", [](RunReport& r) { r.runId.clear(); }},
        {"field eao_range_name is \"vot2019\"", [](RunReport& r) { r.eaoLow = 10, r.eaoHigh = 50, r.eaoName = "vot2019"; }},
        {"the record's frames (2520", [](RunReport& r) { r.sequences[1].frames = 2520; }},
    };
    for (const auto& c : cases) {
        // fs::copy without an overwrite option fails on files that exist, so the previous case's
        // folder goes first. Starting from a copy of one good run also keeps the edits from adding
        // up.
        fs::remove_all(tmp / "out");
        fs::copy(tmp / "good", tmp / "out", fs::copy_options::recursive);
        editRunRecord(tmp / "out", c.edit);
        const Outcome r = report(tmp, {"out"});
        EXPECT_GE(r.status, 1) << c.says;
        EXPECT_FALSE(completedJson(r)) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n" << r.err;
    }

    // An experiment name no run writes.
    fs::remove_all(tmp / "out");
    fs::copy(tmp / "good", tmp / "out", fs::copy_options::recursive);
    std::string text = readFile(runRecordOf(tmp / "out"));
    // The word noreset is 7 characters long, and its first occurrence is replaced. Were it absent,
    // find would return npos and replace would throw.
    text.replace(text.find("noreset"), 7, "bogus");
    writeText(runRecordOf(tmp / "out"), text);
    Outcome r = report(tmp, {"out"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bogus"), std::string::npos) << r.err;

    // A result file cut inside its last number still parses: its digest tells.
    fs::remove_all(tmp / "out");
    fs::copy(tmp / "good", tmp / "out", fs::copy_options::recursive);
    const std::string boxes = tmp / "out/noreset/b/b_001.txt";
    text = readFile(boxes);
    // A box of height 2 is still valid, so no check of format or range would notice the loss.
    text.erase(text.size() - 2);  // "10,10,20,20\n" -> "10,10,20,2"
    writeText(boxes, text);
    r = report(tmp, {"out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(completedJson(r));
    EXPECT_NE(r.err.find(boxes + " is not the file the run wrote"), std::string::npos) << r.err;
}

TEST(TrustedResults, FoldersOfAnEarlierVersionAreRefused)
{
    TempFolder tmp;
    writeThreeSequences(tmp);
    ASSERT_EQ(run(tmp, "out", "-e noreset", "static").status, 0);
    // The file name run.txt is what marks the folder as an earlier layout here; its content is
    // still that of the current record.
    fs::rename(runRecordOf(tmp / "out"), tmp / "out/run.txt");
    const Outcome r = report(tmp, {"out"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find((tmp / "out") + " was written by an earlier trax-run"), std::string::npos) << r.err;
    // A folder with no run record at all can be resumed, its sequence records being discarded.
    // With run.txt present the resume stops with status 2 instead.
    const Outcome resumed = run(tmp, "out", "--resume -e noreset", "static");
    EXPECT_EQ(resumed.status, 2);
    EXPECT_NE(resumed.err.find("cannot resume: " + (tmp / "out") + " was written by an earlier"), std::string::npos)
        << resumed.err;
}

TEST(TrustedResults, StoredNumbersRoundTripExactly)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The sum 0.1 + 0.2 is 0.30000000000000004 and needs 17 significant digits to come back
    // exactly; 5e-324 is the smallest positive double and 1.7976931348623157e308 the largest
    // finite one.
    const std::vector<double> values = {0.1 + 0.2, 1.0 / 3, -0.0, 5e-324, 1.7976931348623157e308, inf, -inf};
    SequenceReport original;
    original.name = "s";
    ExperimentReport e;
    // NaN is kept out of values and checked with isnan, as it compares unequal even to itself.
    e.scores.accuracy = std::nan("");
    e.scores.fps = inf;
    // The bytes ff and fe occur in no valid UTF-8 text, so a codec that took strings for UTF-8
    // would lose or reject them.
    e.status.message = "not UTF-8: \xff\xfe";
    e.segments.push_back({values, true});
    original.experiments.push_back(e);
    SequenceReport copy;
    ASSERT_TRUE(decodeSequenceReport(encodeSequenceReport(original), copy));
    ASSERT_EQ(copy.experiments.size(), 1u);
    EXPECT_TRUE(std::isnan(copy.experiments[0].scores.accuracy));
    EXPECT_EQ(copy.experiments[0].scores.fps, inf);
    EXPECT_EQ(copy.experiments[0].status.message, "not UTF-8: \xff\xfe") << "texts round-trip byte for byte too";
    ASSERT_EQ(copy.experiments[0].segments.size(), 1u);
    const std::vector<double>& back = copy.experiments[0].segments[0].overlaps;
    ASSERT_EQ(back.size(), values.size());
    // Compared by bytes because == takes 0.0 for -0.0 and would miss a lost sign.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(std::memcmp(&back[i], &values[i], sizeof(double)), 0) << values[i];
}
