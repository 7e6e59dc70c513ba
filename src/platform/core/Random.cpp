#include "platform/core/Random.h"

namespace pileup {

int Rng::Range(int lo, int hi) {
    if (hi <= lo) return lo;  // an empty range answers its minimum
    std::uniform_int_distribution<int> d(lo, hi - 1);
    return d(gen_);
}

float Rng::Range(float lo, float hi) {
    if (hi < lo) std::swap(lo, hi);
    // 24 random bits over [0, 1] inclusive, so both ends can come up.
    uint32_t bits = gen_() >> 8;
    float t = static_cast<float>(bits) / static_cast<float>((1u << 24) - 1u);
    return lo + (hi - lo) * t;
}

float Rng::Value() { return Range(0.f, 1.f); }

bool Rng::Chance(float p) { return Value() < p; }

Rng& Random::rng() {
    static Rng r(1);
    return r;
}

}  // namespace pileup
