#pragma once
// Short vibrations as feedback, honouring the vibration switch of the settings.
#include "platform/core/Singleton.h"

namespace pileup {

class HapticManager : public Utility::PersistentSingleton<HapticManager> {
public:
    // Whether the haptics backend plays presets on this device; asked when created.
    bool hapticsSupported = true;
    // The vibration switch, set by the settings.
    bool isVibrationOn = true;

    // A light tick (vibration switched on).
    void VibrateSelection();
    // A soft impact (an upgrade bought).
    void VibrateSoft();
    void VibrateMedium();
    // A heavy impact, or the plain vibration where presets are not supported.
    void VibrateHard();

protected:
    void Awake() override;
};

}  // namespace pileup
