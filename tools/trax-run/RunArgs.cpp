/*
 * Turns the trax-run command line into a RunOptions and hands back error text instead of printing
 * or exiting. parseRunArgs walks the arguments once with one shared index: an option that needs a
 * value takes the next argument, "--" ends the walk and makes the rest the tracker command, and
 * what is left over is a sequence folder. Values are checked as they are read, while checks across
 * several options wait until the walk is over. settingsOf then copies the options that concern the
 * experiments into the form they take.
 */
#include "RunArgs.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "eval/measures/ResetMeasures.h"

namespace {

// True when the whole text is one decimal integer that fits an int. from_chars takes no leading
// space or plus sign, so " 5" and "+5" fail. "12x" fails too, but has by then stored 12 in value,
// so callers must not use value after false.
bool parseInt(const std::string& text, int& value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer catches trailing characters; the error code catches empty text and numbers
    // too large for an int.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool parseDouble(const std::string& text, double& value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan". Refusing them here lets callers check ranges with
    // plain comparisons, which a NaN would slip through.
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

std::string parseEaoRange(const std::string& text, int& low, int& high, std::string& name)
{
    // Edition names are tried before numbers, so a name without a comma does not end in the error
    // below.
    if (editionInterval(text, low, high)) {
        name = text;
        return "";
    }
    const size_t comma = text.find(',');
    int lo = 0, hi = 0;
    // The split is at the first comma, and parseInt refuses leftovers: "100,356" gives 100 and
    // 356, while "1,2,3" fails because "2,3" is not an integer. Equal ends such as "5,5" pass,
    // "356,100" does not.
    if (comma == std::string::npos || !parseInt(text.substr(0, comma), lo) ||
        !parseInt(text.substr(comma + 1), hi) || lo < 0 || hi < lo)
        return "--eao-range wants LO,HI with 0 <= LO <= HI or an edition (vot2015, vot2016, "
               "vot2017, vot2018, vot2019, vot2020, vot2021, vot2022), not \"" + text + "\"";
    // The numbers stay in lo and hi until both have passed, so a pair with one bad half is not
    // stored in part.
    low = lo;
    high = hi;
    // Without this, "--eao-range vot2018 --eao-range 10,20" would keep the edition's name beside
    // an interval that is not its own.
    name.clear();
    return "";
}

// Fields that no option sets, such as the successThreshold used for the overlap plots, keep the
// defaults of ExperimentSettings.
ExperimentSettings settingsOf(const RunOptions& options)
{
    ExperimentSettings settings;
    settings.rasterOverlap = options.rasterOverlap;
    settings.anchorSpacing = options.anchorSpacing;
    settings.realtime = options.realtime;
    settings.realtimeFps = options.realtimeFps;
    settings.realtimeGrace = options.realtimeGrace;
    return settings;
}

// The defaults and limits in this text are written out by hand: 1 job, 30 seconds, spacing 50 and
// grace 3 repeat the initialisers of RunOptions, and the ranges repeat the checks in parseRunArgs.
// A change there needs the same change here.
std::string runUsage()
{
    return "usage: trax-run [options] SEQUENCE... -- TRACKER-COMMAND [ARGUMENT...]\n"
           "\n"
           "Runs a TraX tracker over benchmark sequences as an evaluation client does,\n"
           "scores it and writes its per-frame results.\n"
           "\n"
           "SEQUENCE is a sequence folder (VOT layout: numbered frames and groundtruth.txt;\n"
           "OTB layout: img/0001.jpg... and groundtruth_rect.txt) or a dataset root as a\n"
           "benchmark's download lays it out (VOT workspace, OTB-100, GOT-10k, LaSOT,\n"
           "TrackingNet, UAV123), its layout detected. The no-reset experiment adds the\n"
           "normalised precision on LaSOT and TrackingNet sequences, AO and SR at 0.5 on\n"
           "GOT-10k ones; absent frames count as each protocol says (LaSOT's curves drop\n"
           "them, OTB's count them as misses, GOT-10k's AO and SR leave them out).\n"
           "The tracker command is run without a shell, once per initialisation.\n"
           "\n"
           "options:\n"
           "      --layout NAME       read the folders in this layout, where detection finds\n"
           "                          several: vot (workspace: list.txt, color/, one run per\n"
           "                          groundtruth_<id>.txt), otb (img/, groundtruth_rect.txt,\n"
           "                          .1.txt and .2.txt two sequences), got10k (list.txt,\n"
           "                          absence.label), lasot (<class>/<class>-<n>/img/,\n"
           "                          full_occlusion.txt, out_of_view.txt), trackingnet\n"
           "                          (TRAIN_k/ or TEST/ with frames/ and anno/), uav123\n"
           "                          (data_seq/UAV123/, anno/UAV123/, configSeqs.m for the\n"
           "                          parts' frame ranges); default auto\n"
           "  -e, --experiment WHICH  noreset, reset, multistart, both (noreset and reset,\n"
           "                          the default) or all (the three)\n"
           "  -j, --jobs N            sequences run in parallel processes (default 1)\n"
           "  -t, --timeout SECONDS   longest wait for any one tracker message\n"
           "                          (default 30; 0 waits for ever)\n"
           "      --image KIND        send images as path, memory or buffer (default: path,\n"
           "                          or the tracker's own choice when it lists no path)\n"
           "      --reinit HOW        restart: a new tracker process for every\n"
           "                          initialisation (default); same: initialise again\n"
           "                          on the same connection\n"
           "      --socket            talk over TCP (TRAX_SOCKET) instead of pipes\n"
           "  -o, --output DIR        result folder (default trax-run-results)\n"
           "      --plot              draw an overlap figure per sequence of the no-reset and\n"
           "                          reset experiments, and success, precision, EAO and\n"
           "                          accuracy-reliability figures (multistart: its EAO and\n"
           "                          accuracy-robustness figures)\n"
           "                          in DIR/plots, as PDF and PNG (matplotlib; the interpreter\n"
           "                          is $NALVEX_PLOT_PYTHON, else /usr/bin/python3)\n"
           "      --overlap RULE      area: exact intersection over union of the regions, a\n"
           "                          polygon as a polygon (default; cut to the image in the\n"
           "                          reset experiment); raster: VOT's pixel overlap, regions\n"
           "                          rounded to whole pixels and cut to the image\n"
           "      --eao-range LO,HI   the EAO's interval of lengths (frames after an\n"
           "                          initialisation), or a VOT edition's: vot2015 or\n"
           "                          vot2016 (108,371), vot2017 or vot2018 (100,356),\n"
           "                          vot2019 (46,291), vot2020, vot2021 or vot2022\n"
           "                          (115,755); default: derived from the\n"
           "                          sequences' lengths\n"
           "      --anchor-spacing K  multistart on a sequence without anchor.value: an anchor\n"
           "                          every K frames from frame 0 (default 50), each run\n"
           "                          going toward the longer side of the sequence\n"
           "      --realtime [FPS]    no reset and multistart with a simulated camera of FPS\n"
           "                          frames a second (default: the sequence's own rate from\n"
           "                          its metadata, else 30): a late answer is repeated for\n"
           "                          the frames the tracker would have missed, unsent\n"
           "      --realtime-grace G  late answers forgiven per run (default 3)\n"
           "      --frames            write the frames with ground truth and answer drawn\n"
           "      --json FILE         write a JSON summary (\"-\": standard output)\n"
           "      --csv FILE          write a CSV summary (\"-\": standard output)\n"
           "      --shard K/N         run share K of N (K from 0 to N-1, as $SLURM_ARRAY_TASK_ID\n"
           "                          with --array=0-(N-1)): the sequences are split into N\n"
           "                          shares of about equal frame counts, the same split for\n"
           "                          the same sequences whatever their order or the machine;\n"
           "                          each share writes a whole run's folder, and\n"
           "                          trax-run report DIR... merges them\n"
           "      --resume            keep the sequences whose results in DIR are complete from\n"
           "                          an earlier run with the same tracker and settings, run the\n"
           "                          rest (missing, cut off or failed); without it DIR must be\n"
           "                          empty or new\n"
           "      --run-id ID         the run's identity, recorded in DIR and checked when\n"
           "                          shares merge or a run resumes (default: a new one, or\n"
           "                          the resumed run's)\n"
           "      --list              print the names of the sequences this run (or share) would\n"
           "                          take, one a line, and run nothing\n"
           "      --no-progress       no progress line on a terminal\n"
           "      --brief             the table's rules in one line instead of a paragraph\n"
           "  -h, --help              this text\n"
           "\n"
           "Results go to DIR/<experiment>/<sequence>/<sequence>_001.txt (one line per\n"
           "frame: 1 initialised, 2 failure, 0 skipped, else x,y,width,height) and\n"
           "<sequence>_time.txt (seconds per frame); multistart to\n"
           "DIR/multistart/<sequence>/<sequence>_<anchor frame, 8 digits>.txt and _time.txt\n"
           "(\"1\", then one region a line in run order). DIR/run.json and DIR/records/ keep what\n"
           "a later report or --resume reads. Exit status: 0 when every run\n"
           "completed, 1 when a tracker or a sequence failed, 2 on a usage error.\n"
           "\n"
           "trax-run report RESULTS_DIR... scores the results of earlier runs again\n"
           "(trax-run report --help).\n";
}

// Stops at the first problem and returns its text; o then holds what was read up to that point and
// is not meant to be used. When a single-valued option is repeated, the later value replaces the
// earlier one.
std::string parseRunArgs(const std::vector<std::string>& args, RunOptions& o)
{
    // Starts from the defaults, so nothing from an earlier parse into the same struct survives.
    o = RunOptions();
    size_t i = 0;
    // Takes the argument after the option as its value and moves the shared index onto it, so the
    // loop's own ++i then steps past it instead of reading it as a folder.
    auto valueOf = [&](const std::string& option, std::string& value) -> std::string {
        // "--" is refused as a value, so "-o -- tracker" reports the missing folder instead of
        // swallowing the separator. Other text with a leading dash is accepted, which "--json -"
        // relies on.
        if (i + 1 >= args.size() || args[i + 1] == "--") return option + " needs a value";
        value = args[++i];
        return "";
    };
    for (; i < args.size(); ++i) {
        // The reference is bound to the option's own element, so a still names the option after
        // valueOf has moved i. The messages and the choice between json and csv further down
        // depend on that.
        const std::string& a = args[i];
        std::string value, problem;
        if (a == "--") {
            // The rest is taken unread, so the tracker's own options and even a second "--" reach
            // it unchanged. With "--" as the last argument the range is empty, and the check after
            // the loop reports the missing command.
            o.command.assign(args.begin() + i + 1, args.end());
            break;
        } else if (a == "-h" || a == "--help") {
            // Parsing goes on after this, so an unknown option or bad value elsewhere on the line
            // is still reported instead of the help.
            o.help = true;
        } else if (a == "-e" || a == "--experiment") {
            if (!(problem = valueOf(a, value)).empty()) return problem;
            // The list is replaced, not added to: "-e noreset -e reset" runs reset alone. The
            // kinds stand in the same order in every choice, which matters to --resume, where
            // stored experiments are compared by index.
            if (value == "noreset") o.experiments = {ExperimentKind::NoReset};
            else if (value == "reset") o.experiments = {ExperimentKind::Reset};
            else if (value == "multistart") o.experiments = {ExperimentKind::Multistart};
            else if (value == "both") o.experiments = {ExperimentKind::NoReset, ExperimentKind::Reset};
            else if (value == "all")
                o.experiments = {ExperimentKind::NoReset, ExperimentKind::Reset, ExperimentKind::Multistart};
            else return "unknown experiment \"" + value + "\" (noreset, reset, multistart, both or all)";
        } else if (a == "--anchor-spacing") {
            if (!(problem = valueOf(a, value)).empty()) return problem;
            // A spacing of 0 would put no distance between one anchor and the next, so 1 is the
            // smallest accepted.
            if (!parseInt(value, o.anchorSpacing) || o.anchorSpacing < 1)
                return "--anchor-spacing wants a whole number of frames >= 1, not \"" + value + "\"";
        } else if (a == "--realtime") {
            o.realtime = true;
            // The rate is optional: a number right after the option.
            double fps = 0;
            // No special case is needed for "--", since it does not parse as a number. "--realtime
            // 25 car" takes 25 as the rate, "--realtime car" leaves car to be read as a folder. A
            // folder named by a bare number must therefore not stand directly after this option.
            if (i + 1 < args.size() && parseDouble(args[i + 1], fps)) {
                // A number that is out of range is an error and not a folder name. 0 cannot be
                // given, as realtimeFps uses it to mean the sequence's own rate.
                if (!(fps > 0 && fps <= 1000)) return "--realtime wants a rate from 0 to 1000 frames a second";
                o.realtimeFps = fps;
                // Steps over the rate by hand, because valueOf, which does this for the other
                // options, would make the value compulsory.
                ++i;
            }
        } else if (a == "--realtime-grace") {
            if (!(problem = valueOf(a, value)).empty()) return problem;
            if (!parseInt(value, o.realtimeGrace) || o.realtimeGrace < 0)
                return "--realtime-grace wants a whole number >= 0, not \"" + value + "\"";
        } else if (a == "-j" || a == "--jobs") {
            if (!(problem = valueOf(a, value)).empty()) return problem;
            // The value is parsed straight into o.jobs and checked afterwards, so a refused number
            // may remain there; the returned error keeps it from being used.
            if (!parseInt(value, o.jobs) || o.jobs < 1 || o.jobs > 256)
                return "-j wants a whole number from 1 to 256, not \"" + value + "\"";
        } else if (a == "-t" || a == "--timeout") {
            if (!(problem = valueOf(a, value)).empty()) return problem;
            // 0 is let through because it means no limit. The upper end, 86400 seconds, is one
            // day.
            if (!parseDouble(value, o.timeout) || o.timeout < 0 || o.timeout > 86400)
                return "--timeout wants seconds from 0 to 86400, not \"" + value + "\"";
        } else if (a == "--image") {
            if (!(problem = valueOf(a, value)).empty()) return problem;
            if (value != "path" && value != "memory" && value != "buffer")
                return "unknown image kind \"" + value + "\" (path, memory or buffer)";
            // Left empty when the option is absent, which is how the job knows that no kind was
            // asked for.
            o.image = value;
        } else if (a == "--reinit") {
            if (!(problem = valueOf(a, value)).empty()) return problem;
            if (value != "restart" && value != "same")
                return "unknown re-initialisation \"" + value + "\" (restart or same)";
            o.restart = value == "restart";
        } else if (a == "--socket") {
            o.socket = true;
        } else if (a == "--layout") {
            if (!(problem = valueOf(a, value)).empty()) return problem;
            if (!parseLayout(value, o.layout))
                return "--layout wants one of " + layoutNames() + ", not \"" + value + "\"";
        } else if (a == "-o" || a == "--output") {
            if (!(problem = valueOf(a, value)).empty()) return problem;
            // An empty argument is still a value to valueOf, as with an unset shell variable in
            // quotes, so it has to be refused here.
            if (value.empty()) return "--output wants a folder";
            o.output = value;
        } else if (a == "--eao-range") {
            if (!(problem = valueOf(a, value)).empty()) return problem;
            // On success this sets the interval and the edition name together, so the two stay in
            // step.
            if (!(problem = parseEaoRange(value, o.eaoLow, o.eaoHigh, o.eaoName)).empty()) return problem;
        } else if (a == "--overlap") {
            if (!(problem = valueOf(a, value)).empty()) return problem;
            if (value != "area" && value != "raster")
                return "unknown overlap \"" + value + "\" (area or raster)";
            o.rasterOverlap = value == "raster";
        } else if (a == "--plot") {
            o.plot = true;
        } else if (a == "--frames") {
            o.frames = true;
        } else if (a == "--json" || a == "--csv") {
            if (!(problem = valueOf(a, value)).empty()) return problem;
            if (value.empty()) return a + " wants a file name";
            (a == "--json" ? o.json : o.csv) = value;
        } else if (a == "--shard") {
            if (!(problem = valueOf(a, value)).empty()) return problem;
            if (!(problem = parseShard(value, o.shard)).empty()) return problem;
        } else if (a == "--resume") {
            o.resume = true;
        } else if (a == "--run-id") {
            if (!(problem = valueOf(a, value)).empty()) return problem;
            // The empty text needs its own test: find_first_not_of finds no forbidden character in
            // it and would let it pass. The permitted set has no space, slash or quote.
            if (value.empty() || value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                         "0123456789._-") != std::string::npos)
                return "--run-id wants letters, digits, '.', '_' or '-', not \"" + value + "\"";
            o.runId = value;
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "--no-progress") {
            o.progress = false;
        } else if (a == "--brief") {
            o.brief = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // The length test lets a lone "-" through to the folders below and keeps a[0] from
            // being read on an empty argument.
            return "unknown option " + a;
        } else {
            o.sequences.push_back(a);
        }
    }
    // Help needs neither a folder nor a command, so it leaves before the checks that demand them.
    if (o.help) return "";
    // Two summaries written to one stream could not be told apart by a program reading it.
    if (o.json == "-" && o.csv == "-") return "--json and --csv cannot both go to standard output";
    if (o.sequences.empty()) return "no sequence folder given";
    // --list starts no tracker, so it is the one mode that may go without a command.
    if (o.command.empty() && !o.list) return "no tracker command given after \"--\"";
    // Reset is refused only when it stands alone: with "both", the default, or "all", the other
    // experiments still use the camera, so the option has an effect.
    if (o.realtime && std::find(o.experiments.begin(), o.experiments.end(), ExperimentKind::Reset) != o.experiments.end() &&
        o.experiments.size() == 1)
        return "--realtime applies to the noreset and multistart experiments, not to reset alone";
    return "";
}
