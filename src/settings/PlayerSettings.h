#pragma once
// The three switches (sound, ambiance music, vibration), stored as 0 = on, 1 = off; any other
// stored value is left alone. PlayerSettingsInitialize applies them at start-up; one toggle per
// switch shows and flips it; SettingsUIController animates the settings panel in and out.
#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace pileup {

class AudioSource;
class CanvasGroup;
class GameObject;
class Transform;
class UIImage;

namespace SettingsKeys {
inline constexpr const char* kSound = "SoundSettings";
inline constexpr const char* kAmbianceMusic = "AmbianceMusicSettings";
inline constexpr const char* kVibration = "VibrationSettings";
}  // namespace SettingsKeys

class PlayerSettingsInitialize : public Component {
public:
    static int LoadSoundSettings();
    static int LoadAmbianceMusicSettings();
    static int LoadVibrationSettings();

    void InitializeSoundSettings();
    void InitializeAmbianceMusicSettings();
    void InitializeVibrationSettings();

    void Awake() override;
};

// What the three toggles share: the on and off icons and the press sound.
class SettingsToggleBase : public Component {
public:
    Ref<AudioSource> audioSource;
    AudioClipPtr clickSound;

protected:
    void ShowIcons(const Ref<GameObject>& on, const Ref<GameObject>& off, bool isOn);
    void PlayClick();
};

class SoundSettings : public SettingsToggleBase {
public:
    Ref<GameObject> soundOn;
    Ref<GameObject> soundOff;

    static int LoadSoundSettings();
    static void SaveSoundSettings(int value);
    void InitializeSoundSettings();
    void SoundOn();
    void SoundOff();
    void OnClickSoundSettings();

    void Awake() override { InitializeSoundSettings(); }
};

class AmbianceMusicSettings : public SettingsToggleBase {
public:
    Ref<GameObject> ambianceMusicOn;
    Ref<GameObject> ambianceMusicOff;

    static int GetAmbianceMusicSettings();
    static void SetAmbianceMusicSettings(int value);
    void InitializeAmbianceMusicSettings();
    void AmbianceMusicOn();
    void AmbianceMusicOff();
    void OnClickAmbianceMusicSettings();

    void Awake() override { InitializeAmbianceMusicSettings(); }
};

class VibrationSettings : public SettingsToggleBase {
public:
    Ref<GameObject> _vibrationOn;
    Ref<GameObject> _vibrationOff;

    static int GetVibrationSettings();
    static void SetVibrationSettings(int value);
    void InitializeVibrationSettings();
    void VibrateOn();
    void VibrateOff();
    void OnPressVibrationSettingsButton();

    void Awake() override { InitializeVibrationSettings(); }
};

// Opens the settings panel (backdrop fade, panel pop) and closes it again.
class SettingsUIController : public Component {
public:
    Ref<GameObject> parent;
    Ref<UIImage> background;
    float alpha = 0.6f;
    float fadeDuration = 0.5f;
    Transform* panel = nullptr;
    float scaleDuration = 0.5f;
    Ref<CanvasGroup> panelGroup;
    Ref<AudioSource> audioSource;
    AudioClipPtr openSound;
    AudioClipPtr closeSound;

    void AppearAnimation();
    void DisappearAnimation();
};

}  // namespace pileup
