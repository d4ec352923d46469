/*
 * Converts between dataset layouts and their names by searching one table in both directions, so
 * lookups, parsing and help messages cannot drift apart.
 */
#include "eval/sequences/DatasetLayout.h"

namespace {

struct Named {
    DatasetLayout layout;
    const char* name;
    const char* benchmark;
};

// A new layout needs a row here: without one it prints as "auto" and cannot be parsed. Row order
// is also the order in messages.
const Named kLayouts[] = {
    {DatasetLayout::Auto, "auto", "any"},
    {DatasetLayout::Vot, "vot", "VOT"},
    {DatasetLayout::Otb, "otb", "OTB"},
    {DatasetLayout::Got10k, "got10k", "GOT-10k"},
    {DatasetLayout::Lasot, "lasot", "LaSOT"},
    {DatasetLayout::TrackingNet, "trackingnet", "TrackingNet"},
    {DatasetLayout::Uav123, "uav123", "UAV123"},
};

}  // namespace

const char* layoutName(DatasetLayout layout)
{
    for (const Named& n : kLayouts)
        if (n.layout == layout) return n.name;
    return "auto";
}

const char* benchmarkName(DatasetLayout layout)
{
    for (const Named& n : kLayouts)
        if (n.layout == layout) return n.benchmark;
    return "any";
}

// The match is exact, including case; on an unknown name layout is left unchanged.
bool parseLayout(const std::string& name, DatasetLayout& layout)
{
    for (const Named& n : kLayouts)
        if (name == n.name) {
            layout = n.layout;
            return true;
        }
    return false;
}

std::string layoutNames()
{
    std::string names;
    for (const Named& n : kLayouts) names += (names.empty() ? "" : ", ") + std::string(n.name);
    return names;
}
