/*
 * Turns a hit's speed and a caller-supplied draw into a clip, volume and pitch. The last index and
 * list are file-wide state, so consecutive hits from one list of several variants use different
 * entries until ResetImpactChoice forgets them.
 */
#include "platform/audio/ImpactSounds.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/SoundBank.h"

namespace pileup {

namespace {
int g_last = -1;
const std::vector<AudioClipPtr>* g_lastList = nullptr;

// Speeds between which a hit goes from a bump to a full crash.
constexpr float kSoftSpeed = 2.0f;
constexpr float kHardSpeed = 22.0f;
}  // namespace

int ImpactDrawRange(size_t variants) { return variants > 1 ? static_cast<int>(variants) - 1 : static_cast<int>(variants); }

ImpactSound ChooseImpact(const std::vector<AudioClipPtr>& variants, float speed, int draw) {
    ImpactSound out;
    if (variants.empty()) return out;
    const int n = static_cast<int>(variants.size());
    int k = std::clamp(draw, 0, std::max(0, ImpactDrawRange(variants.size()) - 1));
    // Lists are matched by address, so a copy of the same clips starts without a memory.
    const int last = g_lastList == &variants ? g_last : -1;
    // With 4 variants and 1 heard last, draws 0, 1, 2 give 0, 2, 3.
    if (n > 1 && last >= 0 && k >= last) ++k;  // skip the one just heard
    g_last = k;
    g_lastList = &variants;

    const float s = std::isfinite(speed) ? speed : 0.0f;
    // Speed 12 gives 0.5: pitch 0.98, one step darker.
    const float hard = std::clamp((s - kSoftSpeed) / (kHardSpeed - kSoftSpeed), 0.0f, 1.0f);
    out.volume = 0.3f + 0.7f * std::pow(hard, 0.7f);
    out.pitch = 0.92f + 0.12f * hard;
    const int darker = hard < 0.2f ? 3 : hard < 0.45f ? 2 : hard < 0.7f ? 1 : 0;
    out.clip = SoundBank::Darker(variants[static_cast<size_t>(k)], darker);
    return out;
}

void ResetImpactChoice() {
    g_last = -1;
    g_lastList = nullptr;
}

}  // namespace pileup
