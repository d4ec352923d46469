// Benchmark downloads in their own layouts, generated here, run through
// trax-run end to end with the fake tracker: the sequences it finds, the frames
// it sends, the ground truth and absent frames it scores by, and the measures
// each benchmark cites, against what the test wrote.

#include <cmath>
#include <set>
#include <sstream>

#include "Fixtures.h"

namespace fs = std::filesystem;

namespace {

// The width 20 is built into expectedScores: after a drift of k pixels the two boxes share 20 - k
// columns out of 20 + k. Another width here needs the 20s there changed too. The longest sequence
// scored has 12 frames, so the drifted box ends at x = 41 and stays inside the 64-pixel frame.
const cv::Rect kBox(10, 10, 20, 20);

// Puts the fixed options in front of the caller's, so a tracker command after "--" can still close
// the line. A run in another experiment has to call runTraxRun itself, as the multistart one does.
Outcome traxRun(const TempFolder& tmp, const std::string& arguments)
{
    return runTraxRun(tmp, "--no-progress -e noreset " + arguments);
}

// The text with every run of blanks and line breaks one blank, as the table wraps it.
std::string unwrapped(const std::string& text)
{
    // A blank is added unless the text already ends in one, so a line break plus indentation
    // shrinks to one blank and a phrase can be searched for wherever the table broke it. The cast
    // is needed because isspace is undefined for negative char values.
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
        else if (out.empty() || out.back() != ' ') out += ' ';
    return out;
}

// The fake tracker drifting one pixel a frame, logging every image it is sent.
std::string drifting(const TempFolder& tmp)
{
    // Begins with "--", so it must come last on the command line: what follows belongs to the
    // tracker. The log path is the same for each run in a test, so the tests read sent.log before
    // they start another run.
    return std::string("-- ") + FAKE_TRACKER + " --log " + (tmp / "sent.log") + " shift 1";
}

// A run of the drifting fake tracker over root, its JSON written to run.json.
Outcome runLayout(const TempFolder& tmp, const std::string& root, const std::string& extra = "")
{
    // The extra options go in before the tracker's "--" and must bring their own leading blank.
    // The results in tmp/out stay behind for a later "report" run.
    return traxRun(tmp, root + " -o " + (tmp / "out") + " --json " + (tmp / "run.json") + extra + " " + drifting(tmp));
}

// Reads what the latest runLayout wrote. Nulls arrive as the text "<null>", which isNull
// recognises.
cv::FileStorage runJson(const TempFolder& tmp) { return parseJson(readFile(tmp / "run.json")); }

// Ground truth of count equal boxes, one a line. The indices in nan are zero-based, so {3} turns
// the fourth line into four NaN fields, joined by the same separator as the numbers.
std::string boxLines(int count, cv::Rect box = kBox, const std::string& sep = ",", std::set<int> nan = {})
{
    std::string text;
    for (int t = 0; t < count; ++t)
        text += nan.count(t) ? "NaN" + sep + "NaN" + sep + "NaN" + sep + "NaN\n"
                             : std::to_string(box.x) + sep + std::to_string(box.y) + sep +
                                   std::to_string(box.width) + sep + std::to_string(box.height) + "\n";
    return text;
}

// Zero-based like boxLines: labels(4, {1}, ",") gives "0,1,0,0" and a line break. The separator
// stands only between labels, so "\n" gives one label a line and "," a single line.
std::string labels(int count, const std::set<int>& ones, const std::string& sep)
{
    std::string text;
    for (int t = 0; t < count; ++t) text += (t ? sep : "") + std::string(ones.count(t) ? "1" : "0");
    return text + "\n";
}

// The scores of the drifting tracker worked out from the frames' truth alone:
// k frames after the initialisation, overlap (20 - k) / (20 + k), centre error
// k pixels, normalised error k / 20. drop leaves the absent frames out.
struct Expected {
    // The first three are finished means for one sequence. The overlap sum and its counts stay
    // undivided, so a test can add them up over sequences before dividing.
    double auc = 0, precision20 = 0, normalised = 0, aoSum = 0;
    int aoFrames = 0, aoAbove = 0;
};

// Gives the values trax-run should report without using any of its code. With drop an absent frame
// shortens the lists; without it the frame stays in the lists as a NaN, which lowers each mean.
Expected expectedScores(int frames, const std::set<int>& absent, bool drop)
{
    // One entry per scored frame, in step with each other, so the length of iou serves as the
    // divisor for both.
    std::vector<double> iou, error;
    Expected e;
    for (int t = 0; t < frames; ++t) {
        // Frame 0 is scored even if listed as absent, since the tracker is initialised there. The
        // centre error k stays tied to the frame number, because the tracker is sent absent frames
        // too and goes on drifting through them.
        if (absent.count(t) && t > 0) {
            if (!drop) iou.push_back(NAN), error.push_back(NAN);
            continue;
        }
        const double k = t;
        iou.push_back(t == 0 ? 1.0 : (20 - k) / (20 + k));
        error.push_back(k);
        // Average overlap leaves out the initialisation frame and the absent ones, whatever drop
        // says. An overlap above 0.5 needs k of at most 6: 14/26 is 0.54, while 13/27 is 0.48.
        if (t > 0) e.aoSum += iou.back(), ++e.aoFrames, e.aoAbove += iou.back() > 0.5;
    }
    // NaN entries count here but fail each comparison below, which is what makes them misses: 7
    // frames with one absent divide by 7, or by 6 when dropped.
    const double n = double(iou.size());
    // Mean success over the 21 thresholds 0, 0.05 ... 1. The comparison is strict, so even a
    // perfect overlap of 1 passes 20 of the 21; k = 1 has overlap 19/21 = 0.905 and passes 19.
    for (int k = 0; k <= 20; ++k)
        for (double v : iou) e.auc += v > k * 0.05 ? 1 / (21 * n) : 0;
    for (double d : error) e.precision20 += d <= 20 ? 1 / n : 0;
    // Mean over the 51 thresholds 0, 0.01 ... 0.5 of the error divided by the box width. An error
    // of 1 pixel is 0.05 and passes 46 of them; from 11 pixels on, 0.55 passes none.
    for (int j = 0; j <= 50; ++j)
        for (double d : error) e.normalised += d / 20 <= j * 0.01 ? 1 / (51 * n) : 0;
    return e;
}

// The images the tracker was sent for sequence folder, in order, by file name.
std::vector<std::string> sentImages(const TempFolder& tmp, const std::string& folderPart)
{
    // Lines are split at blanks, so the third word is the image and a region after it is ignored.
    // Taking the file name also strips the "path:" prefix along with the folders.
    std::vector<std::string> names;
    for (const std::string& line : readLines(tmp / "sent.log")) {
        std::istringstream words(line);
        std::string request, pid, image;
        words >> request >> pid >> image;  // "init|frame PID path:IMAGE [REGION]"
        if (image.find(folderPart) != std::string::npos) names.push_back(fs::path(image).filename().string());
    }
    return names;
}

// The node points into json, which must therefore outlive it. A missing name is recorded as a
// failure but does not stop the test: the empty node returned reads as 0 or empty text, so the
// checks that follow fail too.
const cv::FileNode sequenceNamed(const cv::FileStorage& json, const std::string& name)
{
    for (const cv::FileNode& s : json["sequences"])
        if (std::string(s["name"]) == name) return s;
    ADD_FAILURE() << "no sequence " << name;
    return cv::FileNode();
}

// Keeps the report's order, so comparing with a list checks the order of the sequences as well as
// their names.
std::vector<std::string> namesOf(const cv::FileStorage& json)
{
    std::vector<std::string> names;
    for (const cv::FileNode& s : json["sequences"]) names.push_back(std::string(s["name"]));
    return names;
}

}  // namespace

TEST(TraxRunLayouts, VotWorkspaceListOrderAndOneRunPerObject)
{
    TempFolder tmp;
    // The run is given the workspace folder, one level above the sequences, so the reader has to
    // find this folder by itself.
    const fs::path seqs = tmp / "workspace/sequences";
    // "two": the newer layout, frames in color/ and two objects; "old": frames beside the truth.
    writeNumberedFrames(seqs / "two/color", 1, 6, 8);
    writeText(seqs / "two/groundtruth_1.txt", boxLines(6, kBox));
    writeText(seqs / "two/groundtruth_2.txt", boxLines(6, {30, 20, 20, 20}));
    // One value for each of the six frames, with the first marked. The noreset run does not need
    // it; the multistart run below does.
    writeText(seqs / "two/anchor.value", "1\n0\n0\n0\n0\n0\n");
    writeNumberedFrames(seqs / "old", 1, 5, 8);
    writeText(seqs / "old/groundtruth.txt", boxLines(5));
    // Deliberately not alphabetical: sorted folders would put "old" first, so the names checked
    // below show that the list was followed.
    writeText(seqs / "list.txt", "two\nold\n");
    const Outcome r = runLayout(tmp, tmp / "workspace");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const cv::FileStorage json = runJson(tmp);
    EXPECT_EQ(namesOf(json), (std::vector<std::string>{"two_1", "two_2", "old"}));  // list.txt's order
    // Each object is initialised on its own box and tracked over the folder's frames.
    EXPECT_EQ(readLines(tmp / "out/noreset/two_1/two_1_001.txt")[1], "11.0000,10.0000,20.0000,20.0000");
    // Index 1 is the second frame, one pixel of drift after the initialisation: x = 30 + 1. A run
    // started on the first object's box would give 11 here.
    EXPECT_EQ(readLines(tmp / "out/noreset/two_2/two_2_001.txt")[1], "31.0000,20.0000,20.0000,20.0000");
    EXPECT_EQ(readLines(tmp / "out/noreset/two_2/two_2_001.txt").size(), 6u);
    // Six frames sent once for each of the two objects.
    EXPECT_EQ(sentImages(tmp, "two/color").size(), 12u);
    EXPECT_EQ(readLines(tmp / "out/noreset/old/old_001.txt").size(), 5u);
    // The anchor file of the sequence folder serves each of its objects.
    const Outcome ms = runTraxRun(tmp, "--no-progress -e multistart " + (seqs / "two").string() + " -o " +
                                           (tmp / "ms") +
                                           " --json " + (tmp / "ms.json") + " " + drifting(tmp));
    ASSERT_EQ(ms.status, 0) << ms.out << ms.err;
    const cv::FileStorage msJson = parseJson(readFile(tmp / "ms.json"));
    EXPECT_EQ(std::string(sequenceNamed(msJson, "two_1")["multistart"]["anchors"]), "file");
}

TEST(TraxRunLayouts, OtbTwoObjectsSeparatorsAndLateFirstFrame)
{
    TempFolder tmp;
    // Jogging: frames from 0300.jpg, two objects, one file comma-, one tab-separated.
    writeNumberedFrames(tmp / "otb/Jogging/img", 300, 7, 4);
    writeText(tmp / "otb/Jogging/groundtruth_rect.1.txt", boxLines(7, kBox, ","));
    // The fourth line is NaN, so the second object is absent in 0303.jpg while the first is still
    // there.
    writeText(tmp / "otb/Jogging/groundtruth_rect.2.txt", boxLines(7, {30, 20, 20, 20}, "\t", {3}));
    writeNumberedFrames(tmp / "otb/Car/img", 1, 5, 4);
    writeText(tmp / "otb/Car/groundtruth_rect.txt", boxLines(5, kBox, " "));
    const Outcome r = runLayout(tmp, tmp / "otb");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const cv::FileStorage json = runJson(tmp);
    // There is no list file here, and the sequences come sorted by name, with the object's number
    // added only where a folder has several.
    EXPECT_EQ(namesOf(json), (std::vector<std::string>{"Car", "Jogging-1", "Jogging-2"}));
    const std::vector<std::string> sent = sentImages(tmp, "Jogging/img");
    // Both objects use the same folder: entries 0 to 6 are the first object's run and 7 to 13 the
    // second's. The absent frame is among them, as it is still sent.
    ASSERT_EQ(sent.size(), 14u);
    EXPECT_EQ(sent[0], "0300.jpg");
    EXPECT_EQ(sent[6], "0306.jpg");
    const cv::FileNode second = sequenceNamed(json, "Jogging-2");
    EXPECT_EQ(int(second["frames_with_object"]), 6);
    const Expected e = expectedScores(7, {3}, false);  // OTB: the absent frame a miss
    EXPECT_NEAR(double(second["noreset"]["auc"]), e.auc, 1e-6);
    EXPECT_NEAR(double(second["noreset"]["precision_20px"]), e.precision20, 1e-6);
    // Empty means that the key is missing altogether. A null would have become the text "<null>"
    // and would not be empty.
    EXPECT_TRUE(second["noreset"]["normalised_precision"].empty());
    EXPECT_EQ(readLines(tmp / "out/noreset/Car/Car_001.txt").size(), 5u);
}

TEST(TraxRunLayouts, Got10kAbsenceLabelsAndPooledAverageOverlap)
{
    TempFolder tmp;
    const fs::path split = tmp / "GOT-10k/val";
    // Zero-based frames. They leave 6 frames for the average overlap in the first sequence (1, 3,
    // 4, 6, 7, 8) and 4 in the second (2 to 5).
    const std::set<int> absentA{2, 5}, absentB{1};
    const struct { const char* name; int frames; std::set<int> absent; } seqs[] = {
        {"GOT-10k_Val_000001", 9, absentA}, {"GOT-10k_Val_000002", 6, absentB}};
    for (const auto& s : seqs) {
        writeNumberedFrames(split / s.name, 1, s.frames, 8);
        writeText(split / s.name / "groundtruth.txt", boxLines(s.frames));  // boxes even where absent
        writeText(split / s.name / "absence.label", labels(s.frames, s.absent, "\n"));
        writeText(split / s.name / "cover.label", labels(s.frames, {}, "\n"));
    }
    // Listed, with an absence.label one line short: named, and the others still run.
    writeNumberedFrames(split / "GOT-10k_Val_000003", 1, 4, 8);
    writeText(split / "GOT-10k_Val_000003/groundtruth.txt", boxLines(4));
    writeText(split / "GOT-10k_Val_000003/absence.label", labels(3, {}, "\n"));
    writeText(split / "list.txt", "GOT-10k_Val_000001\nGOT-10k_Val_000002\nGOT-10k_Val_000003\n");
    const Outcome r = runLayout(tmp, tmp / "GOT-10k", " --csv " + (tmp / "run.csv"));
    // The third sequence's error makes the exit status 1, yet the JSON must still hold the other
    // two. Hence a check that lets the test go on.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const cv::FileStorage json = runJson(tmp);
    EXPECT_NE(std::string(sequenceNamed(json, "GOT-10k_Val_000003")["error"])
                  .find("absence.label holds 3 labels for 4"),
              std::string::npos);
    // Gathers the two good sequences only; the one with the short label file must not enter the
    // summary.
    Expected pooled;
    for (const auto& s : seqs) {
        const cv::FileNode node = sequenceNamed(json, s.name);
        EXPECT_EQ(int(node["frames_with_object"]), s.frames - int(s.absent.size())) << s.name;
        EXPECT_EQ(std::string(node["layout"]), "got10k");
        const Expected e = expectedScores(s.frames, s.absent, false);
        EXPECT_NEAR(double(node["noreset"]["auc"]), e.auc, 1e-6) << s.name;  // OTB's curves: misses
        EXPECT_NEAR(double(node["noreset"]["ao"]), e.aoSum / e.aoFrames, 1e-6) << s.name;
        // Adding sums and counts weights each frame alike. Above 0.5 are 4 of 6 and 4 of 4 frames,
        // so the pooled rate is 8/10 = 0.8, whereas the mean of the two rates would be 0.83.
        pooled.aoSum += e.aoSum, pooled.aoFrames += e.aoFrames, pooled.aoAbove += e.aoAbove;
    }
    EXPECT_NEAR(double(json["summary"]["ao"]), pooled.aoSum / pooled.aoFrames, 1e-6);
    EXPECT_NEAR(double(json["summary"]["sr_50"]), double(pooled.aoAbove) / pooled.aoFrames, 1e-6);
    EXPECT_NE(unwrapped(r.out).find("GOT-10k, over 2 sequences (" + std::to_string(pooled.aoFrames) + " frames pooled"),
              std::string::npos) << r.out;
    EXPECT_NE(unwrapped(r.out).find("counted as misses (GOT-10k, as OTB) on 2 sequences"), std::string::npos) << r.out;
    const std::vector<std::string> csv = readLines(tmp / "run.csv");
    EXPECT_NE(csv[0].find(",unsent,absent_frames,normalised_precision,ao,sr_50"), std::string::npos);
    const std::string last = csv.back();  // the summary row ends with AO and SR
    // The text after the last comma is the success rate. 0.8 prints as "0.800000", and its first
    // three characters are what the table holds.
    EXPECT_EQ(last.substr(last.rfind(',') + 1), std::to_string(pooled.aoAbove * 1.0 / pooled.aoFrames).substr(0, 3));
}

TEST(TraxRunLayouts, LasotDropsLabelledFramesAndReportsNormalisedPrecision)
{
    TempFolder tmp;
    const fs::path seq = tmp / "LaSOT/cat/cat-1";
    writeNumberedFrames(seq / "img", 1, 12, 8);
    // Frame 4 fully occluded, 7 out of view, 9 a NaN line: all three dropped.
    writeText(seq / "groundtruth.txt", boxLines(12, kBox, ",", {9}));
    writeText(seq / "full_occlusion.txt", labels(12, {4}, ","));
    writeText(seq / "out_of_view.txt", labels(12, {7}, ","));
    writeNumberedFrames(tmp / "LaSOT/cat/cat-2/img", 1, 5, 8);
    writeText(tmp / "LaSOT/cat/cat-2/groundtruth.txt", boxLines(5));
    writeText(tmp / "LaSOT/cat/cat-2/full_occlusion.txt", labels(5, {}, ","));
    writeText(tmp / "LaSOT/cat/cat-2/out_of_view.txt", labels(5, {}, ","));
    const Outcome r = runLayout(tmp, tmp / "LaSOT");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const cv::FileStorage json = runJson(tmp);
    EXPECT_EQ(namesOf(json), (std::vector<std::string>{"cat-1", "cat-2"}));
    const cv::FileNode one = sequenceNamed(json, "cat-1");
    // 12 frames less the three absent ones, each marked in a different file, so the count comes
    // out right only if all three sources are read.
    EXPECT_EQ(int(one["frames_with_object"]), 9);
    EXPECT_EQ(std::string(one["absent_frames"]), "dropped (LaSOT)");
    // For cat-1 the nine scored frames pass 116 thresholds in all. Dropping the absent frames
    // gives 116 / (21 * 9) = 0.61; keeping them as misses would give 116 / (21 * 12) = 0.46.
    const Expected e1 = expectedScores(12, {4, 7, 9}, true), e2 = expectedScores(5, {}, true);
    EXPECT_NEAR(double(one["noreset"]["auc"]), e1.auc, 1e-6);
    EXPECT_NEAR(double(one["noreset"]["precision_20px"]), e1.precision20, 1e-6);
    EXPECT_NEAR(double(one["noreset"]["normalised_precision"]), e1.normalised, 1e-6);
    // Counted as misses, as OTB does, the score would be lower: the rule made the difference.
    EXPECT_LT(expectedScores(12, {4, 7, 9}, false).auc, e1.auc - 0.05);
    // The summary is the plain mean of the two sequences, so cat-2's 5 frames weigh as much as
    // cat-1's 9. This differs from GOT-10k's pooled average overlap.
    EXPECT_NEAR(double(json["summary"]["normalised_precision"]), (e1.normalised + e2.normalised) / 2, 1e-6);
    EXPECT_EQ(readLines(tmp / "out/noreset/cat-1/cat-1_001.txt").size(), 12u);  // every frame still sent
    EXPECT_NE(unwrapped(r.out).find("dropped (LaSOT) on 2 sequences"), std::string::npos) << r.out;
    EXPECT_NE(unwrapped(r.out).find("normalised precision (LaSOT, TrackingNet), over 2 sequences"),
              std::string::npos) << r.out;

    // Scored again from the stored results, the sequence is read in its layout again.
    const Outcome again = runTraxRun(tmp, "report " + (tmp / "out") + " --json " + (tmp / "again.json"));
    // The report has to run before the label file is shortened below, because it reads the
    // sequence's files again.
    ASSERT_EQ(again.status, 0) << again.err;
    const cv::FileStorage againJson = parseJson(readFile(tmp / "again.json"));
    const cv::FileNode stored = sequenceNamed(againJson, "cat-1");
    EXPECT_NEAR(double(stored["noreset"]["auc"]), e1.auc, 1e-6);
    EXPECT_NEAR(double(stored["noreset"]["normalised_precision"]), e1.normalised, 1e-6);

    // A label file of the wrong length is named; the other sequence still runs.
    writeText(seq / "out_of_view.txt", labels(11, {}, ","));
    // Writes to a folder of its own, so the stored results of the good run are not mixed with this
    // one.
    const Outcome bad = traxRun(tmp, (tmp / "LaSOT") + " -o " + (tmp / "bad") + " --json " + (tmp / "bad.json") +
                                         " " + drifting(tmp));
    EXPECT_EQ(bad.status, 1);
    const cv::FileStorage badJson = parseJson(readFile(tmp / "bad.json"));
    EXPECT_NE(std::string(sequenceNamed(badJson, "cat-1")["error"]).find("out_of_view.txt holds 11 labels for 12"),
              std::string::npos);
    // A null error means the sequence ran; parseJson has turned it into the text that isNull looks
    // for.
    EXPECT_TRUE(isNull(sequenceNamed(badJson, "cat-2")["error"]));
}

TEST(TraxRunLayouts, TrackingNetFramesFromZeroAndTheTestSplitsFirstBoxOnly)
{
    TempFolder tmp;
    const fs::path root = tmp / "TrackingNet";
    // writeText does not create folders, and a stream that cannot open its file writes nothing
    // without complaint, so the annotation folders must exist first.
    fs::create_directories(root / "TRAIN_0/anno");
    fs::create_directories(root / "TEST/anno");
    writeNumberedFrames(root / "TRAIN_0/frames/vid_a", 0, 8, 1);
    writeText(root / "TRAIN_0/anno/vid_a.txt", boxLines(8));
    writeNumberedFrames(root / "TEST/frames/vid_t", 0, 8, 1);
    // One box for eight frames: there is nothing to score the later frames by, so this sequence
    // must end in an error while vid_a runs.
    writeText(root / "TEST/anno/vid_t.txt", boxLines(1));
    const Outcome r = runLayout(tmp, root.string());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const cv::FileStorage json = runJson(tmp);
    EXPECT_NE(std::string(sequenceNamed(json, "vid_t")["error"]).find("first frame's box only"), std::string::npos);
    const cv::FileNode a = sequenceNamed(json, "vid_a");
    const std::vector<std::string> sent = sentImages(tmp, "frames/vid_a");
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent.front(), "0.jpg");
    EXPECT_EQ(sent.back(), "7.jpg");
    // No frame is absent, so the last argument makes no difference to these values.
    const Expected e = expectedScores(8, {}, false);
    EXPECT_NEAR(double(a["noreset"]["auc"]), e.auc, 1e-6);
    EXPECT_NEAR(double(a["noreset"]["normalised_precision"]), e.normalised, 1e-6);
}

TEST(TraxRunLayouts, Uav123PartsTakeTheirFrameRangeFromTheConfiguration)
{
    TempFolder tmp;
    const fs::path root = tmp / "UAV123";
    fs::create_directories(root / "anno/UAV123");
    // Twelve frames shared by two parts: the configuration gives the first part frames 1 to 6 and
    // the second 8 to 12. Frame 7 belongs to neither, so a reader that simply continued after the
    // first part would be caught.
    writeNumberedFrames(root / "data_seq/UAV123/bird1", 1, 12, 6);
    writeText(root / "anno/UAV123/bird1_1.txt", boxLines(6));
    // Line indices count within the part, so the NaN at index 2 belongs to 000010.jpg, the third
    // frame from 8 on.
    writeText(root / "anno/UAV123/bird1_2.txt", boxLines(5, kBox, ",", {2}));
    writeNumberedFrames(root / "data_seq/UAV123/car1", 1, 4, 6);
    writeText(root / "anno/UAV123/car1.txt", boxLines(4));
    // The folders named here are not where the test wrote the frames, so the run succeeds only if
    // the frames are found under the given root. car1 has no entry and is taken whole.
    const std::string config =
        "seqUAV123={struct('name','bird1_1','path','D:\\UAV123\\data_seq\\UAV123\\bird1\\','startFrame',1,"
        "'endFrame',6,'nz',6,'ext','jpg','init_rect',[0,0,0,0]),...\n"
        "struct('name','bird1_2','path','D:\\UAV123\\data_seq\\UAV123\\bird1\\','startFrame',8,'endFrame',12,"
        "'nz',6,'ext','jpg','init_rect',[0,0,0,0]),...\n"
        "};\n";
    writeText(root / "configSeqs.m", config);
    const Outcome r = runLayout(tmp, root.string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const cv::FileStorage json = runJson(tmp);
    EXPECT_EQ(namesOf(json), (std::vector<std::string>{"bird1_1", "bird1_2", "car1"}));
    const std::vector<std::string> sent = sentImages(tmp, "UAV123/bird1/");
    // 6 + 5 frames. The slash at the end of the folder part searched for keeps it to the folder
    // bird1 itself.
    ASSERT_EQ(sent.size(), 11u);
    EXPECT_EQ(sent[5], "000006.jpg");
    EXPECT_EQ(sent[6], "000008.jpg");  // bird1_2's first frame
    const cv::FileNode part = sequenceNamed(json, "bird1_2");
    // Five frames in the part less the NaN one. The score below still divides by 5, since the
    // absent frame counts as a miss.
    EXPECT_EQ(int(part["frames_with_object"]), 4);
    EXPECT_NEAR(double(part["noreset"]["auc"]), expectedScores(5, {2}, false).auc, 1e-6);

    const Outcome again = runTraxRun(tmp, "report " + (tmp / "out") + " --json " + (tmp / "again.json"));
    ASSERT_EQ(again.status, 0) << again.err;
    // The count is right again only if the stored run is matched with the part's own frame range,
    // so this comes before the configuration is removed.
    EXPECT_EQ(int(sequenceNamed(parseJson(readFile(tmp / "again.json")), "bird1_2")["frames_with_object"]), 4);

    // Without the configuration a part has no frames to go by, and says so; whole ones still run.
    fs::remove(root / "configSeqs.m");
    const Outcome bare = traxRun(tmp, root.string() + " -o " + (tmp / "bare") + " --json " + (tmp / "bare.json") + " " +
                                          drifting(tmp));
    EXPECT_EQ(bare.status, 1);
    const cv::FileStorage bareJson = parseJson(readFile(tmp / "bare.json"));
    EXPECT_NE(std::string(sequenceNamed(bareJson, "bird1_1")["error"]).find("configSeqs.m"), std::string::npos);
    EXPECT_TRUE(isNull(sequenceNamed(bareJson, "car1")["error"]));
}

TEST(TraxRunLayouts, AMixedRootNeedsTheLayoutNamed)
{
    TempFolder tmp;
    // This folder has a groundtruth.txt as well as the two label files, so it can be read in
    // either layout; vot-like has no label files and fits only one of them.
    writeNumberedFrames(tmp / "mixed/lasot-like/img", 1, 4, 8);
    writeText(tmp / "mixed/lasot-like/groundtruth.txt", boxLines(4));
    writeText(tmp / "mixed/lasot-like/full_occlusion.txt", labels(4, {}, ","));
    writeText(tmp / "mixed/lasot-like/out_of_view.txt", labels(4, {}, ","));
    writeSequence(tmp / "mixed/vot-like", staticBoxes(4));
    // Listing needs no tracker command. With two layouts under one root the program must refuse
    // with status 2 and name the option that settles it.
    const Outcome r = traxRun(tmp, (tmp / "mixed") + " --list");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("several layouts"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--layout"), std::string::npos) << r.err;
    const struct { const char* layout; const char* names; } cases[] = {
        {"lasot", "lasot-like\n"}, {"vot", "lasot-like\nvot-like\n"}};
    for (const auto& c : cases) {
        const Outcome listed = traxRun(tmp, (tmp / "mixed") + " --list --layout " + c.layout);
        EXPECT_EQ(listed.status, 0) << listed.err;
        // Compares the whole output, so an extra line or another order fails too.
        EXPECT_EQ(listed.out, c.names) << c.layout;
    }
    EXPECT_NE(traxRun(tmp, (tmp / "mixed") + " --list --layout lasso").err.find("--layout wants one of"),
              std::string::npos);
    // Read as GOT-10k, a folder without its absence.label says so.
    const Outcome got = traxRun(tmp, (tmp / "mixed/vot-like") + " --layout got10k -o " + (tmp / "got") + " --json " +
                                         (tmp / "got.json") + " " + drifting(tmp));
    EXPECT_EQ(got.status, 1);
    const cv::FileStorage json = parseJson(readFile(tmp / "got.json"));
    // The root is a single sequence folder here, so the report holds one entry, and the layout
    // named on the command line is recorded even though the sequence fails.
    EXPECT_EQ(std::string(json["sequences"][0]["layout"]), "got10k");
    EXPECT_NE(std::string(json["sequences"][0]["error"]).find("vot-like/absence.label"), std::string::npos);
}
