#pragma once
// Reads the seqgen command line into sequence options, so that the program's
// checks can be tested without running it.

#include <string>
#include <vector>

#include "SequenceGenerator.h"

struct SeqgenCommand {
    SequenceOptions options;
    std::string outDir;
    bool help = false;  // --help: print the usage and stop
};

// args without the program name. Returns an empty text on success, otherwise
// the message to show; a --preset is applied first, the other options then
// override it wherever they stand.
std::string parseSeqgenArgs(const std::vector<std::string>& args, SeqgenCommand& command);

std::string seqgenUsage();
