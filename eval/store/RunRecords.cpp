/*
 * Stores and reads back a run's JSON records, and answers what an output folder already holds.
 * Both writers encode a report and pass the text to writeWhole; both readers load the text, decode
 * it and then check the decoded fields. All paths come from runRecordOf and sequenceRecordOf, so
 * writing and reading agree on them. Problems are returned as text, or as false where the caller
 * needs no reason.
 */
#include "eval/store/RunRecords.h"

#include <filesystem>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include <unistd.h>

#include "eval/store/Digest.h"
#include "eval/store/ReportCodec.h"
#include "eval/store/RunChecks.h"
#include "eval/store/RunLock.h"

namespace fs = std::filesystem;

namespace {

const char* const kRecords = "records";

// Writes text beside path under a name of this process, then renames it
// over path: readers see the old file or the whole new one.
std::string writeWhole(const std::string& path, const std::string& text)
{
    // The temporary file lies in the target's own folder because a rename replaces a file in one
    // step only within a file system. The process id keeps two processes from writing the same
    // one.
    const std::string temporary = path + ".part-" + std::to_string(::getpid());
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes what is still buffered, so a full disk may show only now; the state of out
    // is therefore tested after it.
    out.close();
    std::error_code ec;
    if (!out) {
        fs::remove(temporary, ec);
        return "cannot write " + path;
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return "cannot write " + path + ": " + ec.message();
    }
    return "";
}

bool readText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream all;
    // An empty file sets the fail bit of all, not of in, so it counts as read, with empty text,
    // and is left to the decoder to judge.
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

}  // namespace

std::string runRecordOf(const std::string& output)
{
    return (fs::path(output) / "run.json").string();
}

std::string sequenceRecordOf(const std::string& output, const std::string& sequence)
{
    return (fs::path(output) / kRecords / (sequence + ".json")).string();
}

std::string writeRunRecord(const std::string& output, const RunReport& report)
{
    return writeWhole(runRecordOf(output), encodeRunReport(report));
}

std::string writeSequenceRecord(const std::string& output, const SequenceReport& report)
{
    std::error_code ec;
    const fs::path folder = fs::path(output) / kRecords;
    // A folder that exists already is no error, so this can run for each sequence.
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder.string() + ": " + ec.message();
    return writeWhole(sequenceRecordOf(output, report.name), encodeSequenceReport(report));
}

std::string readRunRecord(const std::string& output, RunReport& report)
{
    const std::string path = runRecordOf(output);
    std::string text;
    if (!readText(path, text))
        return output + (holdsRecordOfOldVersion(output)
                             ? " was written by an earlier trax-run (run.txt, no run.json), whose records "
                               "cannot be checked: run it again"
                             : " holds no " + fs::path(path).filename().string() + ": not a trax-run result folder");
    std::string problem = decodeRunReport(text, report);
    if (problem.empty()) problem = checkRunRecord(report);
    return problem.empty() ? "" : path + ": " + problem;
}

bool readSequenceRecord(const std::string& output, const std::string& sequence, SequenceReport& report)
{
    std::string text;
    // The name must match too, so a record copied under another sequence's file name is refused.
    // By then report has been filled: after false, its content must not be used.
    return readText(sequenceRecordOf(output, sequence), text) && decodeSequenceReport(text, report) &&
           report.name == sequence && checkSequenceRecord(report).empty();
}

std::string removeSequenceRecords(const std::string& output)
{
    std::error_code ec;
    const fs::path folder = fs::path(output) / kRecords;
    // Removing a folder that is not there is no error, so an output without records gives empty
    // text. run.json lies outside this folder and stays.
    fs::remove_all(folder, ec);
    return ec ? "cannot remove " + folder.string() + ": " + ec.message() : "";
}

bool holdsRecordOfOldVersion(const std::string& output)
{
    std::error_code ec;
    return fs::exists(fs::path(output) / "run.txt", ec) && !fs::exists(runRecordOf(output), ec);
}

bool holdsAnything(const std::string& output)
{
    std::error_code ec;
    if (!fs::exists(output, ec)) return false;
    // A plain file at this path counts as something, since no run could use it as its folder.
    if (!fs::is_directory(output, ec)) return true;
    // The lock file is passed over because RunLock::take creates it before the run writes anything
    // else; counting it would make a folder just locked look used.
    for (const auto& entry : fs::directory_iterator(output, ec))
        if (entry.path().filename() != kRunLockFile) return true;
    return false;
}

std::string newRunId()
{
    std::random_device random;
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    // Clock and process id can coincide for runs started on two machines; the two random draws
    // tell those apart.
    return digestOf(std::to_string(now) + " " + std::to_string(::getpid()) + " " + std::to_string(random()) +
                    std::to_string(random()));
}
