#pragma once
// UAV123 as downloaded: frames in "data_seq/UAV123/<folder>/000001.jpg"...,
// one "anno/UAV123/<name>.txt" a sequence (x,y,w,h a frame, NaN where the
// object is absent). A sequence split in parts ("bird1_1", "bird1_2") takes a
// frame range of one folder ("bird1"); the ranges are read from the
// benchmark's "configSeqs.m" (its Matlab list of struct('name',..,'path',..,
// 'startFrame',..,'endFrame',..)) at the root or one folder below it.
// Without that file, a part has no frames to go by and says so.

#include <string>
#include <vector>

#include "eval/sequences/Datasets.h"

// True when root holds anno/UAV123/ and data_seq/UAV123/.
bool isUav123Root(const std::string& root);

// One sequence per annotation file, in name order.
void uav123Sources(const std::string& root, std::vector<SequenceSource>& found);

// True for "<root>/anno/UAV123/<name>.txt".
bool isUav123File(const std::string& path);

// Loads the sequence of annoFile, its frames as the configuration gives them,
// else the whole folder of its name.
std::string loadUav123Sequence(const std::string& annoFile, Sequence& sequence);
