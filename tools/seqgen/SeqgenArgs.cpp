/*
 * Converts the argument list into a SeqgenCommand in two passes: the first loads the preset, the
 * second applies the explicit options over it. Small parsers turn each value into a number, size
 * or range and accept it only when the whole text fits. Errors travel back as message texts, the
 * first one ending the parse. The finished options go through validateOptions, which checks ranges
 * and combinations that single values cannot show.
 */
#include "SeqgenArgs.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The bounds are inclusive, and value is left alone on failure.
bool parseLong(const std::string& text, long long lo, long long hi, long long& value)
{
    // strtoll would skip leading blanks, so the characters are checked first. Misplaced signs such
    // as "4-5" pass this test but stop the conversion early and fail the end check below.
    if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos)
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise be taken for a new one.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

bool parseInt(const std::string& text, int& value)
{
    long long v = 0;
    // The int limits are applied before the cast, so "3000000000" is refused rather than narrowed.
    if (!parseLong(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v))
        return false;
    value = int(v);
    return true;
}

bool parseDouble(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", which isfinite refuses; the end check refuses trailing
    // text as in "2px".
    if (errno != 0 || *end != '\0' || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// "640x480"
bool parseSize(const std::string& text, cv::Size& size)
{
    // Splits at the first 'x', so "640x480x3" leaves "480x3", which parseInt refuses. Zero and
    // negative sides pass here and are left to validateOptions.
    const size_t x = text.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !parseInt(text.substr(0, x), w) || !parseInt(text.substr(x + 1), h))
        return false;
    size = {w, h};
    return true;
}

// "40:55"
bool parseRange(const std::string& text, int& first, int& last)
{
    const size_t colon = text.find(':');
    // first may already be changed when the second number is bad, so the values count only if the
    // result is true.
    return colon != std::string::npos && parseInt(text.substr(0, colon), first) &&
           parseInt(text.substr(colon + 1), last);
}

bool parseSeed(const std::string& text, std::uint64_t& seed)
{
    // Seeds use the full unsigned 64-bit range, beyond what parseLong covers. Signs are refused
    // because strtoull would accept "-1" and wrap it to the largest value.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    seed = v;
    return true;
}

std::string presetList()
{
    std::string list;
    for (const std::string& name : presetNames())
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

}  // namespace

std::string seqgenUsage()
{
    return "usage: seqgen OUT_DIR [--frames N] [--size WxH] [--object WxH] [--speed PX]\n"
           "              [--rotate DEG] [--scale FACTOR_PER_FRAME] [--texture textured|low]\n"
           "              [--grey] [--occlude FIRST:LAST] [--seed N] [--quality Q]\n"
           "              [--preset NAME]\n"
           "Writes a synthetic sequence: frames 00000001.jpg, ... and groundtruth.txt.\n"
           "Presets: " + presetList() + ".\n";
}

// On an error or on help the command may be partly filled, so its options are ready for use only
// when the text is empty and help is false.
std::string parseSeqgenArgs(const std::vector<std::string>& args, SeqgenCommand& command)
{
    command = SeqgenCommand();
    // The preset first, so that explicit options refine it.
    for (size_t i = 0; i < args.size(); ++i) {
        // If --preset is given twice the last one wins outright, since presetOptions starts again
        // from the defaults.
        if (args[i] != "--preset")
            continue;
        if (i + 1 == args.size())
            return "option --preset needs a value";
        if (!presetOptions(args[i + 1], command.options))
            return "unknown preset \"" + args[i + 1] + "\" (known: " + presetList() + ")";
    }

    SequenceOptions& o = command.options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Returns before the output folder and the options are checked, so "--help" works
            // alone. An unknown preset is still reported first, by the pass above.
            command.help = true;
            return {};
        }
        if (arg == "--grey") {
            o.grey = true;
            continue;
        }
        // Option values do not reach this test, because the code below consumes them with ++i;
        // "--rotate -2" therefore works.
        if (arg.rfind("--", 0) != 0) {
            if (!command.outDir.empty())
                return "more than one output folder: \"" + command.outDir + "\" and \"" + arg + "\"";
            command.outDir = arg;
            continue;
        }
        static const char* const valued[] = {"--frames", "--size", "--object", "--speed",
                                             "--rotate", "--scale", "--texture", "--occlude",
                                             "--seed", "--quality", "--preset"};
        bool known = false;
        for (const char* name : valued)
            known = known || arg == name;
        // Tested before the missing value, so an unknown option at the end of the line is reported
        // as unknown.
        if (!known)
            return "unknown option \"" + arg + "\"";
        if (i + 1 == args.size())
            return "option " + arg + " needs a value";
        const std::string& value = args[++i];

        // Stays true for --preset, which has no branch below: its value was applied in the first
        // pass and is just skipped here.
        bool ok = true;
        if (arg == "--frames")
            ok = parseInt(value, o.frames);
        else if (arg == "--size")
            ok = parseSize(value, o.frameSize);
        else if (arg == "--object")
            ok = parseSize(value, o.objectSize);
        else if (arg == "--speed")
            ok = parseDouble(value, o.speed);
        else if (arg == "--rotate")
            ok = parseDouble(value, o.rotation);
        else if (arg == "--scale")
            ok = parseDouble(value, o.scale);
        else if (arg == "--texture") {
            ok = value == "textured" || value == "low";
            o.texture = value == "low" ? SequenceTexture::Low : SequenceTexture::Textured;
        } else if (arg == "--occlude")
            ok = parseRange(value, o.occludeFirst, o.occludeLast);
        else if (arg == "--seed")
            ok = parseSeed(value, o.seed);
        else if (arg == "--quality")
            ok = parseInt(value, o.quality);
        if (!ok)
            return "bad value \"" + value + "\" for " + arg;
    }

    if (command.outDir.empty())
        return "no output folder given";
    // Done last because the checks depend on each other: the occlusion range on the frame count,
    // the object size on the frame size, whatever order they were given in.
    return validateOptions(o);
}
