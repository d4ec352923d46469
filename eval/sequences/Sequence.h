#pragma once
// A benchmark sequence on disk: its frame files and one ground-truth region per
// frame, and the reading of the two common folder layouts (VOT: numbered
// frames, in the folder itself or in "color/", and "groundtruth.txt"; OTB:
// "img/0001.jpg"... and "groundtruth_rect.txt"). The other benchmarks'
// layouts, and dataset roots, are read through Datasets.h.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "eval/regions/Region.h"
#include "eval/sequences/DatasetLayout.h"

// One ground-truth line: a box, or a polygon (corners in file order, box its
// axis-aligned extent), in the file's own pixel convention. The box is kept
// without area too; noBox() for a NaN or empty line.
struct Annotation : Region {
    bool present = false;  // false: object absent (a NaN or empty line)
};

struct Sequence {
    std::string name;                  // folder name, or the object's name in a layout of several
    std::string folder;                // absolute path of the sequence folder, or of its ground-truth
                                       // file where the folder alone does not say which sequence
    DatasetLayout layout = DatasetLayout::Vot;  // the layout it was read from
    std::vector<std::string> frames;   // absolute paths of the frame images, frame 1 first
    std::vector<Annotation> truth;     // one per frame
    std::string groundTruthFile;       // absolute path of the file the truth came from
    cv::Size imageSize;                // empty until readImageSize()
    double fps = 0;                    // frame rate from its metadata ("sequence" file); 0: none

    int presentFrames() const;
};

// Parses one ground-truth line: 4 numbers (x, y, width, height) or an even
// number of at least 6 (polygon corners), separated by commas, tabs or blanks.
// Any NaN, or a box without area, makes the object absent (a box without area
// keeps its numbers, a tracker's answer still has a centre). Returns an empty
// text on success, otherwise what is wrong with the line.
// Ground truth beyond kMaxTruthCoordinate is no pixel position of any image
// and is refused; a result file's answers are read with no limit.
constexpr double kMaxTruthCoordinate = 1e7;
std::string parseAnnotation(const std::string& line, Annotation& annotation,
                            double maxCoordinate = kMaxTruthCoordinate);

// Reads a whole ground-truth file; errors name the file and the line.
std::string readGroundTruth(const std::string& path, std::vector<Annotation>& truth);

// Loads the sequence in folder; an empty text on success, otherwise a message
// a user can act on (missing files, gaps in the frame numbering, a ground truth
// whose length differs from the number of frames).
std::string loadSequence(const std::string& folder, Sequence& sequence);

// Reads only the ground truth of the sequence in folder, without listing its
// frames: cheap enough for each share of a split run to weigh every sequence
// by its length. Empty text on success.
std::string readSequenceTruth(const std::string& folder, std::vector<Annotation>& truth);

// The numbered image files of a folder ("00000001.jpg", "0001.jpg", "0.jpg"...),
// absolute, in number order from the lowest number; the numbering must have no
// gaps. Empty text on success.
std::string listNumberedFrames(const std::string& folder, std::vector<std::string>& frames);

// The frame rate of the sequence folder's metadata file ("sequence", lines
// key=value); 0 when there is none or it is not a number.
double metadataFps(const std::string& folder);

// The start of a layout's reader: sets the sequence's name, folder (what
// names it), ground-truth file and layout, then lists the numbered frames of
// framesFolder and reads the truth. Empty text on success.
std::string readFramesAndTruth(const std::string& name, const std::string& folder,
                               const std::string& truthFile, DatasetLayout layout,
                               const std::string& framesFolder, Sequence& sequence);

// The checks every layout's reader ends with: one ground-truth line per frame
// (framesFolder names where the frames came from) and the object present in
// at least one frame. Empty text on success.
std::string checkTruthMatchesFrames(const Sequence& sequence, const std::string& framesFolder);

// Sets sequence.imageSize from its first frame; empty text on success.
std::string readImageSize(Sequence& sequence);

// The sequence's name: the folder's own name (a trailing '/' ignored).
std::string sequenceName(const std::string& folder);

// True when folder holds a sequence in one of the two layouts.
bool isSequenceFolder(const std::string& folder);

// A sequence folder itself, or every sequence folder directly inside path
// (sorted by name). Empty text on success, otherwise the problem.
std::string findSequences(const std::string& path, std::vector<std::string>& folders);
