#pragma once
// Reacts to the anti-cheat package: one analytics event per kind of detection, and the
// speed-hack check of the game's clock against the monotonic clock.
#include <array>
#include <memory>

#include "platform/core/Component.h"
#include "platform/services/AntiCheat.h"

namespace pileup {

class CheatDetectionHandler : public Component {
public:
    // Only meaningful when frames follow the wall clock (a window, or a real-time headless run):
    // a simulated clock runs as fast as the machine allows.
    bool detectSpeedHack = false;

    void OnCheatDetected(CheatKind kind);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    ~CheatDetectionHandler() override;

private:
    int listener_ = 0;
    std::unique_ptr<SpeedHackDetector> speedHack_;
    std::array<bool, 3> sent_{};
};

}  // namespace pileup
