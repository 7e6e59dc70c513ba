#pragma once
// The program around the engine: data dir, services, window or headless, the frame loop,
// screenshots and the autoplay player.
#include "scenes/AppOptions.h"

namespace pileup {

// Registers every scene of the game on its build index (and the named test scenes).
void RegisterGameScenes(bool detectSpeedHack = false);

// Runs the game until quit, --frames or --runs. Returns the process exit code.
int RunGame(const AppOptions& options);

}  // namespace pileup
