// The benchmark layouts' readers on broken downloads: each problem named by
// its file (and line), never a crash, never a silently shortened sequence.

#include "Fixtures.h"
#include "eval/sequences/Datasets.h"

namespace fs = std::filesystem;

namespace {

std::string lines(int count, const std::string& line = "1,1,4,4")
{
    std::string text;
    for (int i = 0; i < count; ++i) text += line + "\n";
    return text;
}

}  // namespace

TEST(Datasets, BrokenDownloadsAreNamed)
{
    TempFolder tmp;
    // LaSOT without its out-of-view labels.
    writeNumberedFrames(tmp / "lasot/cat-1/img", 1, 3, 8);
    writeText(tmp / "lasot/cat-1/groundtruth.txt", lines(3));
    writeText(tmp / "lasot/cat-1/full_occlusion.txt", "0,0,0\n");
    // GOT-10k with a label that is no label, and a ground-truth line that is no box.
    writeNumberedFrames(tmp / "got/a", 1, 3, 8);
    writeText(tmp / "got/a/groundtruth.txt", lines(3));
    writeText(tmp / "got/a/absence.label", "0\n2\n0\n");
    writeNumberedFrames(tmp / "got/b", 1, 3, 8);
    writeText(tmp / "got/b/groundtruth.txt", "1,1,4,4\n1,1,4\n1,1,4,4\n");
    writeText(tmp / "got/b/absence.label", "0\n0\n0\n");
    // GOT-10k's test split: the first box only, and no labels.
    writeNumberedFrames(tmp / "got/test", 1, 3, 8);
    writeText(tmp / "got/test/groundtruth.txt", lines(1));
    // TrackingNet whose frames folder is missing.
    fs::create_directories(tmp / "tn/TRAIN_0/frames");
    fs::create_directories(tmp / "tn/TRAIN_0/anno");
    writeText(tmp / "tn/TRAIN_0/anno/v.txt", lines(3));
    // UAV123 whose configuration gives a range beyond the folder, or an entry without its frames.
    writeNumberedFrames(tmp / "uav/data_seq/UAV123/bird1", 1, 5, 6);
    fs::create_directories(tmp / "uav/anno/UAV123");
    writeText(tmp / "uav/anno/UAV123/bird1_1.txt", lines(4));
    writeText(tmp / "uav/anno/UAV123/bird1_2.txt", lines(4));
    writeText(tmp / "uav/configSeqs.m",
              "struct('name','bird1_1','path','x\\bird1\\','startFrame',3,'endFrame',6),...\n"
              "struct('name','bird1_2','path','x\\bird1\\'),...\n");
    // OTB with a second object's file one line short.
    writeNumberedFrames(tmp / "otb/Jogging/img", 1, 3, 4);
    writeText(tmp / "otb/Jogging/groundtruth_rect.1.txt", lines(3));
    writeText(tmp / "otb/Jogging/groundtruth_rect.2.txt", lines(2));

    const struct { std::string path; DatasetLayout layout; std::string problem; } cases[] = {
        {tmp / "lasot/cat-1", DatasetLayout::Auto, "cannot open " + (tmp / "lasot/cat-1/out_of_view.txt")},
        {tmp / "got/a", DatasetLayout::Auto, (tmp / "got/a/absence.label") + ", line 2: \"2\" is not a label"},
        {tmp / "got/b", DatasetLayout::Got10k, (tmp / "got/b/groundtruth.txt") + ", line 2: 3 numbers"},
        {tmp / "got/test", DatasetLayout::Got10k,
         (tmp / "got/test/groundtruth.txt") + " holds the first frame's box only"},
        {tmp / "tn/TRAIN_0/anno/v.txt", DatasetLayout::Auto, "cannot list " + (tmp / "tn/TRAIN_0/frames/v")},
        {tmp / "uav/anno/UAV123/bird1_1.txt", DatasetLayout::Auto,
         "gives bird1_1 frames 3 to 6 but " + (tmp / "uav/data_seq/UAV123/bird1") + " holds 1 to 5"},
        {tmp / "uav/anno/UAV123/bird1_2.txt", DatasetLayout::Auto,
         (tmp / "uav/configSeqs.m") + ", line 2 (bird1_2): an entry without 'path', 'startFrame' or 'endFrame'"},
        {tmp / "otb/Jogging/groundtruth_rect.2.txt", DatasetLayout::Auto,
         (tmp / "otb/Jogging/groundtruth_rect.2.txt") + " has 2 lines but " + (tmp / "otb/Jogging/img") +
             " holds 3 frames"},
    };
    for (const auto& c : cases) {
        Sequence sequence;
        const std::string problem = loadSequence(c.path, c.layout, sequence);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.path << "\n  said: " << problem;
    }
    // The first object of the same folder is fine, and named as OTB names it.
    Sequence first;
    ASSERT_EQ(loadSequence(tmp / "otb/Jogging/groundtruth_rect.1.txt", DatasetLayout::Auto, first), "");
    EXPECT_EQ(first.name, "Jogging-1");
    EXPECT_EQ(first.layout, DatasetLayout::Otb);
}

TEST(Datasets, ListedNamesWithoutAFolderStayInTheRun)
{
    TempFolder tmp;
    writeNumberedFrames(tmp / "ws/sequences/a", 1, 2, 8);
    writeText(tmp / "ws/sequences/a/groundtruth.txt", lines(2));
    writeText(tmp / "ws/sequences/list.txt", "a\r\nmissing\n\n");
    std::vector<SequenceSource> found;
    ASSERT_EQ(findDatasetSequences(tmp / "ws", DatasetLayout::Auto, found), "");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "a");
    EXPECT_EQ(found[1].name, "missing");
    Sequence sequence;
    EXPECT_NE(loadSequence(found[1].path, found[1].layout, sequence).find("missing is not a folder"),
              std::string::npos);
    EXPECT_NE(findDatasetSequences(tmp / "ws/sequences/a/color", DatasetLayout::Auto, found), "");
}
