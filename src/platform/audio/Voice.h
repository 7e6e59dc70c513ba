#pragma once
// One playing sound: a clip with pitch, volume, loop and mute, plus one-shots that overlap.
// A Voice keeps its settings while audio is off and takes a device source on first use, so it
// may be made before the engine starts. Game thread only.
#include <cstdint>

#include "platform/audio/AudioClip.h"

namespace pileup {

class Voice {
public:
    Voice() = default;
    ~Voice();
    Voice(Voice&& other) noexcept;
    Voice& operator=(Voice&& other) noexcept;
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Changing the clip stops the voice.
    void SetClip(AudioClipPtr clip);
    const AudioClipPtr& Clip() const { return clip_; }
    // Pitch scales speed and frequency (1 = as recorded); applies to its one-shots too.
    void SetPitch(float pitch);
    float Pitch() const { return pitch_; }
    // 0..1; scales its one-shots too.
    void SetVolume(float volume);
    float Volume() const { return volume_; }
    void SetLoop(bool loop);
    bool Loop() const { return loop_; }
    // Silences without stopping: time runs on, volume is kept.
    void SetMute(bool mute);
    bool Mute() const { return mute_; }

    // Plays the clip from its start (restarts if playing or paused).
    void Play();
    // Stops the clip and every one-shot of this voice.
    void Stop();
    // Pause holds the clip and the one-shots where they are; UnPause goes on from there.
    void Pause();
    void UnPause();
    bool IsPlaying() const;  // the clip, not the one-shots; false while audio is off
    bool IsPaused() const;
    // Seconds into the clip (0 when stopped or audio is off).
    float Time() const;
    void SetTime(float seconds);

    // Plays a clip once, over whatever is sounding, at Volume() x volumeScale (0..1) and
    // Pitch() x pitchScale. One-shots come from a shared pool; when it is full the oldest one is
    // cut off. The clip's copy cap may refuse it.
    void PlayOneShot(AudioClipPtr clip, float volumeScale = 1.0f, float pitchScale = 1.0f);
    int ActiveOneShots() const;

private:
    friend class AudioEngine;
    bool Acquire();  // true when the voice has a live device source
    void Release();
    void PushGain();
    void PushPitch();

    AudioClipPtr clip_;
    float pitch_ = 1.0f;
    float volume_ = 1.0f;
    bool loop_ = false;
    bool mute_ = false;
    bool warnedBadValue_ = false;
    uint64_t session_ = 0;
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
};

}  // namespace pileup
