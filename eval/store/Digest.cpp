/*
 * Computes short digests by gathering the relevant bytes or file facts into one string and hashing
 * that. The sequence digest covers the truth's content and the frame names, the frames digest
 * covers sizes and times without reading any image.
 */
#include "eval/store/Digest.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

std::string digestOf(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // The unsigned type matters: a signed byte of 0x80 or more would spread its sign over the
    // upper bits. The product wraps modulo 2^64.
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    // Sixteen digits and the closing zero; small values are padded with leading zeros.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool fileDigest(const std::string& path, std::string& digest)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream all;
    all << in.rdbuf();
    if (in.bad()) return false;
    digest = digestOf(all.str());
    return true;
}

std::string sequenceDigest(const Sequence& sequence, std::string& digest)
{
    std::ifstream in(sequence.groundTruthFile, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (!in || in.bad()) return "cannot read " + sequence.groundTruthFile;
    // A zero byte marks where the truth ends and the frame names begin.
    content << '\0';
    // Relative names let the whole dataset move without changing the digest.
    for (const std::string& frame : sequence.frames)
        content << fs::path(frame).lexically_relative(sequence.folder).string() << '\n';
    digest = digestOf(content.str());
    return "";
}

std::string framesDigest(const Sequence& sequence, std::string& digest)
{
    std::string content;
    for (const std::string& frame : sequence.frames) {
        struct stat st;
        if (::stat(frame.c_str(), &st) != 0) return "cannot read " + frame;
        // One line a frame, such as "5120 1700000000.5". Rewriting a file with the same bytes
        // still changes its time and so the digest.
        content += std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                   std::to_string(st.st_mtim.tv_nsec) + "\n";
    }
    digest = digestOf(content);
    return "";
}
