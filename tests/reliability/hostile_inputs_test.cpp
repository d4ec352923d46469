// The three tracker programs end to end over TraX, fed what a careless or
// hostile client sends: boxes that are empty, negative, outside the image or
// as large as the bridge lets through; frames that are one pixel, grey,
// 16-bit, very large, truncated, undecodable, missing, changing in size,
// shrinking to a corner and growing back, or growing far past a tiny first
// box's first frame and shrinking again.
// Every case must end in an answer to every frame, or in a refusal and a
// clean end, within the client's time-out and a memory limit. The same tests
// run in the sanitized build, where any sanitizer report ends the program
// with a non-zero status and so fails the case.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Programs.h"
#include "SequenceGenerator.h"
#include "trax/Client.h"
#include "trax/codes.h"
#include "trax/opencv.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTimeout = 60;  // seconds per exchange, sanitizers included
constexpr float kHuge = 1e7f;  // the largest coordinate the protocol lets through

// The frames of every case, made once per process: a short textured sequence
// and files derived from it.
class Fixture {
public:
    static Fixture& get() {
        static Fixture fixture;
        return fixture;
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string frame(int i) const { return sequence[size_t(i)]; }
    cv::Mat colour(int i) const { return cv::imread(frame(i), cv::IMREAD_COLOR); }
    cv::Rect object() const { return truth; }

    // A file in the fixture folder holding bytes, written on first use.
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = (dir / name).string();
        if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string bytesOf(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Frame i enlarged to 4000x3000, written on first use.
    std::string large(int i) {
        const std::string path = (dir / ("large-" + std::to_string(i) + ".jpg")).string();
        if (!fs::exists(path)) {
            cv::Mat big;
            cv::resize(colour(i), big, cv::Size(4000, 3000), 0, 0, cv::INTER_LINEAR);
            cv::imwrite(path, big);
        }
        return path;
    }

private:
    Fixture() : dir(fs::temp_directory_path() / ("reliability-" + std::to_string(::getpid()))) {
        SequenceOptions options;
        options.frames = 6;
        options.frameSize = {320, 240};
        options.objectSize = {96, 72};
        options.speed = 2;
        generateSequence(options, dir.string());
        for (int i = 1; i <= options.frames; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%08d.jpg", i);
            sequence.push_back((dir / name).string());
        }
        truth = sequenceGroundTruth(options)[0].box;
    }

    fs::path dir;
    std::vector<std::string> sequence;
    cv::Rect truth;
};

enum class Frames {
    Sequence,     // 320x240 JPEG files
    Grey,         // the same as 8-bit grey memory images
    Grey16,       // the same as 16-bit grey memory images
    OnePixel,     // 1x1 colour memory images
    Large,        // 4000x3000 JPEG files
    Truncated,    // JPEG files cut short, and an empty one
    Missing,      // paths that do not exist
    Undecodable,  // buffers that start like JPEG and PNG files and go on as noise
    ChangingSize,  // sizes and kinds that change from frame to frame
    SmallThenTiny,  // 200x150 frames with 1x1 and 1x40 ones among them
    ShrinkThenGrow,  // 640x480 frames, one of their 60x60 corner, then 640x480 again
    TinyBoxThenLarge  // 100x100 with a 1x1 box, 1920x1080, back, at and past the bound
};

trax::Image memory(const cv::Mat& mat) { return trax::mat_to_image(mat); }

trax::Image greyMemory(const cv::Mat& colour, bool sixteenBits) {
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    if (sixteenBits) grey.convertTo(grey, CV_16U, 257);
    return memory(grey);
}

trax::Image buffer(const std::string& bytes) {
    return trax::Image::createBuffer(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The images of a session, the first for the initialisation.
std::vector<trax::Image> images(Frames kind) {
    Fixture& f = Fixture::get();
    std::vector<trax::Image> list;
    switch (kind) {
    case Frames::Sequence:
        for (int i = 0; i < 6; ++i) list.push_back(trax::Image::createPath(f.frame(i)));
        break;
    case Frames::Grey:
    case Frames::Grey16:
        for (int i = 0; i < 4; ++i) list.push_back(greyMemory(f.colour(i), kind == Frames::Grey16));
        break;
    case Frames::OnePixel:
        for (int i = 0; i < 4; ++i)
            list.push_back(memory(cv::Mat(1, 1, CV_8UC3, cv::Scalar(60 * i, 255 - 60 * i, 128))));
        break;
    case Frames::Large:
        for (int i = 0; i < 3; ++i) list.push_back(trax::Image::createPath(f.large(i)));
        break;
    case Frames::Truncated: {
        list.push_back(trax::Image::createPath(f.frame(0)));
        for (int i = 1; i < 4; ++i) {
            const std::string whole = f.bytesOf(f.frame(i));
            const std::string name = "cut-" + std::to_string(i) + ".jpg";
            list.push_back(trax::Image::createPath(f.file(name, whole.substr(0, whole.size() / (i + 1)))));
        }
        list.push_back(trax::Image::createPath(f.file("empty.jpg", "")));
        list.push_back(trax::Image::createPath(f.frame(4)));
        break;
    }
    case Frames::Missing:
        list.push_back(trax::Image::createPath(f.frame(0)));
        list.push_back(trax::Image::createPath(f.frame(1) + ".missing"));
        list.push_back(trax::Image::createPath("/nonexistent/folder/00000003.jpg"));
        list.push_back(trax::Image::createPath(f.frame(3)));
        break;
    case Frames::Undecodable: {
        list.push_back(trax::Image::createPath(f.frame(0)));
        std::string noise(5000, '\0');
        for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919) >> 3);
        list.push_back(buffer("\xFF\xD8\xFF\xE0" + noise));
        list.push_back(buffer("\x89PNG\r\n\x1A\n" + noise));
        list.push_back(buffer(f.bytesOf(f.frame(2)).substr(0, 600)));
        list.push_back(trax::Image::createPath(f.frame(3)));
        break;
    }
    case Frames::ChangingSize: {
        cv::Mat half, wide;
        cv::resize(f.colour(1), half, cv::Size(160, 120));
        cv::resize(f.colour(3), wide, cv::Size(8, 600));
        list.push_back(trax::Image::createPath(f.frame(0)));
        list.push_back(memory(half));
        list.push_back(trax::Image::createPath(f.large(2)));
        list.push_back(memory(cv::Mat(1, 1, CV_8UC3, cv::Scalar(9, 99, 199))));
        list.push_back(greyMemory(f.colour(4), false));
        list.push_back(memory(wide));
        list.push_back(trax::Image::createPath(f.frame(5)));
        break;
    }
    case Frames::ShrinkThenGrow:
        for (int i = 0; i < 5; ++i) {
            cv::Mat large;
            cv::resize(f.colour(i), large, cv::Size(640, 480), 0, 0, cv::INTER_LINEAR);
            list.push_back(memory(i == 3 ? large(cv::Rect(0, 0, 60, 60)).clone() : large));
        }
        break;
    case Frames::TinyBoxThenLarge: {
        // With a 1x1 box on the first frame (the one after the
        // initialisation's) Nalvex enlarges every frame by 40: a 1920x1080
        // frame would take about 10 GB, a 144x144 one just fits the
        // working-frame bound, 145x144 does not.
        const cv::Size sizes[] = {{100, 100}, {100, 100}, {1920, 1080}, {1920, 1080}, {100, 100},
                                  {144, 144}, {145, 144}, {640, 480},   {100, 100}};
        for (size_t i = 0; i < std::size(sizes); ++i) {
            cv::Mat resized;
            cv::resize(f.colour(int(i % 6)), resized, sizes[i], 0, 0, cv::INTER_AREA);
            list.push_back(memory(resized));
        }
        break;
    }
    case Frames::SmallThenTiny:
        for (int i = 0; i < 6; ++i) {
            cv::Mat small;
            cv::resize(f.colour(i), small, cv::Size(200, 150), 0, 0, cv::INTER_AREA);
            list.push_back(memory(small));
            if (i == 3) list.push_back(memory(cv::Mat(1, 1, CV_8UC3, cv::Scalar(9, 99, 199))));
            if (i == 4) list.push_back(memory(cv::Mat(40, 1, CV_8UC3, cv::Scalar(19, 9, 255))));
        }
        break;
    }
    return list;
}

// The object's box on the first image of the session.
cv::Rect2f objectBox(Frames kind) {
    const cv::Rect2f box(Fixture::get().object());
    const float scale = kind == Frames::SmallThenTiny ? 200.f / 320.f : 1.f;
    return cv::Rect2f(box.x * scale, box.y * scale, box.width * scale, box.height * scale);
}

enum class Expect {
    Answers,  // every frame answered, then a clean end
    Refused   // the initialisation refused with a reason, then a clean end
};

struct Case {
    const char* name;
    Frames frames;
    cv::Rect2f box;  // x, y, width, height as sent; empty: the object's own box
    Expect expect;
};

const Case kCases[] = {
    {"ObjectBox", Frames::Sequence, {}, Expect::Answers},
    {"EmptyBox", Frames::Sequence, {40, 40, 0, 30}, Expect::Refused},
    {"NegativeSize", Frames::Sequence, {40, 40, -20, -30}, Expect::Refused},
    {"RoundsToNothing", Frames::Sequence, {100.5f, 100.5f, 0.4f, 0.4f}, Expect::Refused},
    {"RoundsToNoHeight", Frames::Sequence, {100, 100, 30, 0.49f}, Expect::Refused},
    {"RoundsToOnePixel", Frames::Sequence, {100.4f, 100.4f, 0.5f, 0.5f}, Expect::Answers},
    {"PartlyOutsideTopLeft", Frames::Sequence, {-40, -30, 90, 70}, Expect::Answers},
    {"PartlyOutsideBottomRight", Frames::Sequence, {280, 200, 90, 70}, Expect::Answers},
    {"WhollyOutside", Frames::Sequence, {1000, 800, 60, 50}, Expect::Answers},
    {"WhollyOutsideNegative", Frames::Sequence, {-500, -400, 60, 50}, Expect::Answers},
    {"OnePixelBox", Frames::Sequence, {100, 100, 1, 1}, Expect::Answers},
    {"WholeImage", Frames::Sequence, {0, 0, 320, 240}, Expect::Answers},
    {"HugeBox", Frames::Sequence, {0, 0, kHuge, kHuge}, Expect::Answers},
    {"FarAwayBox", Frames::Sequence, {kHuge, kHuge, 10, 10}, Expect::Answers},
    {"FarAwayNegativeBox", Frames::Sequence, {-kHuge, -kHuge, 10, 10}, Expect::Answers},
    {"BeyondTheProtocolRange", Frames::Sequence, {0, 0, 1e9f, 1e9f}, Expect::Refused},
    {"NotANumber", Frames::Sequence, {NAN, 0, 10, 10}, Expect::Refused},
    {"GreyFrames", Frames::Grey, {}, Expect::Answers},
    {"Grey16Frames", Frames::Grey16, {}, Expect::Answers},
    {"OnePixelFrames", Frames::OnePixel, {0, 0, 1, 1}, Expect::Answers},
    {"LargeFrames", Frames::Large, {1000, 800, 1200, 900}, Expect::Answers},
    {"OnePixelBoxOnLargeFrames", Frames::Large, {2000, 1500, 1, 1}, Expect::Answers},
    {"TruncatedFiles", Frames::Truncated, {}, Expect::Answers},
    {"MissingFiles", Frames::Missing, {}, Expect::Answers},
    {"UndecodableBuffers", Frames::Undecodable, {}, Expect::Answers},
    {"ChangingFrameSize", Frames::ChangingSize, {}, Expect::Answers},
    {"TinyFramesAmongSmallOnes", Frames::SmallThenTiny, {}, Expect::Answers},
    {"FrameShrinksThenGrows", Frames::ShrinkThenGrow, {30, 30, 60, 60}, Expect::Answers},
    {"OnePixelBoxThenLargeFrames", Frames::TinyBoxThenLarge, {50, 50, 1, 1}, Expect::Answers},
};

// The case's name in failure messages, instead of its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The tracker's memory is limited, so that a case asking for more than any
// frame needs fails instead of swapping the machine: the largest case takes
// about 700 MB of address space. Under AddressSanitizer, whose shadow memory
// takes terabytes of address space, the limit is on the resident size.
constexpr int kMemoryLimitMb = 2048;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_INPUTS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_INPUTS_SANITIZED 1
#endif

trax::Client::Options clientOptions(const std::string& program) {
    trax::Client::Options options;
#ifdef HOSTILE_INPUTS_SANITIZED
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    options.command = {program};
    options.environment = {{"ASAN_OPTIONS", std::string(sanitizerOptions ? sanitizerOptions : "") +
                                                ":hard_rss_limit_mb=" +
                                                std::to_string(kMemoryLimitMb)}};
#else
    options.command = {"/bin/sh", "-c",
                       "ulimit -v " + std::to_string(kMemoryLimitMb * 1024) + " && exec \"$0\"",
                       program};
#endif
    options.timeout = kTimeout;
    return options;
}

trax::Region rectangle(const cv::Rect2f& box) {
    return trax::Region::createRectangle(box.x, box.y, box.width, box.height);
}

class HostileInputs : public ::testing::TestWithParam<std::tuple<std::string, Case>> {};

}  // namespace

TEST_P(HostileInputs, EndInAnAnswerOrACleanRefusal) {
    const std::string program = std::get<0>(GetParam());
    const Case& c = std::get<1>(GetParam());
    const std::vector<trax::Image> list = images(c.frames);
    const cv::Rect2f box = c.box.empty() && c.expect == Expect::Answers ? objectBox(c.frames) : c.box;

    trax::Client client(clientOptions(program));
    if (c.expect == Expect::Refused) {
        try {
            client.initialize(list[0], rectangle(box));
            FAIL() << "the initialisation was answered";
        } catch (const trax::ClientError& error) {
            EXPECT_NE(std::string(error.what()).find("tracker quit"), std::string::npos) << error.what();
        }
        EXPECT_TRUE(client.exitStatus().success()) << client.exitStatus().describe();
        return;
    }

    const trax::Region echo = client.initialize(list[0], rectangle(box));
    const trax::Rectangle echoed = echo.bounds();
    EXPECT_EQ(cv::Rect2f(echoed.x, echoed.y, echoed.width, echoed.height), box)
        << "the initialisation is answered with its own region";
    for (size_t i = 1; i < list.size(); ++i) {
        const trax::Region state = client.frame(list[i]);
        EXPECT_EQ(state.type(), trax::TRAX_REGION_RECTANGLE) << "frame " << i;
    }
    const trax::ExitStatus status = client.quit();
    EXPECT_TRUE(status.success()) << status.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, HostileInputs,
    ::testing::Combine(TRACKER_PROGRAMS, ::testing::ValuesIn(kCases)),
    [](const ::testing::TestParamInfo<HostileInputs::ParamType>& info) {
        return programTestName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });
