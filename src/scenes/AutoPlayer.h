#pragma once
// The headless player: touches the screen, steers, presses the explode button, collects the
// coins, buys upgrades, and counts finished runs.
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/MathTypes.h"

namespace pileup {

class GameController;

class AutoPlayer : public EngineSystem {
public:
    explicit AutoPlayer(int runLimit) : runLimit_(runLimit) {}
    ~AutoPlayer() override { Detach(); }
    void Attach();
    void Detach();
    void SetRunLimit(int n) { runLimit_ = n; }
    bool Done() const { return runLimit_ > 0 && runs_ >= runLimit_; }
    int RunsFinished() const { return runs_; }

    void OnInput() override;

private:
    void Touch(Vec2 pos);
    void Release();
    void EndOfRun(GameController& gc);

    int runLimit_ = 0;
    int runs_ = 0;
    bool attached_ = false;
    bool fingerDown_ = false;
    Vec2 finger_{0.f};
    uint64_t controllerId_ = 0;  // the run being played
    int lastFlow_ = -1;
    double stateSince_ = 0.0;
    bool runCounted_ = false;
};

}  // namespace pileup
