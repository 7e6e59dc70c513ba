#pragma once
// The game's scenes: 0 start-up (services), 1 loader (persistent managers and the loading
// screen), 2 and 3 gameplay, plus the named test scenes "ui-test" and "drive-test".
namespace pileup {

struct GameScenesOptions {
    bool detectSpeedHack = false;
};

void RegisterAllScenes(const GameScenesOptions& options);

void BuildLoaderScene();
void BuildGameplayScene(int variant);
void BuildDriveTestScene();

}  // namespace pileup
