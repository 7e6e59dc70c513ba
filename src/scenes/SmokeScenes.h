#pragma once
// A minimal scene set on build indices 0, 1 and 2 that walks 0 -> 1 -> 2 and drives a run
// skeleton. Used by the engine tests and by headless runs before the real scenes are in place.
#include <string>
#include <vector>

namespace pileup {

struct SmokeReport {
    std::vector<std::string> events;  // "<scene>:<object>.<hook>"
    int scenesLoaded = 0;
};

void RegisterSmokeScenes();
SmokeReport& Smoke();

}  // namespace pileup
