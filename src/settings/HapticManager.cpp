/*
 * Passes preset vibrations to the haptics backend when the vibration switch is on and presets are
 * supported, an answer fetched once on waking and kept.
 */
#include "settings/HapticManager.h"

#include "platform/services/Haptics.h"

namespace pileup {

void HapticManager::Awake() {
    PersistentSingleton::Awake();
    if (instance != this) return;  // a later copy is on its way out
    hapticsSupported = Haptics::Get().SupportsHaptics();
}

void HapticManager::VibrateSelection() {
    if (isVibrationOn && hapticsSupported) Haptics::Get().Play(HapticPreset::Selection);
}

void HapticManager::VibrateSoft() {
    if (isVibrationOn && hapticsSupported) Haptics::Get().Play(HapticPreset::SoftImpact);
}

void HapticManager::VibrateMedium() {
    if (isVibrationOn && hapticsSupported) Haptics::Get().Play(HapticPreset::MediumImpact);
}

// The switch is tested on its own because missing preset support leads to the plain vibration
// here, while the other methods then do nothing.
void HapticManager::VibrateHard() {
    if (!isVibrationOn) return;
    if (hapticsSupported)
        Haptics::Get().Play(HapticPreset::HeavyImpact);
    else
        Haptics::Get().Vibrate();
}

}  // namespace pileup
