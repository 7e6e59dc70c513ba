#pragma once
// The game's own sounds, synthesised in code at start-up (no sound files): deterministic,
// mono 16-bit at kSampleRate.
//   "engine"                    seamless engine loop; pitch it up with speed
//   "impact1".."impact3"        metal crash hits
//   "blast"                     explosion
//   "pickup"                    pick-up chime
//   "click"                     UI press
//   "whoosh"                    panel pop-up
//   "music1", "music2"          seamless music loops
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace pileup {

class SoundBank {
public:
    static constexpr int kSampleRate = 44100;

    // Makes every sound now (else on the first Get).
    static void Build();
    // The named sound; null and an error line for a name the bank lacks.
    static AudioClipPtr Get(std::string_view name);
    static bool Has(std::string_view name);
    static std::vector<std::string> Names();
    // The impact variants, for a random pick per crash.
    static std::vector<AudioClipPtr> Impacts();

    // Synthesises one sound afresh (null for an unknown name); Build uses this.
    static AudioClipPtr Make(std::string_view name);
};

}  // namespace pileup
