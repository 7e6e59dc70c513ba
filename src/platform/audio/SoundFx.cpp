/*
 * Sends one-shots to a single process-wide voice and logs each one first, so the log keeps plays
 * the voice may refuse. The name form looks its clip up in the bank, then takes the same path.
 */
#include "platform/audio/SoundFx.h"

#include "platform/audio/SoundBank.h"
#include "platform/audio/Voice.h"

namespace pileup::SoundFx {

namespace {
Voice& Own() {
    static Voice* voice = new Voice();  // never destroyed, like the engine it plays on
    return *voice;
}

std::vector<Played>& History() {
    static std::vector<Played> h;
    return h;
}
}  // namespace

void Play(const AudioClipPtr& clip, float volume, float pitch) {
    if (!clip) return;
    auto& h = History();
    // Dropping the front entry at 64 keeps the newest 64.
    if (h.size() >= 64) h.erase(h.begin());
    h.push_back({clip->Name(), volume, pitch});
    Own().PlayOneShot(clip, volume, pitch);
}

const std::vector<Played>& Recent() { return History(); }
void ClearRecent() { History().clear(); }

void Play(std::string_view name, float volume, float pitch) { Play(SoundBank::Get(name), volume, pitch); }

}  // namespace pileup::SoundFx
