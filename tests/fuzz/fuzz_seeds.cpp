// Writes the seed corpus of one fuzz target into a folder: ground-truth files
// of every format (and the usual damage: blanks, missing fields, huge and
// non-numeric values), generator command lines (every preset, every option,
// the limits), and a spread of byte strings for the tracker targets, whose
// input is read field by field and needs no structure.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The name is the index with at least three digits, as in /seed-007. Binary mode matters, since
// the seeds hold zero bytes and newlines that must reach the file unchanged. The folder has to
// exist: opening a stream does not create it.
void save(const std::string& folder, int index, const std::string& bytes) {
    char name[32];
    std::snprintf(name, sizeof name, "/seed-%03d", index);
    std::ofstream(folder + name, std::ios::binary) << bytes;
}

std::vector<std::string> groundTruthSeeds() {
    const std::vector<std::string> bodies = {
        "10.7,20.2,30.9,40.5\n11,21,30,40\n",
        "10,20,50,80\n50.6,80,10.4,20\n",
        "1,1,5,1,5,4,1,4\n2.5,2.5,6.5,2.5,6.5,5.5,2.5,5.5\n",
        "-3.9, 2 ,5,6\n1;2;3;4\n",
        "0,0,0,0\n0,0,1,1\n0,0,2,3\n",
        "1,2,3\n4,5,6,7,8\n",
        "1e30,1,1,1\nnan,1,2,3\ninf,0,0,0\n16777216,16777216,16777216,16777216\n",
        "1 2 3 4\n\n\n,,,,\nx,y,w,h\n",
        "-16777216,-16777216,16777216,16777216\n",
        "",
    };
    std::vector<std::string> seeds;
    // Adding a char to a string puts the raw byte 0 to 3 in front, not a digit; the ground-truth
    // target takes that byte modulo 4 as the format, 3 being the unknown one. Ten bodies in four
    // formats make 40 seeds, and the empty body still yields a one-byte input.
    for (char format = 0; format < 4; ++format)
        for (const std::string& body : bodies) seeds.push_back(format + body);
    return seeds;
}

// Ends every argument, the last included, with a zero byte, so that an empty argument would still
// be visible: "out" and "--grey" become 4 + 7 = 11 bytes.
std::string args(const std::vector<std::string>& list) {
    std::string joined;
    for (const std::string& a : list) joined += a + '\0';
    return joined;
}

std::vector<std::string> seqgenSeeds() {
    std::vector<std::string> seeds;
    for (const char* preset : {"translate", "rotate", "scale", "occlusion", "lowtexture", "grey", "small"})
        seeds.push_back(args({"out", "--preset", preset}));
    seeds.push_back(args({"out", "--frames", "3", "--size", "16x16", "--object", "4x4", "--speed", "0"}));
    seeds.push_back(args({"out", "--size", "4096x4096", "--object", "4000x4000", "--frames", "1"}));
    seeds.push_back(args({"out", "--rotate", "180", "--scale", "2", "--frames", "2", "--object", "8x8"}));
    seeds.push_back(args({"out", "--scale", "0.5", "--frames", "3", "--object", "16x16"}));
    seeds.push_back(args({"out", "--occlude", "1:3", "--frames", "3", "--grey", "--texture", "low"}));
    seeds.push_back(args({"out", "--seed", "18446744073709551615", "--quality", "1", "--speed", "1000"}));
    seeds.push_back(args({"out", "--frames", "-1"}));
    // Each side is 2^31 - 1, which a 32-bit int still holds, while the product of the two does not
    // fit.
    seeds.push_back(args({"out", "--size", "2147483647x2147483647"}));
    seeds.push_back(args({"--help"}));
    return seeds;
}

std::vector<std::string> byteSeeds() {
    std::vector<std::string> seeds;
    // The fixed seed and the standard's exact definition of mt19937 give the same bytes on every
    // run.
    std::mt19937 rng(7);
    for (int length : {8, 16, 24, 32, 48, 64, 96, 128, 200}) {
        std::string bytes(size_t(length), '\0');
        for (char& b : bytes) b = char(rng() & 0xFF);
        seeds.push_back(bytes);
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s gtmanager|seqgen_args|track FOLDER\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    std::vector<std::string> seeds;
    // An unknown kind returns before the loop that saves, so it writes no file.
    if (kind == "gtmanager")
        seeds = groundTruthSeeds();
    else if (kind == "seqgen_args")
        seeds = seqgenSeeds();
    else if (kind == "track")
        seeds = byteSeeds();
    else {
        std::fprintf(stderr, "unknown seed kind %s\n", argv[1]);
        return 2;
    }
    for (size_t i = 0; i < seeds.size(); ++i) save(argv[2], int(i), seeds[i]);
    return 0;
}
