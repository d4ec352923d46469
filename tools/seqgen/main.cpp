// seqgen: writes a deterministic synthetic tracking sequence into a folder.

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "SeqgenArgs.h"
#include "SequenceGenerator.h"

// Parses the arguments, generates the sequence and prints a one-line summary. The exit code is 0
// for success or help, 1 when generation throws and 2 for bad arguments.
int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    const std::vector<std::string> args(argv + 1, argv + argc);
    SeqgenCommand command;
    const std::string problem = parseSeqgenArgs(args, command);
    // Help is tested before the problem text, so a command with help set prints the usage on
    // standard output and succeeds even if the parser also reported a problem.
    if (command.help) {
        std::cout << seqgenUsage();
        return 0;
    }
    if (!problem.empty()) {
        std::cerr << "seqgen: " << problem << "\n" << seqgenUsage();
        return 2;
    }

    const SequenceOptions& o = command.options;
    const auto start = std::chrono::steady_clock::now();
    try {
        generateSequence(o, command.outDir);
    } catch (const std::exception& e) {
        std::cerr << "seqgen: " << e.what() << "\n";
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Reached only after generation succeeded, so the summary never describes a failed run. The
    // seed is cast to match %llu.
    std::printf("seqgen: %d frames %dx%d %s %s, object %dx%d, speed %g, rotate %g, scale %g, "
                "occlude %d:%d, seed %llu, quality %d, %.2f s -> ",
                o.frames, o.frameSize.width, o.frameSize.height, o.grey ? "grey" : "colour",
                o.texture == SequenceTexture::Low ? "low-texture" : "textured", o.objectSize.width,
                o.objectSize.height, o.speed, o.rotation, o.scale, o.occludeFirst, o.occludeLast,
                (unsigned long long)o.seed, o.quality, seconds);
    std::printf("%s\n", command.outDir.c_str());
    return 0;
}
