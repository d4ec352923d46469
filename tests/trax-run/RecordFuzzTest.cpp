// Stored runs edited by hand or damaged: every field of run.json and of a
// sequence record is replaced by values of other kinds, or removed, and
// `trax-run report` of the damaged folder beside a healthy one must neither
// abort nor lose the healthy one.

#include <functional>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Fixtures.h"
#include "tools/trax-run/ReportCommand.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// The keys of every object in j, with the path to the object, for removals.
void objectKeys(const Json& j, std::vector<std::pair<std::vector<std::string>, std::string>>& out,
                std::vector<std::string> path = {})
{
    // A key is listed before the keys nested under it, so whole objects and arrays get damaged as
    // well as the single values in them.
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            out.push_back({path, it.key()});
            std::vector<std::string> deeper = path;
            deeper.push_back(it.key());
            objectKeys(it.value(), out, deeper);
        }
    } else if (j.is_array()) {
        // Only the first two elements of an array are visited, which bounds the number of cases,
        // as every key listed costs 13 reports.
        for (size_t i = 0; i < std::min<size_t>(j.size(), 2); ++i) {
            std::vector<std::string> deeper = path;
            // "#" marks an array index: the path "sequences", "#1" leads to j["sequences"][1].
            // This relies on no object key starting with "#".
            deeper.push_back("#" + std::to_string(i));
            objectKeys(j[i], out, deeper);
        }
    }
}

// The result refers into j, so changing it changes j. The path must come from objectKeys on the
// same document, because operator[] on a missing key would insert a null there.
Json& walk(Json& j, const std::vector<std::string>& path)
{
    Json* at = &j;
    for (const std::string& step : path) at = step[0] == '#' ? &(*at)[std::stoul(step.substr(1))] : &(*at)[step];
    return *at;
}

// The values every field is replaced by: other kinds, extremes, emptiness.
std::vector<Json> replacements()
{
    // The large integer is the greatest signed 64-bit value, and 1e300 fits no integer type or
    // float. The last string is not valid UTF-8.
    return {Json("x"),   Json(-1),         Json(1e300),   Json(-1e300),        Json(9223372036854775807LL),
            Json(true),  Json(nullptr),    Json::array(), Json::object(),      Json(0.5),
            Json("nan"), Json(std::string(3, '\xff'))};
}

// reportMain on the folders with its output caught; the status and what it printed.
int report(const std::vector<std::string>& folders, std::string& printed)
{
    std::ostringstream out, err;
    // The buffers are local, so both streams must get their old ones back before this function
    // ends, or later output would go to destroyed objects.
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    int status = -1;
    try {
        status = reportMain(folders);
    } catch (...) {
        // An exception must not leave the streams redirected either. It is passed on so that the
        // caller's ASSERT_NO_THROW can report it.
        std::cout.rdbuf(oldOut);
        std::cerr.rdbuf(oldErr);
        throw;
    }
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    printed = out.str() + err.str();
    return status;
}

}  // namespace

TEST(StoredRunFuzz, EveryFieldDamagedNeverAbortsAndTheHealthyFolderIsReported)
{
    TempFolder tmp;
    writeSequence(tmp / "seqs/a", staticBoxes(8));
    writeSequence(tmp / "seqs/b", movingBoxes(6));
    const std::string healthy = tmp / "healthy", original = tmp / "original", damaged = tmp / "damaged";
    // With -e all the records also hold multistart fields, so those are damaged too.
    ASSERT_EQ(runTraxRun(tmp, "--no-progress -e all --anchor-spacing 3 -o " + original + " " + (tmp / "seqs") +
                                  " -- " + FAKE_TRACKER + " static")
                  .status,
              0);
    // The different tracker command lets the healthy run be recognised in the output by "shift 1".
    ASSERT_EQ(runTraxRun(tmp, "--no-progress -o " + healthy + " " + (tmp / "seqs") + " -- " + FAKE_TRACKER +
                                  " shift 1")
                  .status,
              0);
    fs::copy(original, damaged, fs::copy_options::recursive);

    int cases = 0;
    for (const std::string file : {"run.json", "records/a.json"}) {
        const Json pristine = Json::parse(readFile(original + "/" + file));
        std::vector<std::pair<std::vector<std::string>, std::string>> keys;
        objectKeys(pristine, keys);
        // An ASSERT that fails returns only from this lambda, so the loops below go on with the
        // next case.
        auto check = [&](const Json& mutated, const std::string& what) {
            // The replace handler writes U+FFFD for bytes that are not UTF-8, where the default
            // one would throw and end the test before the report.
            writeText(damaged + "/" + file, mutated.dump(-1, ' ', false, Json::error_handler_t::replace));
            std::string printed;
            int status = -1;
            // The damaged folder comes first, so the report has to get past it to reach the
            // healthy one.
            ASSERT_NO_THROW(status = report({damaged, healthy}, printed)) << file << ": " << what;
            EXPECT_TRUE(status == 0 || status == 1) << file << ": " << what << "\n" << printed;
            EXPECT_NE(printed.find("eval_fake_tracker shift 1"), std::string::npos)
                << file << ": " << what << ": the healthy folder is not reported\n" << printed;
            ++cases;
        };
        for (const auto& [path, key] : keys) {
            const std::string name = file + ":" + key;
            // Each case starts from an intact copy, so exactly one field is damaged at a time.
            Json removed = pristine;
            walk(removed, path).erase(key);
            check(removed, name + " removed");
            for (const Json& value : replacements()) {
                Json mutated = pristine;
                walk(mutated, path)[key] = value;
                check(mutated, name + " = " + value.dump(-1, ' ', false, Json::error_handler_t::replace));
            }
        }
        // The file is restored before the next one is damaged, so a failure can be traced to a
        // single file.
        writeText(damaged + "/" + file, readFile(original + "/" + file));
    }
    // Each key gives 13 cases, one removal and 12 replacements, so passing 1000 takes at least 77
    // keys.
    EXPECT_GT(cases, 1000) << "every field of both files, each at least 10 ways";
}

TEST(StoredRunFuzz, ARecordThatLostExperimentsOrSequencesIsIncomplete)
{
    TempFolder tmp;
    writeSequence(tmp / "seqs/a", staticBoxes(8));
    writeSequence(tmp / "seqs/b", staticBoxes(6));
    const std::string out = tmp / "out";
    ASSERT_EQ(runTraxRun(tmp, "--no-progress -o " + out + " " + (tmp / "seqs") + " -- " + FAKE_TRACKER + " static")
                  .status,
              0);
    const Json pristine = Json::parse(readFile(out + "/run.json"));
    // Experiments are stored in the order noreset, reset, so erase(1) takes the reset experiment
    // from b, the second sequence.
    const struct {
        const char* what;
        std::function<void(Json&)> edit;
        const char* named;
    } cases[] = {
        {"b lost its reset experiment", [](Json& j) { j["sequences"][1]["experiments"].erase(1); },
         "the record holds no reset experiment of it"},
        {"no sequences", [](Json& j) { j["sequences"] = Json::array(); }, "names no sequence"},
    };
    for (const auto& c : cases) {
        Json edited = pristine;
        c.edit(edited);
        writeText(out + "/run.json", edited.dump());
        // With the records gone, the edited run.json is what the report has to go by. In the
        // second round the folder is already missing, which remove_all accepts.
        fs::remove_all(out + "/records");
        const Outcome r = runTraxRun(tmp, "report " + out + " --json " + (tmp / "r.json"));
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE((r.out + r.err).find(c.named), std::string::npos) << c.what << ": " << r.out << r.err;
        // This is a plain text search, so it depends on the space after the colon in the written
        // summary.
        EXPECT_NE(readFile(tmp / "r.json").find("\"completed\": false"), std::string::npos) << c.what;
    }
}
