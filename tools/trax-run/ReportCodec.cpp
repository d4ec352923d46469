/*
 * Converts sequence and run reports to JSON text and back. Encoding builds one JSON tree, a run
 * holding its sequences and a sequence its experiments, and prints it at the end. Decoding parses
 * the text, then reads the fields by name through small typed readers that throw FieldError at the
 * first one that does not fit; the two decode functions turn that into false or a message. Writer
 * and reader of each level share their key names, so a field added, renamed or retyped in one must
 * change in the other as well.
 */
#include "ReportCodec.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// Written into each run record and compared whole when one is read, so a record with another text
// here is refused before its other fields are looked at. Sequence records do not carry it.
const char* const kFormat = "trax-run results 2";

// A field that is missing or of the wrong kind, by its name.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws instead of returning, which lets the typed readers below end in it without a value to
// return.
[[noreturn]] void badField(const std::string& key, const std::string& wanted)
{
    throw FieldError("field " + key + " is missing or not " + wanted);
}

// Doubles as JSON numbers, which print and parse exactly; the values JSON
// has no number for as the strings "nan", "inf" and "-inf".
Json real(double v)
{
    // The library would print a NaN or an infinity as null, and the value would be lost on
    // reading.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return v;
}

// Reverses real(). Whole numbers are accepted too; a value that is neither a number nor one of the
// three words is a FieldError naming key.
double toReal(const Json& j, const std::string& key)
{
    if (j.is_number()) return j.get<double>();
    // An empty word stands for any other kind of value and matches none of the words below.
    const std::string word = j.is_string() ? j.get<std::string>() : "";
    if (word == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (word == "inf" || word == "-inf") return (word == "inf" ? 1 : -1) * std::numeric_limits<double>::infinity();
    badField(key, "a number");
}

Json reals(const std::vector<double>& values)
{
    Json list = Json::array();
    for (double v : values) list.push_back(real(v));
    return list;
}

// Looks up a field that must be there. On a value that is not an object, find() gives end(), so a
// list or a text in the object's place is reported as a missing field too. The reference points
// into the parsed tree and lasts as long as that does.
const Json& at(const Json& object, const std::string& key)
{
    const auto it = object.find(key);
    if (it == object.end()) badField(key, "there");
    return *it;
}

double realAt(const Json& o, const std::string& key) { return toReal(at(o, key), key); }

int toInt(const Json& j, const std::string& key)
{
    if (!j.is_number_integer() || j.get<long long>() < std::numeric_limits<int>::min() ||
        j.get<long long>() > std::numeric_limits<int>::max())
        badField(key, "a whole number");
    return j.get<int>();
}

int intAt(const Json& o, const std::string& key) { return toInt(at(o, key), key); }

std::string textAt(const Json& o, const std::string& key)
{
    const Json& j = at(o, key);
    if (!j.is_string()) badField(key, "a text");
    return j.get<std::string>();
}

bool flagAt(const Json& o, const std::string& key)
{
    const Json& j = at(o, key);
    if (!j.is_boolean()) badField(key, "true or false");
    return j.get<bool>();
}

const Json& listAt(const Json& o, const std::string& key)
{
    const Json& j = at(o, key);
    if (!j.is_array()) badField(key, "a list");
    return j;
}

// One bad element fails the whole list, under the list's own key.
std::vector<double> realsAt(const Json& o, const std::string& key)
{
    std::vector<double> values;
    for (const Json& v : listAt(o, key)) values.push_back(toReal(v, key));
    return values;
}

// Compares with the names experimentName() gives, the ones the encoder writes, so both directions
// follow the same spelling.
ExperimentKind experimentOf(const Json& j)
{
    const std::string name = j.is_string() ? j.get<std::string>() : "";
    if (name == experimentName(ExperimentKind::NoReset)) return ExperimentKind::NoReset;
    if (name == experimentName(ExperimentKind::Reset)) return ExperimentKind::Reset;
    throw FieldError("field experiment is " + j.dump() + ", not noreset or reset");
}

// Finds the status by trying the name of each kind in turn. This relies on the kinds having
// consecutive values with Ok first and ResultsUnreadable last; a kind placed outside that range
// would be written but not read back.
SessionStatus::Kind statusOf(const std::string& name)
{
    for (int k = SessionStatus::Ok; k <= SessionStatus::ResultsUnreadable; ++k)
        if (name == statusName(SessionStatus::Kind(k))) return SessionStatus::Kind(k);
    throw FieldError("field status is \"" + name + "\", not a status trax-run writes");
}

// Each inner pair of a text and a value becomes a member of a JSON object, in the order given, as
// ordered_json keeps it. Measures that are doubles go through real(), since they may be NaN;
// counts and texts go in directly.
Json experimentJson(const ExperimentReport& e)
{
    const ExperimentScores& s = e.scores;
    const OnePassMeasures& m = e.onePass;
    Json segments = Json::array();
    // The list is an array already, so each push_back adds one object with two members.
    for (const EaoSegment& segment : e.segments)
        segments.push_back({{"failed", segment.failed}, {"overlaps", reals(segment.overlaps)}});
    return {{"experiment", experimentName(e.kind)}, {"status", statusName(e.status.kind)},
            {"message", e.status.message}, {"stop", e.stopFrame}, {"results", e.resultFolder},
            {"output_error", e.outputError}, {"warning", e.warning}, {"boxes_digest", e.boxesDigest},
            {"times_digest", e.timesDigest}, {"scored", s.scoredFrames}, {"mean_overlap", real(s.meanOverlap)},
            {"success", real(s.successRate)}, {"accuracy_frames", s.accuracyFrames},
            {"accuracy", real(s.accuracy)}, {"failures", s.failures}, {"inits", s.initialisations},
            {"tracked", s.trackedFrames}, {"tracking_seconds", real(s.trackingSeconds)}, {"fps", real(s.fps)},
            {"init_seconds", real(s.initSeconds)},
            {"one_pass",
             {{"auc", real(m.auc)}, {"success50", real(m.success50)}, {"precision20", real(m.precision20)},
              {"success", reals(m.success)}, {"precision", reals(m.precision)}}},
            {"segments", segments}};
}

// Reads back what experimentJson writes. The order of reading only decides which bad field is
// named first, as the first one throws.
ExperimentReport experimentFrom(const Json& j)
{
    ExperimentReport e;
    ExperimentScores& s = e.scores;
    OnePassMeasures& m = e.onePass;
    e.kind = experimentOf(at(j, "experiment"));
    e.status = {statusOf(textAt(j, "status")), textAt(j, "message")};
    e.stopFrame = intAt(j, "stop");
    e.resultFolder = textAt(j, "results");
    e.outputError = textAt(j, "output_error");
    e.warning = textAt(j, "warning");
    e.boxesDigest = textAt(j, "boxes_digest");
    e.timesDigest = textAt(j, "times_digest");
    s.scoredFrames = intAt(j, "scored");
    s.meanOverlap = realAt(j, "mean_overlap");
    s.successRate = realAt(j, "success");
    s.accuracyFrames = intAt(j, "accuracy_frames");
    s.accuracy = realAt(j, "accuracy");
    s.failures = intAt(j, "failures");
    s.initialisations = intAt(j, "inits");
    s.trackedFrames = intAt(j, "tracked");
    s.trackingSeconds = realAt(j, "tracking_seconds");
    s.fps = realAt(j, "fps");
    s.initSeconds = realAt(j, "init_seconds");
    const Json& onePass = at(j, "one_pass");
    m.auc = realAt(onePass, "auc");
    m.success50 = realAt(onePass, "success50");
    m.precision20 = realAt(onePass, "precision20");
    m.success = realsAt(onePass, "success");
    m.precision = realsAt(onePass, "precision");
    // The braces fill EaoSegment by position, overlaps before failed, the reverse of the order in
    // the JSON text; a change to the order of its members must be followed here.
    for (const Json& segment : listAt(j, "segments"))
        e.segments.push_back({realsAt(segment, "overlaps"), flagAt(segment, "failed")});
    return e;
}

// Used both for a record of its own and for the entries of a run's sequence list, so a change here
// alters both texts.
Json sequenceJson(const SequenceReport& r)
{
    Json experiments = Json::array();
    for (const ExperimentReport& e : r.experiments) experiments.push_back(experimentJson(e));
    return {{"name", r.name}, {"folder", r.folder}, {"frames", r.frames}, {"present", r.presentFrames},
            {"error", r.error}, {"unfinished", r.unfinished}, {"position", r.position}, {"digest", r.digest},
            {"run_id", r.runId},
            {"tracker",
             {{"version", r.tracker.version}, {"name", r.tracker.name}, {"regions", r.tracker.regions},
              {"images", r.tracker.images}, {"sent", r.tracker.imageSent}}},
            {"experiments", experiments}};
}

// Builds the report in a local value, so a FieldError on the way leaves nothing half filled with
// the caller.
SequenceReport sequenceFrom(const Json& j)
{
    SequenceReport r;
    r.name = textAt(j, "name");
    r.folder = textAt(j, "folder");
    r.frames = intAt(j, "frames");
    r.presentFrames = intAt(j, "present");
    r.error = textAt(j, "error");
    r.unfinished = flagAt(j, "unfinished");
    r.position = intAt(j, "position");
    r.digest = textAt(j, "digest");
    r.runId = textAt(j, "run_id");
    const Json& tracker = at(j, "tracker");
    r.tracker.version = intAt(tracker, "version");
    r.tracker.name = textAt(tracker, "name");
    r.tracker.regions = textAt(tracker, "regions");
    r.tracker.images = textAt(tracker, "images");
    r.tracker.imageSent = textAt(tracker, "sent");
    for (const Json& e : listAt(j, "experiments")) r.experiments.push_back(experimentFrom(e));
    return r;
}

// JSON text of j. Bytes that are not UTF-8 (a tracker's message, say) become
// U+FFFD instead of stopping the run.
std::string text(const Json& j)
{
    // Indents by one blank and leaves non-ASCII characters as they are. Without the replace
    // handler, dump() throws on invalid UTF-8.
    return j.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The JSON object in text; a problem when it is not whole.
std::string parse(const std::string& text, Json& j)
{
    // With exceptions switched off, a syntax error gives a discarded value, which is tested before
    // the kind. A record cut short lacks its closing brace and ends up here.
    j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return "not JSON, or cut short";
    if (!j.is_object()) return "not a JSON object";
    return "";
}

}  // namespace

// The text has no format mark; decodeSequenceReport relies on the fields alone.
std::string encodeSequenceReport(const SequenceReport& r)
{
    return text(sequenceJson(r));
}

// On false, r is an empty report and not a partly read one: it is reset first and assigned only
// once sequenceFrom has read everything.
bool decodeSequenceReport(const std::string& text, SequenceReport& r)
{
    r = SequenceReport();
    Json j;
    if (!parse(text, j).empty()) return false;
    try {
        r = sequenceFrom(j);
        return true;
    } catch (const FieldError&) {
        return false;
    }
}

// Covers the settings along with the results. The interval and the share are stored as lists of
// two numbers, and the kind of overlap as a word, which decodeRunReport checks against the same
// two words.
std::string encodeRunReport(const RunReport& r)
{
    Json experiments = Json::array(), sequences = Json::array();
    for (ExperimentKind kind : r.experiments) experiments.push_back(experimentName(kind));
    for (const SequenceReport& s : r.sequences) sequences.push_back(sequenceJson(s));
    const ExperimentSettings& s = r.settings;
    return text(Json{{"format", kFormat}, {"run_id", r.runId}, {"command", r.command}, {"image", r.image},
                {"timeout", real(r.timeout)}, {"restart", r.restart}, {"experiments", experiments},
                {"skip_after_failure", s.skipAfterFailure}, {"burn_in", s.burnIn},
                {"success_threshold", real(s.successThreshold)}, {"overlap", s.rasterOverlap ? "raster" : "area"},
                {"eao_range", {r.eaoLow, r.eaoHigh}}, {"shard", {r.shardIndex, r.shardCount}},
                {"split", r.split}, {"sequences", sequences}});
}

// Gives empty text on success, otherwise what is wrong. The fields go straight into r, so after a
// FieldError it holds those read before the bad one and should not be used.
std::string decodeRunReport(const std::string& text, RunReport& r)
{
    r = RunReport();
    Json j;
    const std::string problem = parse(text, j);
    if (!problem.empty()) return problem;
    // Tested ahead of the fields, so a record of another format gets this message and not one
    // about some missing field.
    if (j.value("format", "") != kFormat) return "not a trax-run record of this version (field format)";
    try {
        r.runId = textAt(j, "run_id");
        for (const Json& word : listAt(j, "command")) {
            if (!word.is_string()) badField("command", "a list of texts");
            r.command.push_back(word.get<std::string>());
        }
        r.image = textAt(j, "image");
        r.timeout = realAt(j, "timeout");
        r.restart = flagAt(j, "restart");
        for (const Json& e : listAt(j, "experiments")) r.experiments.push_back(experimentOf(e));
        r.settings.skipAfterFailure = intAt(j, "skip_after_failure");
        r.settings.burnIn = intAt(j, "burn_in");
        r.settings.successThreshold = realAt(j, "success_threshold");
        const std::string overlap = textAt(j, "overlap");
        // Any other word is refused; the comparison below would otherwise take it for area.
        if (overlap != "area" && overlap != "raster") badField("overlap", "area or raster");
        r.settings.rasterOverlap = overlap == "raster";
        // Both pairs are read the same way, through pointers to their two targets: a stored
        // "shard" of [1, 4] sets shardIndex to 1 and shardCount to 4. A list of another length is
        // refused before its elements are used.
        for (const auto& [key, low, high] : {std::tuple{"eao_range", &r.eaoLow, &r.eaoHigh},
                                             std::tuple{"shard", &r.shardIndex, &r.shardCount}}) {
            const Json& pair = listAt(j, key);
            if (pair.size() != 2) badField(key, "a pair of whole numbers");
            *low = toInt(pair[0], key);
            *high = toInt(pair[1], key);
        }
        r.split = textAt(j, "split");
        for (const Json& s : listAt(j, "sequences")) r.sequences.push_back(sequenceFrom(s));
    } catch (const FieldError& e) {
        return e.what();
    }
    return "";
}
