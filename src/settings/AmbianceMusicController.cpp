/*
 * Plays one track at a time on a single audio source and moves its volume with coroutines. Awake
 * turns the designer's list into a dictionary of clips plus a table of makers, and Track resolves
 * a name through both. A smooth change fades down, waits for routineWorking to clear, swaps the
 * clip and fades up. All ramps share that flag, so a new ramp first stops those under way.
 */
#include "settings/AmbianceMusicController.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace pileup::AmbianceMusicSystem {

namespace {
constexpr float kSwitchFadeSeconds = 0.75f;
}

void AmbianceMusicController::Awake() {
    PersistentSingleton::Awake();
    if (instance != this) return;  // a later copy is on its way out

    ambianceMusicsDictionary.clear();
    makers_.clear();
    for (const AmbianceMusic& m : ambianceMusics) {
        // A repeated name is a designer error: keep the first track of that name.
        if (!ambianceMusicsDictionary.emplace(m.name, m.audioClip).second)
            Log::Error("Ambiance music: the track name \"" + m.name + "\" is used twice; the first one is kept");
        else if (!m.audioClip && m.makeClip)
            makers_.emplace(m.name, m.makeClip);
    }

    AudioSource* source = GetComponent<AudioSource>();
    if (!source) source = gameObject()->AddComponent<AudioSource>();
    audioSource = source;
    source->SetLoop(true);
    source->playOnAwake = true;
    // The source's own volume becomes the level that fading in returns to, until SetVolume
    // replaces it.
    defaultVolume = source->volume();

    ChangeClip(firstClipName);
}

// A source that is disabled or inactive only receives the clip and is not started.
void AmbianceMusicController::PlayClip(const AudioClipPtr& clip) {
    if (!audioSource) return;
    audioSource->SetClip(clip);
    if (audioSource->isActiveAndEnabled()) audioSource->Play();
}

std::unordered_map<std::string, AudioClipPtr>::iterator AmbianceMusicController::Track(const std::string& name) {
    auto it = ambianceMusicsDictionary.find(name);
    if (it != ambianceMusicsDictionary.end() && !it->second)
        if (auto m = makers_.find(name); m != makers_.end()) {
            // The maker leaves the table before it is called, so it runs at most once per track,
            // even if it yields no clip.
            const std::function<AudioClipPtr()> make = std::move(m->second);
            makers_.erase(m);
            it->second = make();
        }
    return it;
}

void AmbianceMusicController::ChangeClip(const std::string& clipName) {
    auto it = Track(clipName);
    if (it == ambianceMusicsDictionary.end()) return;
    PlayClip(it->second);
}

void AmbianceMusicController::ChangeClipSmootly(const std::string& clipName) { StartCoroutine(ChangeClipSmootlyRoutine(clipName)); }

// The name is taken by value because the coroutine may still need it after the caller's string is
// gone.
Routine AmbianceMusicController::ChangeClipSmootlyRoutine(std::string clipName) {
    auto it = Track(clipName);
    if (it == ambianceMusicsDictionary.end()) co_return;
    AudioClipPtr clip = it->second;
    if (routineWorking) StopRamps();
    DecreaseVolumeSlowly(kSwitchFadeSeconds);
    co_await WaitUntil([this] { return !routineWorking; });
    PlayClip(clip);
    IncreaseVolumeSlowly(kSwitchFadeSeconds);
    co_await NextFrame();
}

// Leaves routineWorking set, since a stopped ramp never reaches the line that clears it. Callers
// start a new ramp straight afterwards, and that one clears the flag at its end.
void AmbianceMusicController::StopRamps() {
    if (decreaseVolumeSlowlyRoutine) StopCoroutine(decreaseVolumeSlowlyRoutine);
    if (increaseVolumeSlowlyRoutine) StopCoroutine(increaseVolumeSlowlyRoutine);
    decreaseVolumeSlowlyRoutine = {};
    increaseVolumeSlowlyRoutine = {};
}

void AmbianceMusicController::DecreaseVolumeSlowly(float desiredTime) {
    if (routineWorking) StopRamps();
    decreaseVolumeSlowlyRoutine = StartCoroutine(ChangeVolumeSlowlyRoutine(desiredTime, 0.f));
}

void AmbianceMusicController::IncreaseVolumeSlowly(float desiredTime) {
    if (routineWorking) StopRamps();
    increaseVolumeSlowlyRoutine = StartCoroutine(ChangeVolumeSlowlyRoutine(desiredTime, defaultVolume));
}

Routine AmbianceMusicController::ChangeVolumeSlowlyRoutine(float desiredTime, float desiredVolume) {
    float progress = 0.f;
    // Starting from the current volume lets a ramp that replaces another go on without a jump.
    // From 0.8 to 0 over 0.75 s, 0.3 s gives progress 0.4 and volume 0.48.
    const float start = Volume();
    float elapsed = 0.f;
    routineWorking = true;
    while (progress < 1.f) {
        elapsed += Time::unscaledDeltaTime();
        // A zero or negative duration jumps straight to the end.
        progress = desiredTime > 0.f ? elapsed / desiredTime : 1.f;
        // The last frame usually overshoots, for example 0.78 s of 0.75 s, and the clamp keeps the
        // volume from passing its target.
        if (audioSource) audioSource->SetVolume(start + math::Clamp01(progress) * (desiredVolume - start));
        co_await NextFrame();
    }
    routineWorking = false;
}

void AmbianceMusicController::SetVolume(float volume) {
    if (audioSource) audioSource->SetVolume(volume);
    defaultVolume = volume;
}

float AmbianceMusicController::Volume() const { return audioSource ? audioSource->volume() : 0.f; }

void AmbianceMusicController::MuteSwitch(bool mute) {
    if (audioSource) audioSource->SetMute(mute);
}

void AmbianceMusicController::SetAudioSource(bool isOpen) {
    if (audioSource && audioSource->enabled() != isOpen) audioSource->SetEnabled(isOpen);
}

}  // namespace pileup::AmbianceMusicSystem
