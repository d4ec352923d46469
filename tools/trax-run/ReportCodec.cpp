#include "ReportCodec.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <sstream>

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
        } else if (key == "name") r.name = value;
        else if (key == "folder") r.folder = value;
        else if (key == "frames") ok = toInt(value, r.frames);
        else if (key == "present") ok = toInt(value, r.presentFrames);
        else if (key == "error") r.error = value;
        else if (key == "tracker.version") ok = toInt(value, r.tracker.version);
        else if (key == "tracker.name") r.tracker.name = value;
        else if (key == "tracker.regions") r.tracker.regions = value;
        else if (key == "tracker.images") r.tracker.images = value;
        else if (key == "tracker.sent") r.tracker.imageSent = value;
        else if (!e) return false;
        else if (key == "status") {
            int kind = 0;
            ok = toInt(value, kind) && kind >= 0 && kind <= SessionStatus::ImageError;
            e->status.kind = SessionStatus::Kind(kind);
        } else if (key == "message") e->status.message = value;
        else if (key == "stop") ok = toInt(value, e->stopFrame);
        else if (key == "results") e->resultFolder = value;
        else if (key == "output_error") e->outputError = value;
        else if (key == "warning") e->warning = value;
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
        else return false;
        if (!ok) return false;
    }
    return false;
}
