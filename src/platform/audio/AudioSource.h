#pragma once
// A scene object's sound: one clip (pitch, volume, loop, mute) plus overlapping one-shots.
// Plays on enable when playOnAwake is set; disabling, deactivating or destroying it stops
// everything it plays. Play on a disabled source warns once and plays nothing.
#include "platform/audio/AudioClip.h"
#include "platform/audio/Voice.h"
#include "platform/core/Component.h"

namespace pileup {

class AudioSource : public Component {
public:
    // Read on every enable: with a clip set, the source starts from the top.
    bool playOnAwake = true;

    const AudioClipPtr& clip() const { return voice_.Clip(); }
    void SetClip(AudioClipPtr clip) { voice_.SetClip(std::move(clip)); }  // stops the clip
    float volume() const { return voice_.Volume(); }
    void SetVolume(float volume) { voice_.SetVolume(volume); }  // 0..1
    float pitch() const { return voice_.Pitch(); }
    void SetPitch(float pitch) { voice_.SetPitch(pitch); }
    bool loop() const { return voice_.Loop(); }
    void SetLoop(bool loop) { voice_.SetLoop(loop); }
    bool mute() const { return voice_.Mute(); }
    void SetMute(bool mute) { voice_.SetMute(mute); }
    float time() const { return voice_.Time(); }
    void SetTime(float seconds) { voice_.SetTime(seconds); }

    void Play();
    void Stop() { voice_.Stop(); }
    void Pause() { voice_.Pause(); }
    void UnPause() { voice_.UnPause(); }
    void PlayOneShot(AudioClipPtr clip, float volumeScale = 1.0f, float pitchScale = 1.0f);
    bool IsPlaying() const { return voice_.IsPlaying(); }
    int ActiveOneShots() const { return voice_.ActiveOneShots(); }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    bool CanPlay();
    Voice voice_;
    bool warnedDisabled_ = false;
};

}  // namespace pileup
