/*
 * Carries three stored switches, for sound, music and vibration, to the audio listener, the music
 * controller and the haptic manager. At start-up the saved values are applied to those targets.
 * Each toggle shows the matching icon and, on a click, reads the saved value, applies the opposite
 * and then stores it, so the preference store decides which way a click goes. The last part opens
 * and closes the settings panel with tweens and blocks its input while it moves.
 */
#include "settings/PlayerSettings.h"

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "services/AnalyticsEventsManager.h"
#include "settings/AmbianceMusicController.h"
#include "settings/HapticManager.h"

namespace pileup {

using AmbianceMusicSystem::AmbianceMusicController;

namespace {
// On is stored as 0 and off as 1, the reverse of a usual flag. On is also the default for a
// missing key, so a player with no saved settings starts with everything on.
constexpr int kOn = 0;
constexpr int kOff = 1;

// Without a controller the request is only logged. A click still stores the new value, which the
// next start-up can apply.
void MuteMusic(bool mute) {
    if (AmbianceMusicController* m = AmbianceMusicController::instance.get())
        m->MuteSwitch(mute);
    else
        Log::Warning("Settings: no music controller to " + std::string(mute ? "mute" : "unmute"));
}

HapticManager* Haptics() {
    HapticManager* h = HapticManager::instance.get();
    if (!h) Log::Warning("Settings: no haptic manager");
    return h;
}

// A reference that yields no object is skipped, so a toggle works with an icon left unassigned.
void SetActiveIfNeeded(const Ref<GameObject>& ref, bool active) {
    if (GameObject* g = ref.get()) g->SetActive(active);
}
}  // namespace

// --- start-up ---

int PlayerSettingsInitialize::LoadSoundSettings() { return PlayerPrefs::GetInt(SettingsKeys::kSound, kOn); }
int PlayerSettingsInitialize::LoadAmbianceMusicSettings() { return PlayerPrefs::GetInt(SettingsKeys::kAmbianceMusic, kOn); }
int PlayerSettingsInitialize::LoadVibrationSettings() { return PlayerPrefs::GetInt(SettingsKeys::kVibration, kOn); }

// A stored value other than 0 or 1 leaves the listener's volume as it is.
void PlayerSettingsInitialize::InitializeSoundSettings() {
    const int v = LoadSoundSettings();
    if (v == kOn)
        AudioListener::SetVolume(1.f);
    else if (v == kOff)
        AudioListener::SetVolume(0.f);
}

void PlayerSettingsInitialize::InitializeAmbianceMusicSettings() {
    const int v = LoadAmbianceMusicSettings();
    if (v == kOn)
        MuteMusic(false);
    else if (v == kOff)
        MuteMusic(true);
}

void PlayerSettingsInitialize::InitializeVibrationSettings() {
    const int v = LoadVibrationSettings();
    // Checked before the manager is looked up, so an unknown value changes nothing and logs no
    // warning.
    if (v != kOn && v != kOff) return;
    if (HapticManager* h = Haptics()) h->isVibrationOn = (v == kOn);
}

// The music controller and the haptic manager have to exist by now. If one is missing, its saved
// switch is not applied here and only a warning is logged.
void PlayerSettingsInitialize::Awake() {
    InitializeSoundSettings();
    InitializeAmbianceMusicSettings();
    InitializeVibrationSettings();
}

// --- toggles ---

void SettingsToggleBase::ShowIcons(const Ref<GameObject>& on, const Ref<GameObject>& off, bool isOn) {
    // The icon of the other state is hidden first, then the right one is shown: with isOn true,
    // off disappears and on appears.
    SetActiveIfNeeded(isOn ? off : on, false);
    SetActiveIfNeeded(isOn ? on : off, true);
}

void SettingsToggleBase::PlayClick() {
    if (AudioSource* src = audioSource.get(); src && clickSound) src->PlayOneShot(clickSound);
}

int SoundSettings::LoadSoundSettings() { return PlayerSettingsInitialize::LoadSoundSettings(); }
void SoundSettings::SaveSoundSettings(int value) { PlayerPrefs::SetInt(SettingsKeys::kSound, value); }

// Sets the icons only; the listener's volume is left to start-up and to clicks.
void SoundSettings::InitializeSoundSettings() {
    const int v = LoadSoundSettings();
    if (v == kOn || v == kOff) ShowIcons(soundOn, soundOff, v == kOn);
}

void SoundSettings::SoundOn() {
    AudioListener::SetVolume(1.f);
    ShowIcons(soundOn, soundOff, true);
}

void SoundSettings::SoundOff() {
    AudioListener::SetVolume(0.f);
    ShowIcons(soundOn, soundOff, false);
}

// With 0 stored, a click silences the listener, shows the off icon and stores 1; the next click
// reads 1 and reverses all of it. A stored 5 would change nothing, though the click sound is still
// requested.
void SoundSettings::OnClickSoundSettings() {
    const int v = LoadSoundSettings();
    if (v == kOff) {
        SoundOn();
        SaveSoundSettings(kOn);
    } else if (v == kOn) {
        SoundOff();
        SaveSoundSettings(kOff);
    }
    // After the switch: turning sound off is silent, turning it on is heard.
    PlayClick();
}

int AmbianceMusicSettings::GetAmbianceMusicSettings() { return PlayerSettingsInitialize::LoadAmbianceMusicSettings(); }
void AmbianceMusicSettings::SetAmbianceMusicSettings(int value) { PlayerPrefs::SetInt(SettingsKeys::kAmbianceMusic, value); }

void AmbianceMusicSettings::InitializeAmbianceMusicSettings() {
    const int v = GetAmbianceMusicSettings();
    if (v == kOn || v == kOff) ShowIcons(ambianceMusicOn, ambianceMusicOff, v == kOn);
}

void AmbianceMusicSettings::AmbianceMusicOn() {
    MuteMusic(false);
    ShowIcons(ambianceMusicOn, ambianceMusicOff, true);
}

void AmbianceMusicSettings::AmbianceMusicOff() {
    MuteMusic(true);
    ShowIcons(ambianceMusicOn, ambianceMusicOff, false);
}

void AmbianceMusicSettings::OnClickAmbianceMusicSettings() {
    const int v = GetAmbianceMusicSettings();
    if (v == kOff) {
        AmbianceMusicOn();
        SetAmbianceMusicSettings(kOn);
    } else if (v == kOn) {
        AmbianceMusicOff();
        SetAmbianceMusicSettings(kOff);
    }
    PlayClick();
}

int VibrationSettings::GetVibrationSettings() { return PlayerSettingsInitialize::LoadVibrationSettings(); }
void VibrationSettings::SetVibrationSettings(int value) { PlayerPrefs::SetInt(SettingsKeys::kVibration, value); }

// Does not go through VibrateOn, which would give a sample vibration each time the icons are set
// up.
void VibrationSettings::InitializeVibrationSettings() {
    const int v = GetVibrationSettings();
    if (v == kOn || v == kOff) ShowIcons(_vibrationOn, _vibrationOff, v == kOn);
}

void VibrationSettings::VibrateOn() {
    if (HapticManager* h = Haptics()) {
        // Has to come before the sample, because VibrateSelection does nothing while the switch is
        // off.
        h->isVibrationOn = true;
        h->VibrateSelection();  // a sample of what was switched on
    }
    ShowIcons(_vibrationOn, _vibrationOff, true);
}

void VibrationSettings::VibrateOff() {
    if (HapticManager* h = Haptics()) h->isVibrationOn = false;
    ShowIcons(_vibrationOn, _vibrationOff, false);
}

void VibrationSettings::OnPressVibrationSettingsButton() {
    const int v = GetVibrationSettings();
    if (v == kOff) {
        VibrateOn();
        SetVibrationSettings(kOn);
    } else if (v == kOn) {
        VibrateOff();
        SetVibrationSettings(kOff);
    }
    PlayClick();
}

// --- panel ---

namespace {
// The tween's callbacks hold a checked reference to the image, so a step after the image is gone
// reads 0 and writes nothing. The link also ties the tween to the image.
Tween FadeImage(UIImage& image, float to, float duration) {
    Ref<UIImage> img(&image);
    return Tweens::To([img] { return img ? img->alpha() : 0.f; },
                      [img](float a) {
                          if (img) img->SetAlpha(a);
                      },
                      to, duration)
        .SetLink(&image);
}
}  // namespace

void SettingsUIController::AppearAnimation() {
    if (AnalyticsEventsManager* a = AnalyticsEventsManager::instance.get())
        a->SendDetailedLogEvent("DETAILED TEST EVENT", "SETTINGS EVENT", "On Appear");
    // Shrinking the panel before the object is activated keeps it from showing at full size for a
    // moment.
    if (panel) panel->SetLocalScale(Vec3(0.f));
    if (CanvasGroup* g = panelGroup.get()) g->interactable = false;
    gameObject()->SetActive(true);
    if (UIImage* bg = background.get()) FadeImage(*bg, alpha, fadeDuration);
    if (AudioSource* src = audioSource.get(); src && openSound) src->PlayOneShot(openSound);
    if (!panel) return;
    // The callback captures its own reference to the group and not the controller, so it does not
    // depend on the controller still being there when the tween ends.
    Ref<CanvasGroup> group = panelGroup;
    Tweens::Scale(*panel, Vec3(1.f), scaleDuration).SetEase(Ease::OutBack).OnComplete([group] {
        if (CanvasGroup* g = group.get()) g->interactable = true;
    });
}

// Input is blocked at once, but the parent object is hidden only when the shrinking ends, so the
// animation stays visible. The finish step makes the group interactable again before hiding the
// parent.
void SettingsUIController::DisappearAnimation() {
    if (panel) panel->SetLocalScale(Vec3(1.f));
    if (CanvasGroup* g = panelGroup.get()) g->interactable = false;
    if (UIImage* bg = background.get()) FadeImage(*bg, 0.f, fadeDuration);
    if (AudioSource* src = audioSource.get(); src && closeSound) src->PlayOneShot(closeSound);
    Ref<CanvasGroup> group = panelGroup;
    Ref<GameObject> toHide = parent;
    auto finish = [group, toHide] {
        if (CanvasGroup* g = group.get()) g->interactable = true;
        if (GameObject* p = toHide.get()) p->SetActive(false);
    };
    // With no panel there is no tween to wait for, so the finish step runs straight away and the
    // background fade gets no time to show if it lies under the parent.
    if (!panel) {
        finish();
        return;
    }
    Tweens::Scale(*panel, Vec3(0.f), scaleDuration).SetEase(Ease::InBack).OnComplete(finish);
}

}  // namespace pileup
