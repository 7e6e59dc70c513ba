#pragma once
// Named moments of a headless run, for screenshots: the loop asks every frame whether the
// moment has come and captures the next frame when it has. Each moment waits for its state of
// the run (or the player's blast, or the money labels) and then a fixed stretch of real time, so a seed always gives
// the same picture. "lose" starts on the snow world and drives into a snowman; "settings"
// opens the settings panel on the start screen.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Object.h"

namespace pileup {

class GameController;
class GameObject;

class MomentWatcher {
public:
    // Known names, in the order a run meets them.
    static const std::vector<std::string>& Names();
    static bool IsKnown(const std::string& name);

    explicit MomentWatcher(std::string name);
    ~MomentWatcher();
    MomentWatcher(const MomentWatcher&) = delete;
    MomentWatcher& operator=(const MomentWatcher&) = delete;

    // Before the first scene loads: what the moment needs in the preference store.
    void Prepare();
    // Once a frame, before it runs; true on the frame to capture.
    bool Step();
    // True once the moment has not come in several runs: the run should end without a picture.
    bool GaveUp() const;

private:
    std::string name_;
    Ref<GameController> lastRun_;  // the run's state machine; a new one is a new run
    int runsSeen_ = 0;
    int runsEnded_ = 0;
    int lastFlow_ = -1;
    double since_ = 0.0;
    double blastAt_ = -1.0;
    double waveAt_ = -1.0;
    double labelsAt_ = -1.0;
    bool settingsOpened_ = false;
    Ref<GameObject> snowman_;  // the lose moment's, in the car's way
    float snowmanZ_ = 0.f;
    EventToken blast_ = 0;
    EventToken labels_ = 0;
};

}  // namespace pileup
