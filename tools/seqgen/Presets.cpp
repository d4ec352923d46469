// Named sequences for tests, demos and benchmarks: each short, one effect at a time.

#include "SequenceGenerator.h"

namespace {

// The lambdas capture nothing and so convert to plain function pointers. Each sets just the fields
// it names; the rest keep the SequenceOptions defaults.
struct Preset {
    const char* name;
    void (*apply)(SequenceOptions&);
};

const Preset kPresets[] = {
    {"translate", [](SequenceOptions& o) { o.frames = 100; o.speed = 4; }},
    {"rotate", [](SequenceOptions& o) { o.frames = 90; o.speed = 2; o.rotation = 2; }},
    {"scale", [](SequenceOptions& o) {
         // 99 steps of 1.008 enlarge the object about 2.2 times, from 80x60 to roughly 176x132,
         // which still fits the default frame.
         o.frames = 100; o.objectSize = {80, 60}; o.speed = 1.5; o.scale = 1.008;
     }},
    {"occlusion", [](SequenceOptions& o) {
         o.frames = 100; o.speed = 3; o.occludeFirst = 40; o.occludeLast = 55;
     }},
    {"lowtexture", [](SequenceOptions& o) {
         o.frames = 100; o.speed = 3; o.texture = SequenceTexture::Low;
     }},
    {"grey", [](SequenceOptions& o) { o.frames = 100; o.speed = 3; o.grey = true; }},
    {"small", [](SequenceOptions& o) {
         o.frames = 60; o.frameSize = {320, 240}; o.objectSize = {48, 36}; o.speed = 2;
     }},
};

}  // namespace

bool presetOptions(const std::string& name, SequenceOptions& options)
{
    for (const Preset& preset : kPresets) {
        if (name == preset.name) {
            // Starts from the defaults so that nothing set earlier leaks into the preset. An
            // unknown name leaves the caller's options untouched.
            options = SequenceOptions();
            preset.apply(options);
            return true;
        }
    }
    return false;
}

std::vector<std::string> presetNames()
{
    std::vector<std::string> names;
    for (const Preset& preset : kPresets)
        names.push_back(preset.name);
    return names;
}
