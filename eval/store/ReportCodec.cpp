/*
 * Turns run and sequence reports into one line of JSON and back. The field lists, such as
 * experimentFields, are templates called with a Writer to encode and with a Reader to decode, so
 * each of their keys is spelled once for both directions. Encoding builds an ordered tree that
 * text() prints; decoding goes through parse() and then Reader, whose checks throw FieldError. The
 * public decoders catch that and the JSON library's exceptions, and answer with false or a
 * message. Fields that some records lack stay out of the shared lists and are read with optional()
 * or under a condition.
 */
#include "eval/store/ReportCodec.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// The run decoder compares this string exactly, so changing it makes run records already stored
// unreadable. A sequence report encoded on its own carries no such mark.
const char* const kFormat = "trax-run results 2";

// A field that is missing or of the wrong kind, by its name.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Because this does not return, toReal can end with it and Reader::at can dereference its iterator
// after the check. For example, "fps" and "a number" give "field fps is missing or not a number".
[[noreturn]] void badField(const std::string& key, const std::string& wanted)
{
    throw FieldError("field " + key + " is missing or not " + wanted);
}

// Doubles as JSON numbers, which print and parse exactly; the values JSON
// has no number for as the strings "nan", "inf" and "-inf".
Json real(double v)
{
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return v;
}

double toReal(const Json& j, const std::string& key)
{
    // Whole numbers pass as well, so 30 reads as 30.0. A value of another kind leaves word empty,
    // matches none of the three names and ends in badField.
    if (j.is_number()) return j.get<double>();
    const std::string word = j.is_string() ? j.get<std::string>() : "";
    if (word == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (word == "inf" || word == "-inf") return (word == "inf" ? 1 : -1) * std::numeric_limits<double>::infinity();
    badField(key, "a number");
}

// True when text is well-formed UTF-8 (what a JSON text can hold as it is).
bool isUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        // The leading bits tell how many continuation bytes follow: 110 one, 1110 two, 11110
        // three. A stray continuation byte such as 0x80, or a byte from 0xf8 up, gives -1.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xe ? 2 : (c >> 3) == 0x1e ? 3 : -1;
        // A sequence cut off by the end of the text is refused here, before the loop below would
        // index past it.
        if (extra < 0 || (extra > 0 && i + size_t(extra) >= text.size())) return false;
        // Drops the length bits of the lead byte. For c3 a9, 0xc3 & 0x1f is 3, and the loop then
        // makes 3 << 6 | 0x29, which is 0xe9.
        unsigned code = extra == 0 ? c : c & (0x3f >> extra);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = text[i + k];
            if ((d >> 6) != 0x2) return false;
            code = code << 6 | (d & 0x3f);
        }
        // Overlong forms, surrogates and numbers beyond Unicode are not UTF-8.
        static const unsigned least[] = {0, 0x80, 0x800, 0x10000};
        // The table holds the smallest code that needs each length: c0 80 decodes to 0, below the
        // 0x80 that two bytes start at, and is refused.
        if (code < least[extra] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return false;
        i += size_t(extra) + 1;
    }
    return true;
}

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The loop variable is unsigned because a negative char shifted right would index before the
    // digits. The byte 0xc3 adds "c3".
    for (unsigned char c : bytes) hex += {digits[c >> 4], digits[c & 0xf]};
    return hex;
}

// Undoes hexOf, so it takes lower-case digits only. When it returns false, bytes may already be
// cleared or partly filled; the readers that call it then throw.
bool bytesOf(const std::string& hex, std::string& bytes)
{
    if (hex.size() % 2) return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (char c : {hex[i], hex[i + 1]}) {
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) return false;
            // For "c3" the value goes from 0 to 12 and then to 12 * 16 + 3 = 195.
            value = value * 16 + d;
        }
        bytes += char(value);
    }
    return true;
}

// Writes each field of a struct into an object. A text that is not UTF-8 (a
// folder's name, say) is kept whole as "<key>_hex" beside its readable form.
struct Writer {
    Json& j;

    void operator()(const char* key, int v) { j[key] = v; }
    void operator()(const char* key, double v) { j[key] = real(v); }
    // A char pointer converts to bool in preference to std::string, so a caller has to build the
    // std::string itself to reach the text overload below.
    void operator()(const char* key, bool v) { j[key] = v; }
    void operator()(const char* key, const std::string& v)
    {
        j[key] = v;
        // The tree holds the raw bytes under the plain key until text() replaces the bad ones in
        // print; the hexadecimal copy is what lets Reader restore them.
        if (!isUtf8(v)) j[std::string(key) + "_hex"] = hexOf(v);
    }
    void operator()(const char* key, const std::vector<std::string>& v)
    {
        j[key] = v;
        if (std::all_of(v.begin(), v.end(), isUtf8)) return;
        // One bad word puts the whole list into hexadecimal, so that entry i here still belongs to
        // word i when Reader pairs them up.
        Json& hex = j[std::string(key) + "_hex"] = Json::array();
        for (const std::string& word : v) hex.push_back(hexOf(word));
    }
    void operator()(const char* key, const std::vector<double>& v)
    {
        Json& list = j[key] = Json::array();
        for (double x : v) list.push_back(real(x));
    }
};

// Reads each field of a struct from an object: every one must be there and
// of its kind.
struct Reader {
    // Only a reference is held, so the parsed tree must outlive the Reader. The same goes for
    // Writer, which also must not outlive a move of the value it writes into.
    const Json& j;

    const Json& at(const char* key) const
    {
        // On a value that is not an object, find gives end(), so a bare number where an experiment
        // should be is reported as a missing field too.
        const auto it = j.find(key);
        if (it == j.end()) badField(key, "there");
        return *it;
    }
    void operator()(const char* key, int& v) const
    {
        const Json& x = at(key);
        // The value is read as long long before it is narrowed: 3000000000 is refused here instead
        // of being cut to some other int. A number written as 5.0 is not an integer to the library
        // and is refused as well.
        if (!x.is_number_integer() || x.get<long long>() < std::numeric_limits<int>::min() ||
            x.get<long long>() > std::numeric_limits<int>::max())
            badField(key, "a whole number");
        v = x.get<int>();
    }
    void operator()(const char* key, double& v) const { v = toReal(at(key), key); }
    void operator()(const char* key, bool& v) const
    {
        if (!at(key).is_boolean()) badField(key, "true or false");
        v = at(key).get<bool>();
    }
    void operator()(const char* key, std::string& v) const
    {
        if (!at(key).is_string()) badField(key, "a text");
        v = at(key).get<std::string>();
        const auto hex = j.find(std::string(key) + "_hex");
        // bytesOf overwrites v, so the exact bytes win over the readable text, in which bad bytes
        // were replaced.
        if (hex != j.end() && (!hex->is_string() || !bytesOf(hex->get<std::string>(), v)))
            badField(std::string(key) + "_hex", "the text's bytes in hexadecimal");
    }
    void operator()(const char* key, std::vector<std::string>& v) const
    {
        v.clear();
        for (const Json& x : list(key)) {
            if (!x.is_string()) badField(key, "a list of texts");
            v.push_back(x.get<std::string>());
        }
        const auto hex = j.find(std::string(key) + "_hex");
        if (hex == j.end()) return;
        const std::string field = std::string(key) + "_hex";
        // The sizes must agree before the loop, which indexes both lists with the same i.
        if (!hex->is_array() || hex->size() != v.size()) badField(field, "the texts' bytes in hexadecimal");
        for (size_t i = 0; i < v.size(); ++i)
            if (!(*hex)[i].is_string() || !bytesOf((*hex)[i].get<std::string>(), v[i]))
                badField(field, "the texts' bytes in hexadecimal");
    }
    void operator()(const char* key, std::vector<double>& v) const
    {
        v.clear();
        for (const Json& x : list(key)) v.push_back(toReal(x, key));
    }
    const Json& list(const char* key) const
    {
        if (!at(key).is_array()) badField(key, "a list");
        return at(key);
    }
    // A field that records of earlier versions, or of runs it does not
    // concern, leave out: read when it is there.
    template <class T>
    void optional(const char* key, T& v) const
    {
        // A missing key leaves v as it was, which for a freshly made report is its default. A key
        // that is there with the wrong kind still throws.
        if (j.find(key) != j.end()) (*this)(key, v);
    }
};

// The fields of each struct, one list for writing (E const) and reading.
template <class V, class E>
void experimentFields(V& v, E& e)
{
    // A key added to this list is also demanded on reading, so records stored before the change
    // would be refused; a field that older records lack needs an optional() read instead. The
    // auto& references take over const from e when writing.
    auto& s = e.scores;
    auto& m = e.onePass;
    v("message", e.status.message);
    v("stop", e.stopFrame);
    v("results", e.resultFolder);
    v("output_error", e.outputError);
    v("warning", e.warning);
    v("boxes_digest", e.boxesDigest);
    v("times_digest", e.timesDigest);
    v("scored", s.scoredFrames);
    v("mean_overlap", s.meanOverlap);
    v("success", s.successRate);
    v("accuracy_frames", s.accuracyFrames);
    v("accuracy", s.accuracy);
    v("failures", s.failures);
    v("inits", s.initialisations);
    v("tracked", s.trackedFrames);
    v("tracking_seconds", s.trackingSeconds);
    v("fps", s.fps);
    v("init_seconds", s.initSeconds);
    v("auc", m.auc);
    v("success50", m.success50);
    v("precision20", m.precision20);
    // The key "success" above already holds the rate from e.scores, so the curve from e.onePass
    // needs a key of its own.
    v("success_curve", m.success);
    v("precision_curve", m.precision);
}

// The experiments, the frames digest and the layout are not in this list; sequenceJson and
// sequenceFrom handle them, as they are nested or may be absent.
template <class V, class S>
void sequenceFields(V& v, S& s)
{
    v("name", s.name);
    v("folder", s.folder);
    v("frames", s.frames);
    v("present", s.presentFrames);
    v("error", s.error);
    v("unfinished", s.unfinished);
    v("position", s.position);
    v("digest", s.digest);
    v("run_id", s.runId);
    v("tracker_version", s.tracker.version);
    v("tracker_name", s.tracker.name);
    v("tracker_regions", s.tracker.regions);
    v("tracker_images", s.tracker.images);
    v("tracker_sent", s.tracker.imageSent);
}

// The anchor and camera settings are left out because Reader would demand them of every run;
// writeAnchorSettings and decodeRunReport deal with them.
template <class V, class R>
void runFields(V& v, R& r)
{
    v("run_id", r.runId);
    v("command", r.command);
    v("image", r.image);
    v("timeout", r.timeout);
    v("restart", r.restart);
    v("skip_after_failure", r.settings.skipAfterFailure);
    v("burn_in", r.settings.burnIn);
    v("success_threshold", r.settings.successThreshold);
    v("raster_overlap", r.settings.rasterOverlap);
    v("eao_low", r.eaoLow);
    v("eao_high", r.eaoHigh);
    v("eao_range_name", r.eaoName);
    v("shard_index", r.shardIndex);
    v("shard_count", r.shardCount);
    v("split", r.split);
}

// The settings of the anchor experiment and of the simulated camera, kept
// only by runs that have either (records of other runs stay as they were).
void writeAnchorSettings(Json& j, const RunReport& r)
{
    const bool multistart =
        std::find(r.experiments.begin(), r.experiments.end(), ExperimentKind::Multistart) != r.experiments.end();
    // For a run that stops here, decodeRunReport finds none of the four keys and keeps the values
    // of a fresh RunReport.
    if (!multistart && !r.settings.realtime) return;
    Writer w{j};
    w("anchor_spacing", r.settings.anchorSpacing);
    w("realtime", r.settings.realtime);
    w("realtime_fps", r.settings.realtimeFps);
    w("realtime_grace", r.settings.realtimeGrace);
}

ExperimentKind experimentOf(const Json& j)
{
    // Has no value until experimentOfName sets it, so it may be used only after that call
    // succeeds.
    ExperimentKind kind;
    if (j.is_string() && experimentOfName(j.get<std::string>(), kind)) return kind;
    throw FieldError("field experiment is " + j.dump() + ", not noreset, reset or multistart");
}

// One run of the anchor experiment.
template <class V, class R>
void anchorRunFields(V& v, R& run)
{
    v("anchor", run.anchor.frame);
    v("forward", run.anchor.forward);
    v("length", run.trace.length);
    v("progress", run.trace.progress);
    v("unsent", run.unsent);
    v("overlaps", run.trace.overlaps);
}

// The fields only some experiments have: the VOT accuracy of the no-reset
// experiment, the anchor experiment's runs, and what the simulated camera
// left unsent.
void writeKindFields(Json& x, const ExperimentReport& e)
{
    Writer w{x};
    if (e.kind == ExperimentKind::NoReset) w("vot_accuracy", e.scores.votAccuracy);
    // With a rate of 0 both keys stay out, and the reader leaves both fields at their defaults.
    if (e.realtimeFps > 0) {
        w("realtime_fps", e.realtimeFps);
        w("unsent", e.scores.unsent);
    }
    if (e.kind != ExperimentKind::Multistart) return;
    w("robustness", e.scores.robustness);
    w("generated_anchors", e.generatedAnchors);
    Json& runs = x["anchor_runs"] = Json::array();
    for (const AnchorRunScore& run : e.anchorRuns) {
        // The Writer refers to an element of runs, which the next emplace_back may move, so it is
        // made anew for each run.
        Writer wy{runs.emplace_back(Json::object())};
        anchorRunFields(wy, run);
    }
}

// Needs e.kind to be set already. The first three fields are taken from any experiment that has
// them, while a multistart experiment must have the remaining ones.
void readKindFields(const Reader& r, ExperimentReport& e)
{
    r.optional("vot_accuracy", e.scores.votAccuracy);
    r.optional("realtime_fps", e.realtimeFps);
    r.optional("unsent", e.scores.unsent);
    if (e.kind != ExperimentKind::Multistart) return;
    r("robustness", e.scores.robustness);
    r("generated_anchors", e.generatedAnchors);
    for (const Json& y : r.list("anchor_runs")) {
        const Reader ry{y};
        anchorRunFields(ry, e.anchorRuns.emplace_back());
    }
}

SessionStatus::Kind statusOf(const Json& j)
{
    // Relies on the enumerators from Ok to NoAnchors being consecutive; a status added after
    // NoAnchors is not recognised until this bound moves. A value that is not a string equals no
    // name and falls through to the error.
    for (int k = SessionStatus::Ok; k <= SessionStatus::NoAnchors; ++k)
        if (j == statusName(SessionStatus::Kind(k))) return SessionStatus::Kind(k);
    throw FieldError("field status is " + j.dump() + ", not a status trax-run writes");
}

// The measures only some benchmarks cite, kept only where there are some
// (records of other sequences stay as they were).
void writeCited(Json& x, const CitedMeasures& c)
{
    Writer w{x};
    if (!c.normalisedPrecision.empty()) {
        w("normalised_precision_curve", c.normalisedPrecision);
        w("normalised_precision", c.normalisedPrecisionScore);
    }
    if (c.hasOverlapPool) {
        w("pool_overlap_sum", c.overlapPool.sum);
        w("pool_frames", c.overlapPool.frames);
        w("pool_above_half", c.overlapPool.above);
    }
}

void readCited(const Reader& r, const Json& x, CitedMeasures& c)
{
    r.optional("normalised_precision_curve", c.normalisedPrecision);
    r.optional("normalised_precision", c.normalisedPrecisionScore);
    // The key pool_frames stands for the whole pool: with it the other two keys are demanded,
    // without it they are not looked at.
    c.hasOverlapPool = x.find("pool_frames") != x.end();
    if (!c.hasOverlapPool) return;
    r("pool_overlap_sum", c.overlapPool.sum);
    r("pool_frames", c.overlapPool.frames);
    r("pool_above_half", c.overlapPool.above);
}

Json sequenceJson(const SequenceReport& s)
{
    // Starts as null and becomes an object when the first key is assigned.
    Json j;
    Writer w{j};
    sequenceFields(w, s);
    if (!s.framesDigest.empty()) w("frames_digest", s.framesDigest);
    // The two layouts read before others were are found again from the folder alone.
    if (s.layout != DatasetLayout::Vot && s.layout != DatasetLayout::Otb && s.layout != DatasetLayout::Auto)
        w("layout", std::string(layoutName(s.layout)));
    Json& experiments = j["experiments"] = Json::array();
    for (const ExperimentReport& e : s.experiments) {
        Json x{{"experiment", experimentName(e.kind)}, {"status", statusName(e.status.kind)}};
        Writer ew{x};
        experimentFields(ew, e);
        // This reference points into x. The ordered object keeps its members in a vector, so a new
        // key may move them; the segments are therefore finished before writeKindFields and
        // writeCited add keys to x.
        Json& segments = x["segments"] = Json::array();
        for (const EaoSegment& segment : e.segments) {
            Json& y = segments.emplace_back(Json{{"failed", segment.failed}});
            Writer{y}("overlaps", segment.overlaps);
        }
        writeKindFields(x, e);
        writeCited(x, e.cited);
        experiments.push_back(x);
    }
    return j;
}

SequenceReport sequenceFrom(const Json& j)
{
    SequenceReport s;
    const Reader r{j};
    sequenceFields(r, s);
    r.optional("frames_digest", s.framesDigest);
    // Stays empty when the key is absent, and parseLayout is then not called.
    std::string layout;
    r.optional("layout", layout);
    if (!layout.empty() && !parseLayout(layout, s.layout))
        throw FieldError("field layout is \"" + layout + "\", not a layout trax-run reads");
    for (const Json& x : r.list("experiments")) {
        const Reader er{x};
        ExperimentReport& e = s.experiments.emplace_back();
        // The kind comes first because readKindFields decides by it which fields to demand.
        e.kind = experimentOf(er.at("experiment"));
        e.status.kind = statusOf(er.at("status"));
        experimentFields(er, e);
        for (const Json& y : er.list("segments")) {
            EaoSegment& segment = e.segments.emplace_back();
            Reader{y}("failed", segment.failed);
            Reader{y}("overlaps", segment.overlaps);
        }
        readKindFields(er, e);
        readCited(er, x, e.cited);
    }
    return s;
}

// JSON text of j on one line: a long sequence's overlaps stay a list of
// numbers, not a line each. Bytes that are not UTF-8 (a tracker's message,
// say) become U+FFFD instead of stopping the run.
std::string text(const Json& j)
{
    // The -1 selects the one-line form, and false leaves characters beyond ASCII unescaped.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The JSON object in text; a problem when it is not whole.
std::string parse(const std::string& text, Json& j)
{
    // The false turns off parse exceptions, so broken input yields a discarded value that the next
    // line tests.
    j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return "not JSON, or cut short";
    if (!j.is_object()) return "not a JSON object";
    return "";
}

}  // namespace

std::string encodeSequenceReport(const SequenceReport& r)
{
    return text(sequenceJson(r));
}

bool decodeSequenceReport(const std::string& text, SequenceReport& r)
{
    // The report is cleared first and assigned only once sequenceFrom has finished, so after a
    // false return it is a default report and not a half-read one.
    r = SequenceReport();
    Json j;
    if (!parse(text, j).empty()) return false;
    try {
        r = sequenceFrom(j);
        return true;
    } catch (const FieldError&) {
        return false;
    } catch (const Json::exception&) {
        return false;
    }
}

std::string encodeRunReport(const RunReport& r)
{
    Json j{{"format", kFormat}};
    Writer w{j};
    runFields(w, r);
    Json& experiments = j["experiments"] = Json::array();
    for (ExperimentKind kind : r.experiments) experiments.push_back(experimentName(kind));
    // This adds keys to j and may move its members, so the experiments reference above must not be
    // used from here on.
    writeAnchorSettings(j, r);
    Json& sequences = j["sequences"] = Json::array();
    for (const SequenceReport& s : r.sequences) sequences.push_back(sequenceJson(s));
    return text(j);
}

std::string decodeRunReport(const std::string& text, RunReport& r)
{
    r = RunReport();
    Json j;
    const std::string problem = parse(text, j);
    if (!problem.empty()) return problem;
    const auto format = j.find("format");
    if (format == j.end() || !format->is_string() || *format != kFormat)
        return "not a trax-run record of this version (field format)";
    try {
        const Reader reader{j};
        // Fields go straight into r, unlike in decodeSequenceReport, so after a problem r may be
        // partly filled and the returned text has to be checked before r is used.
        runFields(reader, r);
        for (const Json& e : reader.list("experiments")) r.experiments.push_back(experimentOf(e));
        reader.optional("anchor_spacing", r.settings.anchorSpacing);
        reader.optional("realtime", r.settings.realtime);
        reader.optional("realtime_fps", r.settings.realtimeFps);
        reader.optional("realtime_grace", r.settings.realtimeGrace);
        for (const Json& s : reader.list("sequences")) r.sequences.push_back(sequenceFrom(s));
    } catch (const FieldError& e) {
        return e.what();
    } catch (const Json::exception& e) {
        return std::string("a field of an unexpected kind: ") + e.what();
    }
    return "";
}
