// Writes the seed corpus of the fuzz target into a folder: the streams of
// every recorded session in both directions, each of their lines, and a few
// messages with images and regions of every kind.
#include "sessions.h"
#include "trax/Image.h"
#include "trax/Message.h"
#include "trax/Region.h"
#include "trax/codes.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

void save(const std::string& folder, const std::string& name, const std::string& bytes)
{
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // A short stand-in for the JPEG of the buffer session keeps seeds small.
    for (const sessions::Session& session : sessions::allSessions("/data/ball1", "/9j/4AAQSkZJRgABAQ==")) {
        save(folder, session.name + "-client", session.stream('C', true));
        save(folder, session.name + "-tracker", session.stream('S', true));
        for (size_t i = 0; i < session.lines.size(); ++i)
            save(folder, session.name + "-line" + std::to_string(i), session.lines[i].bytes);
    }
    const trax::Image images[] = {
        trax::Image::createMemory(2, 2, trax::TRAX_IMAGE_MEMORY_GRAY8, {1, 2, 3, 4}),
        trax::Image::createMemory(1, 1, trax::TRAX_IMAGE_MEMORY_GRAY16, {2, 1}),
        trax::Image::createMemory(1, 2, trax::TRAX_IMAGE_MEMORY_RGB, {10, 20, 30, 40, 50, 60}),
        trax::Image::createBuffer({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}),
        trax::Image::createPath("/with \"quote\"\nand=equals.jpg"),
        trax::Image::createUrl("http://example.invalid/x.jpg"),
    };
    int n = 0;
    for (const trax::Image& image : images)
        save(folder, "image" + std::to_string(n++), trax::formatMessage(trax::TRAX_FRAME, {image.encode()}));
    const char* regions[] = {"mask:480,400,4,2,1,3,2,2", "nan,nan,nan,2", "poly:0,0,1,0,1,1", "special:-1",
                             "1e-3,-2.5e2,+3,4"};
    n = 0;
    for (const char* region : regions)
        save(folder, "region" + std::to_string(n++), trax::formatMessage(trax::TRAX_STATE, {region}));
    return 0;
}
