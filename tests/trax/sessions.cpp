/*
 * Rebuilds recorded TraX conversations from transcripts held as string literals. Most session
 * functions assemble their text, fill in placeholders and hand it to parse, which splits it into
 * lines tagged with the side that wrote them; session F is derived from A instead. Callers walk
 * the lines in order or join one side's bytes with stream. Replay compares these bytes exactly, so
 * spacing inside the literals matters, including the blank before a closing $.
 */
#include "sessions.h"

#include <sstream>

namespace sessions {

namespace {

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty, or the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Reads a transcript in the notation "S> bytes$" / "C> bytes$" ($ = LF).
Session parse(const std::string& name, std::string transcript, const std::string& seq,
              const std::string& jpeg = "")
{
    // Placeholders are filled before the text is split, so a replacement with a line break in it
    // would tear its line apart.
    replaceAll(transcript, "<SEQ>", seq);
    replaceAll(transcript, "<JPEG>", jpeg);
    Session session{name, {}};
    std::istringstream in(transcript);
    std::string line;
    while (std::getline(in, line)) {
        // Four characters are the side letter, '>', a blank and '$'. The empty line that follows
        // the opening of a raw literal is dropped here too.
        if (line.size() < 4 || line[1] != '>' || line.back() != '$')
            continue;
        // Cuts three characters in front and the '$' behind: "S> OUT: INIT$" has 13 characters, so
        // 9 are kept, "OUT: INIT", and the LF is added.
        session.lines.push_back({line[0], line.substr(3, line.size() - 4) + "\n"});
    }
    return session;
}

// Both hellos end without a line break; the literal appended to them must start with one, or the
// first client line would merge into the hello.
const char* const kStaticHello4 =
    R"(S> @@TRAX:hello "trax.name=Static" "trax.family=Demo" "trax.multiobject=1" "trax.image=path;url;memory;buffer;" "trax.region=rectangle;polygon;mask;" "trax.description=Static demo tracker" "trax.version=4" "trax.channels=color;" $)";
const char* const kStaticHello3 =
    R"(S> @@TRAX:hello "trax.name=Static" "trax.family=Demo" "trax.image=path;url;memory;buffer;" "trax.region=rectangle;polygon;mask;" "trax.description=Static demo tracker" "trax.version=3" "trax.channels=color;" $)";
// The corners span x 492 to 539 and y 417 to 463, which is the box 492,417,47,46 that session C
// uses.
const char* const kPolygon = "492.0000,463.0000,539.0000,463.0000,539.0000,417.0000,492.0000,417.0000";

}  // namespace

// A line counts as a message if it starts with the 7 characters "@@TRAX:"; a shorter line simply
// compares unequal.
std::string Session::stream(char from, bool withStrayLines) const
{
    std::string bytes;
    for (const Line& line : lines)
        if (line.from == from && (withStrayLines || line.bytes.compare(0, 7, "@@TRAX:") == 0))
            bytes += line.bytes;
    return bytes;
}

// In this shape initialize carries the region alone, and the first frame brings the image and the
// parameter. The tracker's state comes after that frame.
Session sessionA(const std::string& seq)
{
    std::string t = std::string(kStaticHello4) + R"(
C> @@TRAX:initialize "POLY" $
C> @@TRAX:frame "file://<SEQ>/imgs/00000001.jpg" "threshold=0.5" $
S> @@TRAX:state "POLY" $
S> OUT: START$
S> OUT: INIT$
C> @@TRAX:frame "file://<SEQ>/imgs/00000002.jpg" $
S> @@TRAX:state "POLY" $
S> OUT: FRAME$
C> @@TRAX:frame "file://<SEQ>/imgs/00000003.jpg" $
S> @@TRAX:state "POLY" $
S> OUT: FRAME$
C> @@TRAX:frame "file://<SEQ>/imgs/00000004.jpg" $
S> @@TRAX:state "POLY" $
S> OUT: FRAME$
C> @@TRAX:quit "trax.reason=" $
S> OUT: QUITTING$
)";
    replaceAll(t, "POLY", kPolygon);
    return parse("A", t, seq);
}

// Here initialize carries image, region and parameter together, and the tracker answers it
// directly with a state.
Session sessionB(const std::string& seq)
{
    std::string t = std::string(kStaticHello3) + R"(
C> @@TRAX:initialize "file://<SEQ>/imgs/00000001.jpg" "POLY" "threshold=0.5" $
S> @@TRAX:state "POLY" $
S> OUT: START$
S> OUT: INIT$
C> @@TRAX:frame "file://<SEQ>/imgs/00000002.jpg" $
S> @@TRAX:state "POLY" $
S> OUT: FRAME$
C> @@TRAX:frame "file://<SEQ>/imgs/00000003.jpg" $
S> @@TRAX:state "POLY" $
S> OUT: FRAME$
C> @@TRAX:frame "file://<SEQ>/imgs/00000004.jpg" $
S> @@TRAX:state "POLY" $
S> OUT: FRAME$
C> @@TRAX:quit "trax.reason=" $
S> OUT: QUITTING$
)";
    replaceAll(t, "POLY", kPolygon);
    return parse("B", t, seq);
}

Session sessionC(const std::string& seq)
{
    return parse("C", R"(
S> @@TRAX:hello "trax.name=camshift-sample" "trax.image=path;memory;buffer;" "trax.region=rectangle;" "trax.version=4" "trax.channels=color;" $
C> @@TRAX:initialize "492.0000,417.0000,47.0000,46.0000" $
C> @@TRAX:frame "file://<SEQ>/imgs/00000001.jpg" "vmin=20" $
S> @@TRAX:state "492.0000,417.0000,47.0000,46.0000" $
S> @@TRAX:state "495.0000,418.0000,44.0000,53.0000" $
C> @@TRAX:frame "file://<SEQ>/imgs/00000002.jpg" $
S> @@TRAX:state "490.0000,390.0000,56.0000,70.0000" $
C> @@TRAX:frame "file://<SEQ>/imgs/00000003.jpg" $
S> @@TRAX:state "493.0000,385.0000,54.0000,66.0000" $
C> @@TRAX:frame "file://<SEQ>/imgs/00000004.jpg" $
S> @@TRAX:state "483.0000,381.0000,71.0000,61.0000" $
C> @@TRAX:quit "trax.reason=" $
)", seq);
}

Session sessionD(const std::string& jpeg)
{
    std::string t = std::string(kStaticHello3) + R"(
C> @@TRAX:initialize "data:image/jpeg;<JPEG>" "130.0000,80.0000,70.0000,110.0000" $
S> @@TRAX:state "130.0000,80.0000,70.0000,110.0000" $
S> OUT: START$
S> OUT: INIT$
)";
    // With the initialisation this makes 21 copies of the image placeholder, all filled by the one
    // replacement in parse.
    for (int i = 0; i < 20; ++i)
        t += R"(C> @@TRAX:frame "data:image/jpeg;<JPEG>" $
S> @@TRAX:state "130.0000,80.0000,70.0000,110.0000" $
S> OUT: FRAME$
)";
    t += "C> @@TRAX:quit \"trax.reason=\" $\n";
    return parse("D", t, "", jpeg);
}

// Before the second round the client sends an initialize without arguments, then one with the new
// region. The regions differ in x, 10.5 against 11.5, so an answer left over from the first round
// would show.
Session sessionE4()
{
    return parse("E4", R"(
S> @@TRAX:hello "trax.image=path;" "trax.region=rectangle;" "trax.version=4" "trax.channels=color;" $
C> @@TRAX:initialize "10.5000,20.2500,30.0000,40.0000" $
C> @@TRAX:frame "file:///data/seq/00000001.jpg" "round=first" $
S> @@TRAX:state "10.5000,20.2500,30.0000,40.0000" $
C> @@TRAX:frame "file:///data/seq/00000002.jpg" $
S> @@TRAX:state "10.5000,20.2500,30.0000,40.0000" $
C> @@TRAX:initialize $
C> @@TRAX:initialize "11.5000,20.2500,30.0000,40.0000" $
C> @@TRAX:frame "file:///data/seq/00000001.jpg" "round=second" $
S> @@TRAX:state "11.5000,20.2500,30.0000,40.0000" $
C> @@TRAX:frame "file:///data/seq/00000002.jpg" $
S> @@TRAX:state "11.5000,20.2500,30.0000,40.0000" $
C> @@TRAX:quit "trax.reason=done testing" $
)", "");
}

Session sessionE3()
{
    return parse("E3", R"(
S> @@TRAX:hello "trax.image=path;" "trax.region=rectangle;" "trax.version=3" "trax.channels=color;" $
C> @@TRAX:initialize "file:///data/seq/00000001.jpg" "10.5000,20.2500,30.0000,40.0000" "round=first" $
S> @@TRAX:state "10.5000,20.2500,30.0000,40.0000" $
C> @@TRAX:frame "file:///data/seq/00000002.jpg" $
S> @@TRAX:state "10.5000,20.2500,30.0000,40.0000" $
C> @@TRAX:initialize "file:///data/seq/00000001.jpg" "11.5000,20.2500,30.0000,40.0000" "round=second" $
S> @@TRAX:state "11.5000,20.2500,30.0000,40.0000" $
C> @@TRAX:frame "file:///data/seq/00000002.jpg" $
S> @@TRAX:state "11.5000,20.2500,30.0000,40.0000" $
C> @@TRAX:quit "trax.reason=done testing" $
)", "");
}

// Works on copies of A's lines, so a change to session A carries over to this one.
Session sessionF(const std::string& seq)
{
    Session a = sessionA(seq);
    Session f{"F", {}};
    for (Line line : a.lines) {
        if (line.bytes.compare(0, 7, "@@TRAX:") != 0)
            continue;
        // The blank before the parameter goes with it, which leaves a single blank before the LF
        // as in other messages.
        replaceAll(line.bytes, " \"threshold=0.5\"", "");
        f.lines.push_back(line);
    }
    return f;
}

// Stops after the second frame with neither a state nor a quit; a test that plays it to the end
// has to append both.
Session sessionV1(const std::string& seq)
{
    return parse("V1", R"(
S> @@TRAX:hello "trax.region=rectangle;" "trax.image=path;" $
C> @@TRAX:initialize "file://<SEQ>/imgs/00000001.jpg" "492.0000,417.0000,47.0000,46.0000" $
S> @@TRAX:state "10,20,30,40" $
C> @@TRAX:frame "file://<SEQ>/imgs/00000002.jpg" $
)", seq);
}

// The names serve as file name prefixes in the fuzz corpus, so a new session needs a name of its
// own.
std::vector<Session> allSessions(const std::string& seq, const std::string& jpeg)
{
    return {sessionA(seq), sessionB(seq), sessionC(seq), sessionD(jpeg),
            sessionE4(),   sessionE3(),   sessionF(seq), sessionV1(seq)};
}

}  // namespace sessions
