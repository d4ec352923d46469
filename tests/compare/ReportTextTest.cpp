// The comparison report's text, built from stored results on a small
// fixture: the verdict's figures, and that a column name means one thing
// throughout the summary tables.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "BenchReport.h"
#include "eval/store/ResultFiles.h"

namespace fs = std::filesystem;

namespace {

struct Table {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

std::vector<std::string> cellsOf(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] != '|') {
            cell += line[i];
            continue;
        }
        const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
        cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
        cell.clear();
    }
    return cells;
}

// The Markdown tables of the text, in order.
std::vector<Table> tablesOf(const std::string& text)
{
    std::vector<Table> tables;
    std::istringstream in(text);
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '|') {
            inTable = false;
            continue;
        }
        if (!inTable) tables.push_back({cellsOf(line), {}});
        else if (line.find("---") == std::string::npos) tables.back().rows.push_back(cellsOf(line));
        inTable = true;
    }
    return tables;
}

const std::string* cell(const Table& table, const std::string& tracker, const std::string& header)
{
    for (const auto& row : table.rows)
        for (size_t c = 0; c < table.headers.size(); ++c)
            if (row[0] == tracker && table.headers[c] == header) return &row[c];
    return nullptr;
}

FrameRecord record(FrameCode code, double x, double seconds)
{
    FrameRecord f;
    f.code = code;
    f.box = cv::Rect2d(x, 10, 10, 10);
    f.seconds = seconds;
    return f;
}

// Two sequences of 12 and 36 frames with the object still at (10,10,10,10);
// "mine" (ours), CSRT and MedianFlow at 100, 25 and 200 frames a second.
// mine tracks "short" exactly and "long" 2 px off (IoU 2/3); on "short"
// MedianFlow fails within the burn-in after each start of its reset run,
// so that its run there has no frame left for the accuracy.
class ReportText : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("compare_tests_" + std::to_string(::getpid()) + "_report");
        fs::remove_all(root);
        for (const auto& [name, frames] : {std::pair<std::string, int>{"short", 12}, {"long", 36}}) {
            const fs::path folder = root / name;
            fs::create_directories(folder);
            std::ofstream truth(folder / "groundtruth.txt");
            for (int i = 1; i <= frames; ++i) {
                char file[32];
                std::snprintf(file, sizeof file, "%08d.png", i);
                cv::imwrite((folder / file).string(), cv::Mat(30, 40, CV_8UC3, cv::Scalar::all(90)));
                truth << "10,10,10,10\n";
            }
            plan.sequences.push_back({name, folder.string(), "real"});
            plan.frameSizes.push_back({40, 30});
            plan.frameCounts.push_back(frames);
        }
        plan.trackers = {{"mine", true, "", "", 0}, {"CSRT", false, "", "", 0}, {"MedianFlow", false, "", "", 0}};
        planJobs(plan, (root / "results").string(), "", "", 0, StartImage::Next);
        const std::map<std::string, double> seconds{{"mine", 0.01}, {"CSRT", 0.04}, {"MedianFlow", 0.005}};
        for (const PlannedJob& job : plan.jobs) {
            const std::string& tracker = job.order.tracker;
            const bool isShort = job.sequence == 0;
            const double s = seconds.at(tracker);
            const double x = tracker == "mine" && !isShort ? 12 : 10;
            std::vector<FrameRecord> frames{record(FrameCode::Initialised, 10, s)};
            while (int(frames.size()) < plan.frameCounts[size_t(job.sequence)])
                frames.push_back(record(FrameCode::Tracked, x, s));
            if (job.role == PlannedJob::Reset && tracker == "MedianFlow" && isShort)
                for (int start : {0, 8}) {
                    frames[size_t(start)].code = FrameCode::Initialised;
                    frames[size_t(start) + 2].code = FrameCode::Failed;
                    for (int i = start + 3; i < std::min(start + 8, 12); ++i) frames[size_t(i)].code = FrameCode::Skipped;
                }
            ASSERT_EQ(writeResultFiles(job.order.folder, tracker, frames), "");
            ASSERT_EQ(writeOutcome(job.order.folder, JobOutcome()), "");
        }
        report = formatReport(plan, collectResults(plan, std::vector<std::string>(plan.jobs.size())), "");
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
    BenchPlan plan;
    std::string report;
};

TEST_F(ReportText, VerdictGivesSpeedRatiosScoresAndBestAndWorstSequence)
{
    const size_t at = report.find("## Verdict");
    ASSERT_NE(at, std::string::npos) << report;
    const Table verdict = tablesOf(report.substr(at)).front();
    const struct { std::string tracker, header, want; } cases[] = {
        {"mine *", "e2e fps / CSRT", "4.00x"},
        {"mine *", "e2e fps / MedianFlow", "0.50x"},
        {"CSRT", "e2e fps / CSRT", "1.00x"},
        {"mine *", "best sequence (mean IoU)", "short (1.000)"},
        {"mine *", "worst sequence (mean IoU)", "long (0.667)"},
    };
    for (const auto& c : cases) {
        const std::string* got = cell(verdict, c.tracker, c.header);
        ASSERT_NE(got, nullptr) << c.tracker << " / " << c.header << "\n" << report;
        EXPECT_EQ(*got, c.want) << c.tracker << " / " << c.header;
    }
    for (const std::string header : {"AUC (mean curve)", "EAO"})
        EXPECT_NE(*cell(verdict, "CSRT", header), "n/a") << header;
    EXPECT_NE(report.find("end to end MedianFlow (200 fps)"), std::string::npos) << report;
}

// Generated sequences alone rank nothing, and the verdict says so; one real
// sequence among them lifts the note.
TEST_F(ReportText, VerdictWarnsWhenNoSequenceIsReal)
{
    const std::string note = "they are no ranking";
    EXPECT_EQ(report.find(note), std::string::npos);
    for (BenchSequence& s : plan.sequences) s.group = "textured";
    const std::string generated =
        formatReport(plan, collectResults(plan, std::vector<std::string>(plan.jobs.size())), "");
    const size_t at = generated.find(note);
    ASSERT_NE(at, std::string::npos) << generated;
    EXPECT_LT(generated.find("## Verdict"), at);
    EXPECT_LT(at, generated.find("## Summary"));
    EXPECT_NE(generated.find("BENCH_ARGS=\"--data DIR\""), std::string::npos);
}

// A column name stands for one figure: a tracker shows the same value under
// it in every table of the summary part, and the two accuracies (per-sequence
// mean, length-weighted) carry different names and differ here.
TEST_F(ReportText, OneFigurePerColumnName)
{
    const std::vector<Table> tables = tablesOf(report.substr(0, report.find("## Per sequence")));
    std::map<std::pair<std::string, std::string>, std::string> seen;
    int accuracyColumns = 0;
    for (const Table& table : tables) {
        for (size_t c = 1; c < table.headers.size(); ++c) {
            accuracyColumns += table.headers[c].find("accuracy") != std::string::npos;
            for (const auto& row : table.rows) {
                const auto key = std::make_pair(row[0], table.headers[c]);
                const auto it = seen.emplace(key, row[c]).first;
                EXPECT_EQ(it->second, row[c]) << row[0] << " shows two values as \"" << table.headers[c] << "\"";
            }
        }
    }
    EXPECT_EQ(accuracyColumns, 2);
    // MedianFlow: short counts 0, long 1.
    EXPECT_EQ(seen[std::make_pair("MedianFlow", "accuracy (mean over sequences)")], "0.500");
    EXPECT_EQ(seen[std::make_pair("MedianFlow", "accuracy (length-weighted)")], "0.750");
}

}  // namespace
