#pragma once
// How a hit sounds: which variant, how loud, how bright, from the impact's speed.
#include <cstddef>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace pileup {

struct ImpactSound {
    AudioClipPtr clip;  // null: nothing to play
    float volume = 1.0f;
    float pitch = 1.0f;
};

// The range of the random draw that ChooseImpact takes (a draw in [0, range)): one fewer than
// the variants, since the one played last is never played again right away.
int ImpactDrawRange(size_t variants);
// The variant for `draw` among all but the last one chosen (process-wide: what the ear heard
// last), for a hit at `speed` (relative speed, world units per second): a slow bump is quiet,
// dull and a little lower; a hard hit is loud and bright.
ImpactSound ChooseImpact(const std::vector<AudioClipPtr>& variants, float speed, int draw);
// Forgets the last choice (tests).
void ResetImpactChoice();

}  // namespace pileup
