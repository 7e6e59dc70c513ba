#pragma once
// The background music: one looping track for the life of the game, switched at once or with a
// fade, with volume ramps on real time (slow motion does not slow them) and a mute switch.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Routine.h"
#include "platform/core/Singleton.h"

namespace pileup {

class AudioSource;

namespace AmbianceMusicSystem {

struct AmbianceMusic {
    std::string name;
    AudioClipPtr audioClip;
    // Without a clip: makes it when the track is first played (a track the game may never
    // switch to costs nothing at start-up).
    std::function<AudioClipPtr()> makeClip = {};
};

class AmbianceMusicController : public Utility::PersistentSingleton<AmbianceMusicController> {
public:
    // Designer data, read when created.
    std::string firstClipName;
    std::vector<AmbianceMusic> ambianceMusics;

    std::unordered_map<std::string, AudioClipPtr> ambianceMusicsDictionary;
    Ref<AudioSource> audioSource;
    float defaultVolume = 1.f;
    RoutineHandle decreaseVolumeSlowlyRoutine;
    RoutineHandle increaseVolumeSlowlyRoutine;
    bool routineWorking = false;

    // Switches at once; an unknown name changes nothing.
    void ChangeClip(const std::string& clipName);
    // Fades out over 0.75 s, switches, fades back in over 0.75 s.
    void ChangeClipSmootly(const std::string& clipName);
    void DecreaseVolumeSlowly(float desiredTime);
    void IncreaseVolumeSlowly(float desiredTime);
    // Sets the volume and makes it the one fading in returns to.
    void SetVolume(float volume);
    // Mutes or unmutes; volume, ramps and playback go on.
    void MuteSwitch(bool mute);
    // Enables or disables the audio source, only when that changes its state.
    void SetAudioSource(bool isOpen);

    Routine ChangeVolumeSlowlyRoutine(float desiredTime, float desiredVolume);
    Routine ChangeClipSmootlyRoutine(std::string clipName);

    float Volume() const;

protected:
    void Awake() override;

private:
    // The track's entry, its clip made now if it is made on first play; end() for an unknown name.
    std::unordered_map<std::string, AudioClipPtr>::iterator Track(const std::string& name);
    void StopRamps();
    void PlayClip(const AudioClipPtr& clip);

    std::unordered_map<std::string, std::function<AudioClipPtr()>> makers_;  // tracks not made yet
};

}  // namespace AmbianceMusicSystem
}  // namespace pileup
