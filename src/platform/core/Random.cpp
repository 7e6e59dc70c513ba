#include "platform/core/Random.h"

namespace pileup {

// Our own mapping of 32 random bits onto [lo, hi): the standard distributions differ between
// standard libraries, and a seed must play the same game on every build. This is the
// multiply-and-reject method (Lemire), the one GCC's library uses for a 32-bit generator, so the
// numbers are those the desktop build always drew.
int Rng::Range(int lo, int hi) {
    if (hi <= lo) return lo;  // an empty range answers its minimum
    const uint32_t range = static_cast<uint32_t>(static_cast<int64_t>(hi) - lo);
    uint64_t product = uint64_t{gen_()} * range;
    uint32_t low = static_cast<uint32_t>(product);
    if (low < range) {
        const uint32_t threshold = (0u - range) % range;
        while (low < threshold) {
            product = uint64_t{gen_()} * range;
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(product >> 32));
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
