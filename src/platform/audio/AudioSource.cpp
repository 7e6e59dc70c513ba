/*
 * Gates a Voice behind the component's enabled state: Play and PlayOneShot ask CanPlay first,
 * while the enable, disable and destroy hooks drive the voice directly.
 */
#include "platform/audio/AudioSource.h"

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace pileup {

bool AudioSource::CanPlay() {
    if (isActiveAndEnabled()) return true;
    if (!warnedDisabled_) {
        Log::Warning("Audio: cannot play a disabled audio source on '" + (gameObject() ? gameObject()->name : std::string("?")) +
                     "'");
        // Not cleared on enable, so a source toggled repeatedly still logs one line.
        warnedDisabled_ = true;
    }
    return false;
}

void AudioSource::Play() {
    if (CanPlay()) voice_.Play();
}

void AudioSource::PlayOneShot(AudioClipPtr clip, float volumeScale, float pitchScale) {
    if (CanPlay()) voice_.PlayOneShot(std::move(clip), volumeScale, pitchScale);
}

void AudioSource::OnEnable() {
    if (playOnAwake && voice_.Clip()) voice_.Play();
}

void AudioSource::OnDisable() { voice_.Stop(); }

void AudioSource::OnDestroy() { voice_ = Voice(); }

}  // namespace pileup
