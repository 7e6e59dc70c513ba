#pragma once
#include <string>
// The game's scenes: 0 start-up (services), 1 loader (persistent managers and the loading
// screen), 2 and 3 gameplay, plus the named test scenes "ui-test" and "drive-test".
namespace pileup {

struct GameScenesOptions {
    bool detectSpeedHack = false;
};

void RegisterAllScenes(const GameScenesOptions& options);

// Reads every designer data file once (after RegisterAllScenes, which registers the templates
// they name). False and the message naming file, field and value when one is bad.
bool CheckContent(std::string& error);

void BuildLoaderScene();
void BuildGameplayScene(int variant);
void BuildDriveTestScene();

}  // namespace pileup
