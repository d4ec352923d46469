#include "ReportCodec.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <sstream>
#include <vector>

namespace {

std::string escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

std::string real(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

bool toReal(const std::string& text, double& v)
{
    if (text == "nan" || text == "-nan") {
        v = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool toInt(const std::string& text, int& v)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::string reals(const std::vector<double>& values)
{
    std::string text;
    for (double v : values) text += (text.empty() ? "" : " ") + real(v);
    return text;
}

bool toReals(const std::string& text, std::vector<double>& values)
{
    values.clear();
    std::istringstream words(text);
    for (std::string w; words >> w;) {
        double v = 0;
        if (!toReal(w, v)) return false;
        values.push_back(v);
    }
    return true;
}

// A segment as "failed|open v0 v1 ...".
bool toSegment(const std::string& text, EaoSegment& segment)
{
    const size_t blank = text.find(' ');
    const std::string head = text.substr(0, blank);
    if (head != "failed" && head != "open") return false;
    segment.failed = head == "failed";
    return toReals(blank == std::string::npos ? "" : text.substr(blank + 1), segment.overlaps);
}

// A curve as "auc success50 precision20 | success... | precision...".
std::string onePassText(const OnePassMeasures& m)
{
    return reals({m.auc, m.success50, m.precision20}) + " | " + reals(m.success) + " | " +
           reals(m.precision);
}

bool toOnePass(const std::string& text, OnePassMeasures& m)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
    std::vector<double> scores;
    if (parts.size() != 3 || !toReals(parts[0], scores) || scores.size() != 3) return false;
    m.auc = scores[0];
    m.success50 = scores[1];
    m.precision20 = scores[2];
    return toReals(parts[1], m.success) && toReals(parts[2], m.precision);
}

}  // namespace

std::string encodeSequenceReport(const SequenceReport& r)
{
    std::ostringstream out;
    auto put = [&](const char* key, const std::string& value) {
        out << key << '=' << escape(value) << '\n';
    };
    put("name", r.name);
    put("folder", r.folder);
    put("frames", std::to_string(r.frames));
    put("present", std::to_string(r.presentFrames));
    put("error", r.error);
    if (r.unfinished) put("unfinished", "1");
    if (r.position >= 0) put("position", std::to_string(r.position));
    put("digest", r.digest);
    put("run_id", r.runId);
    put("tracker.version", std::to_string(r.tracker.version));
    put("tracker.name", r.tracker.name);
    put("tracker.regions", r.tracker.regions);
    put("tracker.images", r.tracker.images);
    put("tracker.sent", r.tracker.imageSent);
    for (const ExperimentReport& e : r.experiments) {
        const ExperimentScores& s = e.scores;
        put("experiment", experimentName(e.kind));
        put("status", std::to_string(int(e.status.kind)));
        put("message", e.status.message);
        put("stop", std::to_string(e.stopFrame));
        put("results", e.resultFolder);
        put("output_error", e.outputError);
        put("warning", e.warning);
        put("boxes_digest", e.boxesDigest);
        put("times_digest", e.timesDigest);
        put("scored", std::to_string(s.scoredFrames));
        put("mean_overlap", real(s.meanOverlap));
        put("success", real(s.successRate));
        put("accuracy_frames", std::to_string(s.accuracyFrames));
        put("accuracy", real(s.accuracy));
        put("failures", std::to_string(s.failures));
        put("inits", std::to_string(s.initialisations));
        put("tracked", std::to_string(s.trackedFrames));
        put("tracking_seconds", real(s.trackingSeconds));
        put("fps", real(s.fps));
        put("init_seconds", real(s.initSeconds));
        put("one_pass", onePassText(e.onePass));
        for (const EaoSegment& segment : e.segments)
            put("segment", std::string(segment.failed ? "failed" : "open") +
                               (segment.overlaps.empty() ? "" : " " + reals(segment.overlaps)));
    }
    out << "end\n";
    return out.str();
}

bool decodeSequenceReport(const std::string& text, SequenceReport& r)
{
    r = SequenceReport();
    std::istringstream in(text);
    std::string line;
    ExperimentReport* e = nullptr;
    while (std::getline(in, line)) {
        if (line == "end") return true;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = line.substr(0, eq), value = unescape(line.substr(eq + 1));
        bool ok = true;
        if (key == "experiment") {
            r.experiments.emplace_back();
            e = &r.experiments.back();
            e->kind = value == "reset" ? ExperimentKind::Reset : ExperimentKind::NoReset;
            ok = value == "reset" || value == "noreset";
        } else if (key == "name") r.name = value;
        else if (key == "folder") r.folder = value;
        else if (key == "frames") ok = toInt(value, r.frames);
        else if (key == "present") ok = toInt(value, r.presentFrames);
        else if (key == "error") r.error = value;
        else if (key == "unfinished") r.unfinished = value == "1";
        else if (key == "position") ok = toInt(value, r.position);
        else if (key == "digest") r.digest = value;
        else if (key == "run_id") r.runId = value;
        else if (key == "tracker.version") ok = toInt(value, r.tracker.version);
        else if (key == "tracker.name") r.tracker.name = value;
        else if (key == "tracker.regions") r.tracker.regions = value;
        else if (key == "tracker.images") r.tracker.images = value;
        else if (key == "tracker.sent") r.tracker.imageSent = value;
        else if (!e) return false;
        else if (key == "status") {
            int kind = 0;
            ok = toInt(value, kind) && kind >= 0 && kind <= SessionStatus::ResultsUnreadable;
            e->status.kind = SessionStatus::Kind(kind);
        } else if (key == "message") e->status.message = value;
        else if (key == "stop") ok = toInt(value, e->stopFrame);
        else if (key == "results") e->resultFolder = value;
        else if (key == "output_error") e->outputError = value;
        else if (key == "warning") e->warning = value;
        else if (key == "boxes_digest") e->boxesDigest = value;
        else if (key == "times_digest") e->timesDigest = value;
        else if (key == "scored") ok = toInt(value, e->scores.scoredFrames);
        else if (key == "mean_overlap") ok = toReal(value, e->scores.meanOverlap);
        else if (key == "success") ok = toReal(value, e->scores.successRate);
        else if (key == "accuracy_frames") ok = toInt(value, e->scores.accuracyFrames);
        else if (key == "accuracy") ok = toReal(value, e->scores.accuracy);
        else if (key == "failures") ok = toInt(value, e->scores.failures);
        else if (key == "inits") ok = toInt(value, e->scores.initialisations);
        else if (key == "tracked") ok = toInt(value, e->scores.trackedFrames);
        else if (key == "tracking_seconds") ok = toReal(value, e->scores.trackingSeconds);
        else if (key == "fps") ok = toReal(value, e->scores.fps);
        else if (key == "init_seconds") ok = toReal(value, e->scores.initSeconds);
        else if (key == "one_pass") ok = toOnePass(value, e->onePass);
        else if (key == "segment") {
            e->segments.emplace_back();
            ok = toSegment(value, e->segments.back());
        }
        else return false;
        if (!ok) return false;
    }
    return false;
}

std::string encodeRunReport(const RunReport& r)
{
    std::ostringstream out;
    auto put = [&](const char* key, const std::string& value) {
        out << key << '=' << escape(value) << '\n';
    };
    put("run", "trax-run 1");
    for (const std::string& word : r.command) put("command", word);
    put("image", r.image);
    put("timeout", real(r.timeout));
    put("restart", r.restart ? "1" : "0");
    for (ExperimentKind kind : r.experiments) put("experiment", experimentName(kind));
    put("skip_after_failure", std::to_string(r.settings.skipAfterFailure));
    put("burn_in", std::to_string(r.settings.burnIn));
    put("success_threshold", real(r.settings.successThreshold));
    put("overlap", r.settings.rasterOverlap ? "raster" : "area");
    put("eao_range", std::to_string(r.eaoLow) + "," + std::to_string(r.eaoHigh));
    put("run_id", r.runId);
    put("split", r.split);
    if (r.shardCount > 1) put("shard", std::to_string(r.shardIndex) + "/" + std::to_string(r.shardCount));
    out << "sequences\n";
    for (const SequenceReport& s : r.sequences) out << encodeSequenceReport(s);
    return out.str();
}

std::string decodeRunReport(const std::string& text, RunReport& r)
{
    r = RunReport();
    const size_t split = text.find("\nsequences\n");
    if (text.rfind("run=trax-run 1\n", 0) != 0 || split == std::string::npos)
        return "not a trax-run record";
    std::istringstream in(text.substr(0, split + 1));
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return "bad line \"" + line + "\"";
        const std::string key = line.substr(0, eq), value = unescape(line.substr(eq + 1));
        bool ok = true;
        if (key == "run") continue;
        else if (key == "command") r.command.push_back(value);
        else if (key == "image") r.image = value;
        else if (key == "timeout") ok = toReal(value, r.timeout);
        else if (key == "restart") r.restart = value == "1";
        else if (key == "run_id") r.runId = value;
        else if (key == "split") r.split = value;
        else if (key == "experiment") {
            r.experiments.push_back(value == "reset" ? ExperimentKind::Reset : ExperimentKind::NoReset);
            if (value != "reset" && value != "noreset") return "unknown experiment \"" + value + "\"";
        }
        else if (key == "skip_after_failure") ok = toInt(value, r.settings.skipAfterFailure);
        else if (key == "burn_in") ok = toInt(value, r.settings.burnIn);
        else if (key == "success_threshold") ok = toReal(value, r.settings.successThreshold);
        else if (key == "overlap") r.settings.rasterOverlap = value == "raster";
        else if (key == "eao_range") {
            const size_t comma = value.find(',');
            ok = comma != std::string::npos && toInt(value.substr(0, comma), r.eaoLow) &&
                 toInt(value.substr(comma + 1), r.eaoHigh);
        } else if (key == "shard") {
            const size_t slash = value.find('/');
            ok = slash != std::string::npos && toInt(value.substr(0, slash), r.shardIndex) &&
                 toInt(value.substr(slash + 1), r.shardCount) && r.shardCount > 1;
        } else ok = false;
        if (!ok) return "bad line \"" + line + "\"";
    }
    size_t at = split + std::string("\nsequences\n").size();
    while (at < text.size()) {
        const size_t end = text.find("\nend\n", at);
        if (end == std::string::npos) return "the record ends inside a sequence";
        SequenceReport s;
        if (!decodeSequenceReport(text.substr(at, end + 5 - at), s))
            return "a sequence's record cannot be read";
        r.sequences.push_back(s);
        at = end + 5;
    }
    return "";
}
