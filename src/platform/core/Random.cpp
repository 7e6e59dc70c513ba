#include "platform/core/Random.h"

#include <cmath>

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

double UniformUnit(std::mt19937& gen) {
    // 64 bits, low word first, rounded to a double.
    double sum = static_cast<double>(gen());
    sum += static_cast<double>(gen()) * 4294967296.0;
    const double u = sum / 18446744073709551616.0;
    return u >= 1.0 ? std::nextafter(1.0, 0.0) : u;
}

namespace {
float UniformUnitFloat(std::mt19937& gen) {
    const float u = static_cast<float>(gen()) / 4294967296.0f;
    return u >= 1.f ? std::nextafter(1.f, 0.f) : u;
}
}  // namespace

// The polar method, keeping the second of each pair; each step rounds where GCC's does.
float NormalSample(std::mt19937& gen, float mean, float stddev) {
    float x, y, r2;
    do {
        x = static_cast<float>(static_cast<double>(2.f * UniformUnitFloat(gen)) - 1.0);
        y = static_cast<float>(static_cast<double>(2.f * UniformUnitFloat(gen)) - 1.0);
        r2 = x * x + y * y;
    } while (r2 > 1.f || r2 == 0.f);
    const float mult = std::sqrt(-2.f * std::log(r2) / r2);
    const float z = y * mult;
    return z * stddev + mean;
}

Rng& Random::rng() {
    static Rng r(1);
    return r;
}

}  // namespace pileup
