/*
 * Tests the sequence generator's command line at two levels. Some tests hand argument lists to the
 * parser in-process and check the text it returns, empty on success and otherwise naming the
 * problem, along with the options it filled in. The last test starts the built program through the
 * shell, sends its output to a log in a temporary folder and judges the exit code, the log and the
 * files left behind.
 */
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "SeqgenArgs.h"
#include "TempFolder.h"

namespace {

std::string parse(const std::vector<std::string>& args, SeqgenCommand& command)
{
    return parseSeqgenArgs(args, command);
}

int runProgram(const std::string& arguments, const std::string& output)
{
    // The order of the redirections matters: stderr joins stdout after stdout already points at
    // the log, so both end up there. The shell splits the arguments, so paths in them must be free
    // of spaces.
    const int status = std::system((std::string(SEQGEN_PROGRAM) + " " + arguments + " >" +
                                    output + " 2>&1").c_str());
    // std::system returns a wait status, from which the exit code has to be extracted; -1 stands
    // for a shell that did not exit normally and equals no code expected here.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(SeqgenArgs, ReadsEveryOption)
{
    SeqgenCommand c;
    ASSERT_EQ(parse({"out", "--frames", "12", "--size", "320x200", "--object", "40x30", "--speed",
                     "2.5", "--rotate", "-3", "--scale", "1.01", "--texture", "low", "--grey",
                     "--occlude", "3:5", "--seed", "18446744073709551615", "--quality", "80"},
                    c),
              "");
    const SequenceOptions& o = c.options;
    EXPECT_EQ(c.outDir, "out");
    EXPECT_EQ(o.frames, 12);
    EXPECT_EQ(o.frameSize, cv::Size(320, 200));
    EXPECT_EQ(o.objectSize, cv::Size(40, 30));
    EXPECT_EQ(o.speed, 2.5);
    EXPECT_EQ(o.rotation, -3);
    EXPECT_EQ(o.scale, 1.01);
    EXPECT_EQ(o.texture, SequenceTexture::Low);
    EXPECT_TRUE(o.grey);
    EXPECT_EQ(o.occludeFirst, 3);
    EXPECT_EQ(o.occludeLast, 5);
    // 2^64 - 1, the largest 64-bit seed; read through a signed integer or a double it would not
    // come back exactly.
    EXPECT_EQ(o.seed, 18446744073709551615ULL);
    EXPECT_EQ(o.quality, 80);
}

TEST(SeqgenArgs, PresetComesFirstWhereverItStands)
{
    SequenceOptions preset;
    ASSERT_TRUE(presetOptions("occlusion", preset));
    SeqgenCommand c;
    // The frame count stands before the preset, so applying the arguments strictly from left to
    // right would let the preset overwrite the 70.
    ASSERT_EQ(parse({"--frames", "70", "out", "--preset", "occlusion"}, c), "");
    EXPECT_EQ(c.options.frames, 70);
    EXPECT_EQ(c.options.occludeFirst, preset.occludeFirst);
    EXPECT_EQ(c.options.occludeLast, preset.occludeLast);
}

TEST(SeqgenArgs, EveryPresetIsValidAndShort)
{
    for (const std::string& name : presetNames()) {
        SequenceOptions o;
        ASSERT_TRUE(presetOptions(name, o)) << name;
        EXPECT_EQ(validateOptions(o), "") << name;
        EXPECT_GE(o.frames, 60) << name;
        EXPECT_LE(o.frames, 120) << name;
        EXPECT_LE(o.frameSize.area(), 640 * 480) << name;
    }
    SequenceOptions o;
    EXPECT_FALSE(presetOptions("nonesuch", o));
}

TEST(SeqgenArgs, RejectsBadOptionsWithAMessageThatNamesThem)
{
    // The wanted text tells the stages apart: "1.5" is no whole number and the message names
    // --frames, while 0 parses and fails later as a "frame count". In the row with "at frame 6,"
    // the 600x50 object has turned 5 * 10 = 50 degrees by then and is 600 sin 50 + 50 cos 50,
    // about 492 pixels high, against 424 in frame 5.
    const struct {
        std::vector<std::string> args;
        const char* mentions;
    } cases[] = {
        {{}, "output folder"},
        {{"a", "b"}, "more than one output folder"},
        {{"out", "--fast"}, "--fast"},
        {{"out", "--frames"}, "needs a value"},
        {{"out", "--frames", "12abc"}, "12abc"},
        {{"out", "--frames", "1.5"}, "--frames"},
        {{"out", "--frames", "0"}, "frame count"},
        {{"out", "--frames", "99999999999"}, "--frames"},
        {{"out", "--size", "640x"}, "--size"},
        {{"out", "--size", "x480"}, "--size"},
        {{"out", "--size", "8x8"}, "frame size"},
        {{"out", "--object", "2x30"}, "object size"},
        {{"out", "--object", "700x30"}, "object spans"},
        {{"out", "--object", "600x50", "--rotate", "10"}, "at frame 6,"},
        {{"out", "--scale", "1.1"}, "object spans"},
        {{"out", "--scale", "0.9"}, "shrinks"},
        {{"out", "--scale", "3"}, "scale"},
        {{"out", "--speed", "-1"}, "speed"},
        {{"out", "--speed", "nan"}, "--speed"},
        {{"out", "--rotate", "200"}, "rotation"},
        {{"out", "--texture", "shiny"}, "shiny"},
        {{"out", "--occlude", "5"}, "--occlude"},
        {{"out", "--occlude", "0:5"}, "occlusion"},
        {{"out", "--occlude", "6:5"}, "occlusion"},
        {{"out", "--occlude", "5:101"}, "occlusion"},
        {{"out", "--seed", "-1"}, "--seed"},
        {{"out", "--quality", "101"}, "quality"},
        {{"out", "--preset", "fancy"}, "fancy"},
        {{"out", "--preset"}, "needs a value"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        SeqgenCommand command;
        const std::string message = parse(c.args, command);
        // Accepted arguments give an empty message, in which nothing is found, so they fail here
        // too.
        EXPECT_NE(message.find(c.mentions), std::string::npos)
            << "args: " << joined << "message: \"" << message << "\"";
    }
}

TEST(SeqgenProgram, ExitsWith2OnBadOptionsAndWritesOnGoodOnes)
{
    TempFolder tmp;
    const std::string log = tmp / "log.txt";
    // The folder is joined with the whole text, giving "<folder>/out --frames 0", which the shell
    // then splits into the output folder and the option.
    EXPECT_EQ(runProgram(tmp / "out --frames 0", log), 2);
    EXPECT_NE(std::ifstream(log).peek(), EOF);
    EXPECT_FALSE(std::filesystem::exists(tmp / "out"));

    EXPECT_EQ(runProgram("--help", log), 0);

    ASSERT_EQ(runProgram(tmp / "new/out --preset small --frames 3", log), 0);
    EXPECT_TRUE(std::filesystem::exists(tmp / "new/out/00000003.jpg"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "new/out/groundtruth.txt"));
    std::ifstream printed(log);
    std::string first, second;
    EXPECT_TRUE(std::getline(printed, first));
    EXPECT_NE(first.find("3 frames"), std::string::npos) << first;
    // The log also holds stderr, so a stray warning would show up as a second line and fail the
    // test.
    EXPECT_FALSE(std::getline(printed, second)) << "second line: " << second;
}
