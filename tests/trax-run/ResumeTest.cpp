// trax-run --resume and runs cut off part-way: complete sequences are kept
// from their files, missing, truncated and unfinished ones run again, and the
// report in the end is that of a run from scratch.

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <unistd.h>

#include "Fixtures.h"

namespace fs = std::filesystem;

namespace {

Outcome run(const TempFolder& tmp, const std::string& options, const std::string& tracker = "shift 1")
{
    return runTraxRun(tmp, "--no-progress -o " + (tmp / "out") + " " + options + " " + (tmp / "seqs") + " -- " +
                               FAKE_TRACKER + " " + tracker);
}

// The number of "complete and kept" sequences a resumed run reports.
std::string kept(const Outcome& r)
{
    const size_t at = r.err.find("resuming ");
    return at == std::string::npos ? "(none)" : r.err.substr(r.err.find(": ", at) + 2, 6);
}

}  // namespace

TEST(TraxRunResume, KeepsCompleteSequencesAndRunsTheRest)
{
    TempFolder tmp;
    writeThreeSequences(tmp);
    ASSERT_EQ(run(tmp, "--json " + (tmp / "fresh.json")).status, 0);
    // a stays complete, its times file dated back to tell whether a rerun
    // wrote it again; b's result file loses its last line; c loses its record,
    // as if the run had been cut off right after writing c's result files.
    const std::string aTimes = tmp / "out/noreset/a/a_time.txt";
    const fs::file_time_type dated = fs::last_write_time(aTimes) - std::chrono::hours(24);
    fs::last_write_time(aTimes, dated);
    std::vector<std::string> lines = readLines(tmp / "out/reset/b/b_001.txt");
    lines.pop_back();
    std::string cut;
    for (const std::string& line : lines) cut += line + "\n";
    writeText(tmp / "out/reset/b/b_001.txt", cut);
    fs::remove(tmp / "out/records/c.json");

    const Outcome r = run(tmp, "--resume --json " + (tmp / "resumed.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kept(r), "1 of 3") << r.err;
    EXPECT_EQ(readLines(tmp / "out/reset/b/b_001.txt").size(), 30u);
    const std::string resumed = readFile(tmp / "resumed.json");
    EXPECT_EQ(numbersOf(resumed), numbersOf(readFile(tmp / "fresh.json")));
    EXPECT_EQ(fs::last_write_time(aTimes), dated);  // a kept, not run again
    cv::FileStorage json = parseJson(resumed);
    ASSERT_TRUE(json.isOpened());
    EXPECT_EQ(int(json["sequences"][1]["reset"]["failures"]), 1);

    // Once complete, a resume runs nothing and reports the same.
    const Outcome again = run(tmp, "--resume --json " + (tmp / "again.json"));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(kept(again), "3 of 3");
    EXPECT_EQ(readFile(tmp / "again.json"), resumed);
}

// A run killed part-way: the report names what it had not finished, and a
// resume completes it.
TEST(TraxRunResume, CompletesARunCutOffPartWay)
{
    TempFolder tmp;
    writeThreeSequences(tmp);
    ASSERT_EQ(run(tmp, "--json " + (tmp / "fresh.json"), "slow 20").status, 0);
    fs::remove_all(tmp.path / "out");

    // Started in a process group of its own, so that its workers and trackers
    // are cut off with it.
    const std::vector<std::string> words = {TRAX_RUN, "--no-progress", "-o", tmp / "out", tmp / "seqs", "--",
                                            FAKE_TRACKER, "slow", "20"};
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, TRAX_RUN, nullptr, &attributes, argv.data(), environ), 0);
    posix_spawnattr_destroy(&attributes);
    for (int i = 0; i < 3000 && !fs::exists(tmp / "out/records/a.json"); ++i) ::usleep(10000);
    ::kill(-pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(fs::exists(tmp / "out/records/a.json"));

    Outcome r = runTraxRun(tmp, "report " + (tmp / "out") + " --json -");
    EXPECT_EQ(r.status, 1);
    cv::FileStorage json = parseJson(r.out);
    ASSERT_TRUE(json.isOpened()) << r.out;
    ASSERT_EQ(json["sequences"].size(), 3u);
    EXPECT_EQ(std::string(json["sequences"][0]["noreset"]["status"]), "ok");
    EXPECT_NE(std::string(json["sequences"][2]["error"]).find("not finished"), std::string::npos);
    EXPECT_NE(r.err.find("! c: not finished"), std::string::npos) << r.err;

    r = run(tmp, "--resume --json " + (tmp / "resumed.json"), "slow 20");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(kept(r).find(" of 3"), std::string::npos) << r.err;
    EXPECT_NE(kept(r), "0 of 3");
    EXPECT_EQ(numbersOf(readFile(tmp / "resumed.json")), numbersOf(readFile(tmp / "fresh.json")));
}

TEST(TraxRunResume, NeverMixesTwoRuns)
{
    TempFolder tmp;
    writeThreeSequences(tmp);
    ASSERT_EQ(run(tmp, "").status, 0);
    const struct {
        std::string options, tracker, says;
    } cases[] = {
        {"--resume", "shift 2", "the tracker command"},
        {"--resume -e reset", "shift 1", "the experiments (-e)"},
        {"--resume --overlap raster", "shift 1", "the overlap (--overlap)"},
        {"--resume --run-id another", "shift 1", ", not another (--run-id)"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(tmp, c.options, c.tracker);
        EXPECT_EQ(r.status, 2) << c.options;
        EXPECT_NE(r.err.find("cannot resume the run in " + (tmp / "out")), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }

    // Records without the run's settings are never trusted.
    fs::remove(tmp / "out/run.json");
    EXPECT_EQ(kept(run(tmp, "--resume", "static")), "0 of 3");
}

// Two runs into one folder: the first to take it runs, the other stops at once.
TEST(TraxRunLock, OneRunPerFolder)
{
    TempFolder tmp;
    writeSequence(tmp / "seqs/a", staticBoxes(6));
    for (int pair = 0; pair < 20; ++pair) {
        const std::string out = tmp / ("out" + std::to_string(pair));
        const std::string run = std::string(TRAX_RUN) + " --no-progress -e noreset -o " + out + " " + (tmp / "seqs") +
                                " -- " + FAKE_TRACKER + " slow 20";
        const std::string both = "(" + run + " > /dev/null 2> " + (tmp / "e1") + "; echo $? > " + (tmp / "s1") +
                                 ") & (" + run + " > /dev/null 2> " + (tmp / "e2") + "; echo $? > " + (tmp / "s2") +
                                 ") & wait";
        ASSERT_EQ(std::system(("sh -c '" + both + "'").c_str()), 0);
        const std::string s1 = readFile(tmp / "s1"), s2 = readFile(tmp / "s2");
        EXPECT_TRUE((s1 == "0\n" && s2 == "2\n") || (s1 == "2\n" && s2 == "0\n")) << pair << ": " << s1 << s2;
        const std::string refused = readFile(tmp / (s1 == "2\n" ? "e1" : "e2"));
        EXPECT_TRUE(refused.find("another run") != std::string::npos ||
                    refused.find("is not empty") != std::string::npos)
            << refused;
        EXPECT_FALSE(fs::exists(out + "/.trax-run.lock")) << "the lock goes with the run";
    }

    // A lock held by a live process, then one its dead holder left behind.
    const std::string out = tmp / "held";
    fs::create_directories(out);
    const int fd = ::open((out + "/.trax-run.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "4242 elsewhere\n", 15), 15);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    Outcome r = runTraxRun(tmp, "--no-progress -o " + out + " " + (tmp / "seqs") + " -- " + FAKE_TRACKER + " static");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("another run (process 4242 on elsewhere) holds"), std::string::npos) << r.err;
    ::close(fd);  // as a crash would: the file stays, the lock goes
    r = runTraxRun(tmp, "--no-progress -o " + out + " " + (tmp / "seqs") + " -- " + FAKE_TRACKER + " static");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the lock of an earlier run (process 4242 on elsewhere), which ended without releasing it, was taken over"),
              std::string::npos)
        << r.err;
}

// A folder whose name is not UTF-8 is recorded byte for byte: report and
// --resume find its results again.
TEST(TraxRunNames, ANameThatIsNotUtf8IsFoundAgain)
{
    TempFolder tmp;
    const std::string name = "caf\xe9-\xff";
    writeSequence(tmp / ("seqs/" + name), staticBoxes(8));
    writeSequence(tmp / "seqs/plain", staticBoxes(6));
    const std::string out = tmp / "out";
    const std::string args = "--no-progress -o " + out + " --json " + (tmp / "run.json") + " " + (tmp / "seqs") + " -- " +
                             FAKE_TRACKER + " static";
    ASSERT_EQ(runTraxRun(tmp, args).status, 0);
    const Outcome report = runTraxRun(tmp, "report " + out);
    EXPECT_EQ(report.status, 0) << report.out << report.err;
    EXPECT_EQ(report.out.find("not run"), std::string::npos) << report.out;
    const Outcome resumed = runTraxRun(tmp, "--resume " + args);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("2 of 2 sequences complete and kept"), std::string::npos) << resumed.err;
}

// Frames replaced in place under the same names: the results are of other
// frames, and --resume runs the sequence again.
TEST(TraxRunResume, FramesReplacedInPlaceAreRunAgain)
{
    TempFolder tmp;
    writeSequence(tmp / "seqs/a", staticBoxes(8));
    writeSequence(tmp / "seqs/b", staticBoxes(6));
    const std::string args = "--no-progress -o " + (tmp / "out") + " " + (tmp / "seqs") + " -- " + FAKE_TRACKER +
                             " static";
    ASSERT_EQ(runTraxRun(tmp, args).status, 0);
    const fs::path frame = tmp / "seqs/b/00000003.png";
    cv::imwrite(frame.string(), cv::Mat(48, 64, CV_8UC3, cv::Scalar(40, 40, 40)));
    fs::last_write_time(frame, fs::last_write_time(frame) + std::chrono::hours(1));
    const Outcome report = runTraxRun(tmp, "report " + (tmp / "out"));
    EXPECT_EQ(report.status, 1);
    EXPECT_NE(report.out.find("b: the sequence's frame files have changed since the run"), std::string::npos)
        << report.out;
    const Outcome resumed = runTraxRun(tmp, "--resume " + args);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("1 of 2 sequences complete and kept, 1 to run"), std::string::npos) << resumed.err;
}
