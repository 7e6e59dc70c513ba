#pragma once
// The start-up scene (build index 0): the persistent service objects. About two seconds after
// it starts, SDKInit loads the loader scene (build index 1).
namespace pileup {

struct StartupSceneOptions {
    // Turn on where frames follow the wall clock (a window, --realtime); a simulated clock
    // runs faster than real time and would be taken for a speed hack.
    bool detectSpeedHack = false;
};

// Builds the service objects in the loaded scene: SDKInit, ABTestManager, AdsManager,
// AnalyticsEventsManager (with CheatDetectionHandler) and RichEventsManager, one object each.
void BuildStartupScene(const StartupSceneOptions& options = {});

}  // namespace pileup
