// A scripted TraX peer for client tests: writes and expects exact bytes as
// its script says, over the channel its environment names (without guarding
// its standard streams), so that a test sees every byte a client writes and
// can answer with anything, valid or not.
//
// Script: one record per line, its text escaped with \n, \\ and \xHH:
//   S<bytes>   write the bytes with one write
//   C<bytes>   read exactly these bytes; exit 3 if they differ
//   E          expect the end of the input; exit 4 if more comes
//   W<ms>      sleep
//   X<code>    exit with that code
//   K<signal>  raise that signal
// Exits 0 at the end of the script.
#include "trax/Channel.h"
#include "trax/text.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
        } else if (text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[++i];
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SCRIPT\n", argv[0]);
        return 2;
    }
    std::ifstream script(argv[1]);
    trax::Channel channel;
    std::string error;
    if (!script || !trax::openServerChannel(channel, error, false, 10)) {
        std::fprintf(stderr, "script peer: %s\n", script ? error.c_str() : "cannot read the script");
        return 2;
    }
    std::string pending;  // read but not yet matched
    auto fill = [&](size_t wanted) {
        char buffer[65536];
        while (pending.size() < wanted) {
            size_t got = 0;
            if (channel.read(buffer, sizeof(buffer), got, trax::kNoDeadline, error) != trax::Channel::Done)
                return false;
            pending.append(buffer, got);
        }
        return true;
    };
    std::string record;
    while (std::getline(script, record)) {
        if (record.empty())
            continue;
        const std::string text = unescape(record.substr(1));
        switch (record[0]) {
        case 'S':
            if (channel.write(text.data(), text.size(), trax::kNoDeadline, error) != trax::Channel::Done) {
                std::fprintf(stderr, "script peer: cannot write: %s\n", error.c_str());
                return 5;
            }
            break;
        case 'C': {
            const bool complete = fill(text.size());
            if (!complete || pending.compare(0, text.size(), text) != 0) {
                std::fprintf(stderr, "script peer: expected %s\nscript peer: received %s\n",
                             trax::excerpt(text, 400).c_str(), trax::excerpt(pending, 400).c_str());
                return 3;
            }
            pending.erase(0, text.size());
            break;
        }
        case 'E':
            if (!pending.empty() || fill(1)) {
                std::fprintf(stderr, "script peer: expected the end, received %s\n",
                             trax::excerpt(pending, 400).c_str());
                return 4;
            }
            break;
        case 'W':
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(text.c_str())));
            break;
        case 'X':
            return std::atoi(text.c_str());
        case 'K':
            std::raise(std::atoi(text.c_str()));
            break;
        default:
            std::fprintf(stderr, "script peer: unknown record %s\n", trax::excerpt(record).c_str());
            return 2;
        }
    }
    return 0;
}
