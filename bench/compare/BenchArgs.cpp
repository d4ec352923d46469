/*
 * Reads the compare_bench command line in one pass from left to right. Each option fills a local
 * BenchOptions, with splitList and toCount checking lists and numbers, and the first bad argument
 * ends the pass with its message. The caller's options are assigned only after the whole line has
 * been accepted, and when an option is repeated the later value wins.
 */
#include "BenchArgs.h"

#include <exception>
#include <sstream>

namespace {

// Empty items are dropped, so "A,,B," gives A and B, and "," gives an empty list, which the
// callers reject.
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) items.push_back(item);
    return items;
}

// stoi stops at the first character that is no digit, so comparing `used` with the length rejects
// "4x". It throws on text without a number and on overflow. value may already be overwritten when
// the result is false.
bool toCount(const std::string& text, int& value)
{
    try {
        size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size() && value >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string parseBenchArgs(const std::vector<std::string>& args, const std::string& dataDefault,
                           BenchOptions& options)
{
    BenchOptions o;
    o.data = dataDefault;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advancing i consumes the value, so the loop does not read it again as an option.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            // Parsing goes on after this, so a bad argument further along still returns an error.
            o.help = true;
        } else if (a == "--quick") {
            o.quick = true;
        } else if (a == "--report-only") {
            o.reportOnly = true;
        } else if (a == "--bin") {
            if (!value(o.bin)) return "--bin needs a folder";
        } else if (a == "--data") {
            if (!value(o.data)) return "--data needs a folder (or \"none\")";
            // An empty folder is how the options say that there are no real sequences.
            if (o.data == "none") o.data.clear();
        } else if (a == "--out") {
            if (!value(o.out) || o.out.empty()) return "--out needs a folder";
        } else if (a == "-j" || a == "--jobs") {
            if (!value(v) || !toCount(v, o.jobs) || o.jobs == 0) return a + " needs a positive number";
        } else if (a.rfind("-j", 0) == 0 && a.size() > 2) {
            // The joined form, as in "-j8"; a bare "-j" was taken by the branch above.
            if (!toCount(a.substr(2), o.jobs) || o.jobs == 0) return "-j needs a positive number";
        } else if (a == "--frames") {
            if (!value(v) || !toCount(v, o.maxFrames) || o.maxFrames < 2)
                return "--frames needs a number of at least 2";
        } else if (a == "--trackers") {
            if (!value(v) || (o.trackers = splitList(v)).empty()) return "--trackers needs names";
        } else if (a == "--sequences") {
            if (!value(v) || (o.sequences = splitList(v)).empty()) return "--sequences needs names";
        } else if (a == "--opencv-start") {
            if (!value(v) || (v != "next" && v != "same")) return "--opencv-start needs next or same";
            o.openCVStart = v == "same" ? StartImage::Same : StartImage::Next;
        } else {
            return "unknown argument: " + a;
        }
    }
    // Done after the loop so that the order of the options does not matter: "--quick --frames 20"
    // and the reverse both keep 20.
    if (o.quick && o.maxFrames == 0) o.maxFrames = 50;
    options = o;
    return "";
}

std::string benchUsage()
{
    return "usage: compare_bench [--out DIR] [-j N] [--quick] [--frames N] [--bin DIR]\n"
           "                     [--data DIR|none] [--trackers A,B,..] [--sequences A,B,..]\n"
           "                     [--opencv-start next|same] [--report-only]\n"
           "Runs our trackers over TraX and OpenCV's trackers in process on the real sequences\n"
           "of the data folder and on a generated set, and prints one table per sequence and a\n"
           "summary; writes report.md, plots/ (PDF and PNG) and the per-frame results under --out.\n"
           "  --quick         the first 50 frames of every sequence, TLD left out\n"
           "  --frames N      use only the first N frames of every sequence\n"
           "  --opencv-start  the image OpenCV's trackers start on: next (default; what our\n"
           "                  TraX loop gives ours: frame 1's box on frame 2's image) or same\n"
           "  --report-only   run nothing; write the report and plots again from the results\n"
           "                  already in --out (give the same selection options as the run)\n";
}
