#pragma once
// Billboard particle effects, simulated on the CPU: blasts, sparks, pick-up pops, smoke.
// The renderer draws each live particle as a camera-facing soft disc.
#include <cstdint>
#include <vector>

#include "platform/core/MathTypes.h"

namespace pileup {

enum class ParticleBlend { Alpha, Additive };

struct ParticleSettings {
    float duration = 1.f;  // seconds of emission per cycle
    bool looping = false;
    float rate = 0.f;    // particles per second while emitting
    int burstCount = 0;  // emitted at once when played
    float lifetimeMin = 0.5f, lifetimeMax = 1.f;
    float speedMin = 1.f, speedMax = 3.f;
    float sizeMin = 0.2f, sizeMax = 0.4f;  // world units (diameter)
    float endSize = 1.f;                   // size at death, as a factor of the start size
    Vec4 startColor{1.f};
    Vec4 endColor{1.f, 1.f, 1.f, 0.f};
    Vec3 gravity{0.f};              // world units / s^2
    float drag = 0.f;               // fraction of velocity lost per second
    float shapeRadius = 0.f;        // emit from a sphere of this radius
    Vec3 direction{0.f, 1.f, 0.f};  // in the effect's local frame
    float spreadAngle = 180.f;      // cone half-angle in degrees; 180 sprays every way
    ParticleBlend blend = ParticleBlend::Alpha;
    int maxParticles = 256;
    uint32_t seed = 1;
};

struct Particle {
    Vec3 position{0.f};
    Vec3 velocity{0.f};
    float age = 0.f;
    float lifetime = 1.f;
    float size = 1.f;
};

class ParticleEffect {
public:
    ParticleSettings settings;
    Vec3 position{0.f};  // world pose of the emitter
    Quat rotation{1.f, 0.f, 0.f, 0.f};

    ParticleEffect() = default;
    explicit ParticleEffect(const ParticleSettings& s) : settings(s) {}
    virtual ~ParticleEffect() = default;

    // Starts a cycle of emission and fires the burst. (Virtual so that the scene component can
    // move the emitter to its object first, whoever holds the pointer.)
    virtual void Play();
    // Ends emission; live particles finish their lives unless `clear`.
    virtual void Stop(bool clear = false);
    virtual void Burst(int count);
    void Simulate(float dt);

    // Emitting or with particles still alive.
    bool isPlaying() const { return emitting_ || !particles_.empty(); }
    bool isEmitting() const { return emitting_; }
    int aliveCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }

    Vec4 ColorOf(const Particle& p) const;
    float SizeOf(const Particle& p) const;

private:
    float Rand01();
    float Range(float lo, float hi) { return lo + (hi - lo) * Rand01(); }
    void Emit();

    std::vector<Particle> particles_;
    uint32_t rng_ = 0;  // seeded from settings.seed on first use
    bool emitting_ = false;
    float elapsed_ = 0.f;
    float emitDebt_ = 0.f;
};

}  // namespace pileup
