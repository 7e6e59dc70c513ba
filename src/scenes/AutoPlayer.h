#pragma once
// The headless player: buys what it can afford, touches the screen, weaves through traffic,
// presses the explode button, taps through the end-of-run panels, and prints one line per run.
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/MathTypes.h"

namespace pileup {

class Button;
class GameController;

// Feeds input the way a window does: from creation to destruction it steps at the start of
// every engine frame.
class AutoPlayer final : public EngineSystem {
public:
    explicit AutoPlayer(int runLimit);
    ~AutoPlayer() override;
    AutoPlayer(const AutoPlayer&) = delete;
    AutoPlayer& operator=(const AutoPlayer&) = delete;
    void SetRunLimit(int n) { runLimit_ = n; }
    bool Done() const { return runLimit_ > 0 && runs_ >= runLimit_; }
    int RunsFinished() const { return runs_; }

    void OnFrameStart() override { Step(); }

private:
    void Step();
    void Hold(Vec2 pos);
    void Release();
    // Presses and lets go on the next frame, as a quick tap does.
    bool Tap(Button* button);
    bool BuyUpgrade();
    bool TapPanelButton();
    bool CloseAd();
    void ReportRun();

    int runLimit_ = 0;
    int runs_ = 0;
    bool fingerDown_ = false;
    bool tapping_ = false;
    Vec2 finger_{0.f};
    uint64_t controllerId_ = 0;  // the run being played
    int lastFlow_ = -1;
    double stateSince_ = 0.0;
    double lastTap_ = -10.0;
    bool reachedEnd_ = false;
    bool lost_ = false;
    int earned_ = 0;
    int upgradesBought_ = 0;
};

}  // namespace pileup
