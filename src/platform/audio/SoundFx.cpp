#include "platform/audio/SoundFx.h"

#include "platform/audio/SoundBank.h"
#include "platform/audio/Voice.h"

namespace pileup::SoundFx {

namespace {
Voice& Own() {
    static Voice* voice = new Voice();  // never destroyed, like the engine it plays on
    return *voice;
}
}  // namespace

void Play(const AudioClipPtr& clip, float volume, float pitch) {
    if (clip) Own().PlayOneShot(clip, volume, pitch);
}

void Play(std::string_view name, float volume, float pitch) { Play(SoundBank::Get(name), volume, pitch); }

}  // namespace pileup::SoundFx
