#pragma once
// An OTB-100 sequence folder: frames in "img/" (numbered from any frame, as
// "0300.jpg"...), "groundtruth_rect.txt", or "groundtruth_rect.1.txt",
// ".2.txt"... where two objects are annotated, each object its own sequence.

#include <string>
#include <vector>

#include "eval/sequences/Datasets.h"

// True when folder has img/ and a groundtruth_rect file.
bool isOtbFolder(const std::string& folder);

// The folder itself, or one sequence per object file, named "<folder>-<k>".
void otbSources(const std::string& folder, std::vector<SequenceSource>& found);

// True for a "groundtruth_rect.<k>.txt" path.
bool isOtbObjectFile(const std::string& path);

// Loads the object whose ground truth is truthFile, with its folder's img/.
std::string loadOtbObject(const std::string& truthFile, Sequence& sequence);
