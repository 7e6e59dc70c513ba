#pragma once
// Seeded random numbers. An integer range excludes its maximum; a float range includes both ends.
#include <cstdint>
#include <random>

namespace pileup {

class Rng {
public:
    explicit Rng(uint32_t seed = 1) : gen_(seed) {}
    void Seed(uint32_t seed) { gen_.seed(seed); }
    int Range(int minInclusive, int maxExclusive);
    float Range(float minInclusive, float maxInclusive);
    float Value();  // [0, 1]
    bool Chance(float probability);
    std::mt19937& engine() { return gen_; }

private:
    std::mt19937 gen_;
};

// Uniform and normal numbers from a 32-bit generator in our own code, since the standard
// distributions differ between standard libraries: the numbers GCC's library draws, so the
// desktop build draws what it always did.
double UniformUnit(std::mt19937& gen);  // [0, 1)
float NormalSample(std::mt19937& gen, float mean, float stddev);

// The process-wide generator, seeded from --seed.
class Random {
public:
    static void InitState(uint32_t seed) { rng().Seed(seed); }
    static int Range(int minInclusive, int maxExclusive) { return rng().Range(minInclusive, maxExclusive); }
    static float Range(float minInclusive, float maxInclusive) { return rng().Range(minInclusive, maxInclusive); }
    static float value() { return rng().Value(); }
    static Rng& rng();
};

}  // namespace pileup
