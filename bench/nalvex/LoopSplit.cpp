/*
 * Turns the time-stamped console lines of a tracked frame into seconds per stage. NoteRecorder
 * cuts a character stream into lines and stamps each; addFrame walks one frame's lines in order,
 * measures the gaps between chosen notes and adds them to a LoopSplit that accumulates over
 * frames. encodeSplit and decodeSplit carry the sums as text, both through forEachField, so writer
 * and reader share one list of keys. The gaps are right only if the lines stay in the order
 * written.
 */
#include "LoopSplit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace {

const char* const kElapsed = ") Time elapsed: ";

double seconds(SplitClock::duration d) { return std::chrono::duration<double>(d).count(); }

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The seconds a profiling note reports.
double noteSeconds(const std::string& text) {
    // The last marker counts, and strtod stops at the first character that is not part of a
    // number. A note without the marker reports 0 s.
    const size_t at = text.rfind(kElapsed);
    return at == std::string::npos ? 0 : std::strtod(text.c_str() + at + std::strlen(kElapsed), nullptr);
}

// The number that follows prefix at the start of text.
double numberAfter(const std::string& text, const char* prefix) {
    // Skips the prefix by length without comparing it, so callers test startsWith first.
    return std::strtod(text.c_str() + std::strlen(prefix), nullptr);
}

// Every figure of the split under its key, in the order of the text form.
template <class Split, class Visit>
void forEachField(Split& s, Visit visit) {
    visit("frames", s.frames);
    visit("loopFrames", s.loopFrames);
    visit("prunes", s.prunes);
    visit("first", s.firstFrame);
    visit("decode", s.decode);
    visit("total", s.total);
    visit("prepare", s.prepare);
    visit("before", s.before);
    for (int e = 0; e < LoopSplit::kEngines; ++e) {
        // The index becomes a suffix of the key: detect0 to goodMatches0, then detect1 and so on.
        const std::string n = std::to_string(e);
        visit("detect" + n, s.detect[e]);
        visit("describe" + n, s.describe[e]);
        visit("match" + n, s.match[e]);
        visit("vote" + n, s.vote[e]);
        visit("keypoints" + n, s.keypoints[e]);
        visit("goodMatches" + n, s.goodMatches[e]);
    }
    visit("learn", s.learn);
    visit("learnFeatures", s.learnFeatures);
    visit("learnFilter", s.learnFilter);
    visit("prune", s.prune);
    visit("recovery", s.recovery);
    visit("poolKeypoints", s.poolKeypoints);
}

}  // namespace

void NoteRecorder::put(char c) {
    if (c == '\n') {
        // Stamped when the line end arrives, so a line written in pieces carries the time of its
        // last piece. Text without a line end waits in current.
        lines.push_back({SplitClock::now(), current});
        current.clear();
    } else {
        current += c;
    }
}

int NoteRecorder::overflow(int c) {
    // No put area is set up, so characters written singly arrive here one by one.
    if (c != traits_type::eof()) put(char(c));
    return traits_type::not_eof(c);
}

std::streamsize NoteRecorder::xsputn(const char* s, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i) put(s[i]);
    return n;
}

double LoopSplit::sum(const double (&perEngine)[kEngines]) const {
    double s = 0;
    for (double v : perEngine) s += v;
    return s;
}

double LoopSplit::other() const {
    // learnFeatures and learnFilter lie inside learn and would be subtracted twice if listed;
    // decode lies outside total. A total of 30 ms with 27 ms in named stages leaves 3 ms.
    return total - prepare - before - sum(detect) - sum(describe) - sum(match) - sum(vote) - learn -
           prune - recovery;
}

double LoopSplit::limit() const { return decode + sum(detect) + sum(describe) + learnFeatures; }

void addFrame(const std::vector<NoteLine>& lines, SplitClock::time_point start,
              SplitClock::time_point end, size_t poolAfter, LoopSplit& split) {
    split.frames += 1;
    split.total += seconds(end - start);

    // Within one engine the notes come as Detected, Computed (absent when no
    // keypoint was found), Matching, Hough; notes of learning (feature calls
    // on new samples, each Computed of a positive followed by Filtered) come
    // after the last Hough, or before the loop on the first frame, and are
    // never followed by a Matching note. Pruning comes after the pool
    // statistics, Template search after Pruning.
    SplitClock::time_point prepared = start, lastVote = start;
    double poolRows = 0;
    const NoteLine* detected = nullptr;
    const NoteLine* computed = nullptr;
    const NoteLine* matched = nullptr;
    const NoteLine* frameTotal = nullptr;
    const NoteLine* poolEnd = nullptr;
    const NoteLine* pruned = nullptr;
    const NoteLine* searched = nullptr;
    // Learning's feature calls and filters seen since the last Hough note.
    double pendingFeatures = 0, pendingFilter = 0;
    // End of the previous feature note; a Computed or Filtered note is charged the gap since then.
    SplitClock::time_point lastFeature = start;
    size_t poolBefore = 0;
    int engine = 0;
    // Books the engine's detection, description and matching once its
    // matching (or, should a loop match without the note, its vote) ended at `until`.
    const auto bookEngine = [&](SplitClock::time_point until) {
        // The bound keeps an engine beyond kEngines from writing past the arrays.
        if (!detected || engine >= LoopSplit::kEngines) return;
        const double detection = noteSeconds(detected->text);
        // The Detected stamp marks the end of detection, so the time it reports is taken off the
        // gap. With "Frame #" at 2 ms and Detected at 10 ms reporting 5 ms, before gets 3 ms and
        // detect 5 ms. For a later engine such a gap is left to other().
        if (engine == 0) split.before += seconds(detected->at - prepared) - detection;
        split.detect[engine] += detection;
        // Without a Computed note description costs 0 s and matching is counted from the Detected
        // note.
        const SplitClock::time_point described = computed ? computed->at : detected->at;
        split.describe[engine] += seconds(described - detected->at);
        split.match[engine] += seconds(until - described);
        split.keypoints[engine] += numberAfter(detected->text, "Detected ");
        // Cleared so that the same detection cannot be booked again at the Hough note.
        detected = computed = nullptr;
    };
    for (const NoteLine& line : lines) {
        const std::string& text = line.text;
        if (startsWith(text, "Frame #")) {
            prepared = line.at;
        } else if (startsWith(text, "Detected ") && text.find(kElapsed) != std::string::npos) {
            detected = &line;
            computed = nullptr;
            // Added for the loop's own detections too; each Hough note zeroes the sums, so only
            // what follows the last one remains as learning.
            pendingFeatures += noteSeconds(text);
            lastFeature = line.at;
        } else if (startsWith(text, "Computed) Time elapsed: ")) {
            computed = &line;
            pendingFeatures += seconds(line.at - lastFeature);
            lastFeature = line.at;
        } else if (startsWith(text, "Filtered) Time elapsed: ")) {
            pendingFilter += seconds(line.at - lastFeature);
            lastFeature = line.at;
        } else if (startsWith(text, "Total keypoints learned (limit: ")) {
            const size_t colon = text.find("): ");
            if (colon != std::string::npos) poolRows = std::strtod(text.c_str() + colon + 3, nullptr);
        } else if (startsWith(text, "Pruning) Time elapsed: ")) {
            pruned = &line;
        } else if (startsWith(text, "Template search) Time elapsed: ")) {
            searched = &line;
        } else if (startsWith(text, "Matching (good match found: ")) {
            bookEngine(line.at);
            matched = &line;
            if (engine < LoopSplit::kEngines)
                split.goodMatches[engine] += numberAfter(text, "Matching (good match found: ");
        } else if (startsWith(text, "Hough) Time elapsed: ")) {
            // Without a Matching note the whole stretch up to Hough goes to match, and vote gets
            // nothing.
            if (matched && engine < LoopSplit::kEngines)
                split.vote[engine] += seconds(line.at - matched->at);
            else
                bookEngine(line.at);
            lastVote = line.at;
            detected = computed = matched = nullptr;
            pendingFeatures = pendingFilter = 0;
            // Advances once per Hough note, so 0 after the walk means that no vote took place.
            ++engine;
        } else if (startsWith(text, "Frame total) Time elapsed: ")) {
            frameTotal = &line;
        } else if (startsWith(text, "Training images: ")) {
            // Without this note poolBefore stays 0, no pool can be smaller, and no pruning is
            // counted.
            poolBefore = size_t(numberAfter(text, "Training images: "));
        } else if (startsWith(text, "Ratio Negative/Total: ")) {
            poolEnd = &line;
        }
    }
    split.prepare += seconds(prepared - start);
    if (engine == 0) {  // the embedded Fenwix's box: no keypoint loop ran
        split.before += seconds(end - prepared);
        return;
    }
    split.loopFrames += 1;
    split.poolKeypoints += poolRows;
    if (frameTotal) {
        // The pending sums fall within this gap, so all three figures are booked together or not
        // at all.
        split.learn += seconds(frameTotal->at - lastVote);
        split.learnFeatures += pendingFeatures;
        split.learnFilter += pendingFilter;
    }
    // Statistics ending at 4 ms, Pruning at 6 ms and Template search at 11 ms give 2 ms of prune
    // and 5 ms of recovery. A missing note books nothing for its gap.
    if (poolEnd && pruned) split.prune += seconds(pruned->at - poolEnd->at);
    if (pruned && searched) split.recovery += seconds(searched->at - pruned->at);
    // A pool smaller on return than the statistics reported was pruned.
    if (poolAfter < poolBefore) split.prunes += 1;
}

std::string encodeSplit(const LoopSplit& split) {
    std::ostringstream out;
    out.precision(9);
    const char* separator = "";
    forEachField(split, [&](const std::string& key, const auto& value) {
        out << separator << key << '=' << value;
        separator = " ";
    });
    return out.str();
}

bool decodeSplit(const std::string& text, LoopSplit& split) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        // Tokens without "=" are skipped, and a repeated key keeps its last value.
        const size_t eq = token.find('=');
        if (eq != std::string::npos) values[token.substr(0, eq)] = token.substr(eq + 1);
    }
    bool complete = true;
    forEachField(split, [&](const std::string& key, auto& value) {
        const auto found = values.find(key);
        if (found == values.end()) {
            // The visit goes on after a missing key, so on false split may be partly overwritten.
            complete = false;
            return;
        }
        std::istringstream number(found->second);
        if (!(number >> value)) complete = false;
    });
    return complete;
}
