#pragma once
// The benchmark download layouts a dataset root can be in, by the names the
// command line and the stored records use for them.

#include <string>

enum class DatasetLayout { Auto, Vot, Otb, Got10k, Lasot, TrackingNet, Uav123 };

// "auto", "vot", "otb", "got10k", "lasot", "trackingnet", "uav123".
const char* layoutName(DatasetLayout layout);

// The benchmark's own name for tables: "VOT", "OTB", "GOT-10k", "LaSOT"...
const char* benchmarkName(DatasetLayout layout);

// A layout by its name; false for an unknown one.
bool parseLayout(const std::string& name, DatasetLayout& layout);

// The names parseLayout knows, for messages: "auto, vot, otb, ...".
std::string layoutNames();
