// Recorded TraX sessions between the reference client and reference trackers,
// as byte streams in both directions, for replay tests and the fuzz corpus.
#pragma once

#include <string>
#include <vector>

namespace sessions {

// One line of a session: 'S' written by the tracker, 'C' by the client.
struct Line {
    char from;
    std::string bytes;  // including the final LF
};

struct Session {
    std::string name;
    std::vector<Line> lines;

    // All bytes one side wrote, in order. Lines that are not protocol
    // messages (a tracker's own prints) are left out unless asked for.
    std::string stream(char from, bool withStrayLines = false) const;
};

// <SEQ> stands for the sequence folder and <JPEG> for the base64 of the
// JPEG the client sent; both are replaced by the given texts.
Session sessionA(const std::string& seq);  // version 4, standard streams, "Static"
Session sessionB(const std::string& seq);  // version 3, "Static"
Session sessionC(const std::string& seq);  // version 4, rectangle only, two states for one frame
Session sessionD(const std::string& jpeg);  // version 3, buffer images, 20 frames
Session sessionE4();                        // version 4, re-initialisation on one connection
Session sessionE3();                        // version 3, the same
Session sessionF(const std::string& seq);  // version 4 over TCP: A without prints and parameter
Session sessionV1(const std::string& seq);  // a hello without version: version 1

std::vector<Session> allSessions(const std::string& seq, const std::string& jpeg);

}  // namespace sessions
