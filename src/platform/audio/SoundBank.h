#pragma once
// The game's own sounds, synthesised in code at start-up (no sound files): deterministic,
// mono 16-bit at kSampleRate.
//   "engine"                    seamless engine loop under load; pitch it up with speed
//   "engine-coast"              the same engine off the throttle
//   "impact1".."impact6"        car hits: crack, crunch, metal ring, thud, glass
//   "crash"                     the run's first crash, heavier and longer
//   "blast"                     explosion
//   "pickup"                    coin chime
//   "click"                     UI press
//   "whoosh"                    panel pop-up
//   "tick"                      money counting up
//   "payoff"                    the target reached
//   "music1"                    64 s music loop in four sections (the default track)
//   "music2"                    16 s music loop
// Each carries its mix settings (gain, copy cap, bus, cue); see ClipMix.
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace pileup {

class SoundBank {
public:
    static constexpr int kSampleRate = 44100;

    // Starts making the sounds off the game thread (else on the first Get); a sound no scene
    // starts with (the second music track) is made by its first Get instead, on the caller.
    static void Build();
    // The named sound; null and an error line for a name the bank lacks.
    static AudioClipPtr Get(std::string_view name);
    static bool Has(std::string_view name);
    static std::vector<std::string> Names();
    static constexpr int kImpactVariants = 6;
    // The impact variants, for a random pick per crash.
    static std::vector<AudioClipPtr> Impacts();
    // A duller copy of a clip for softer hits (level 1..3, darker each step; 0: the clip
    // itself). Made on first use and kept; the impacts' copies are made by Impacts.
    static AudioClipPtr Darker(const AudioClipPtr& clip, int level);

    // Synthesises one sound afresh (null for an unknown name); Build uses this.
    static AudioClipPtr Make(std::string_view name);
};

}  // namespace pileup
