/*
 * Spawns, ages and moves the particles of one effect. Play restarts the cycle and fires a burst;
 * Simulate then takes each time step, moving and retiring live particles before it emits by rate,
 * so a newborn particle first moves in the next step. ColorOf and SizeOf derive a particle's look
 * from its age and change nothing. The random draws share one stream, so the order of the draws in
 * Emit decides what a given seed produces.
 */
#include "platform/gfx/Particles.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace pileup {

float ParticleEffect::Rand01() {
    // xorshift32: each effect has its own stream, so effects never disturb the game's random numbers.
    if (rng_ == 0) rng_ = settings.seed ? settings.seed : 0x9E3779B9u;
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits over 2^24 fit a float exactly, so the result stays below 1.
    return static_cast<float>(rng_ >> 8) * (1.f / 16777216.f);
}

void ParticleEffect::Play() {
    emitting_ = settings.rate > 0.f || settings.looping;
    elapsed_ = 0.f;
    emitDebt_ = 0.f;
    Burst(settings.burstCount);
}

void ParticleEffect::Stop(bool clear) {
    emitting_ = false;
    if (clear) particles_.clear();
}

void ParticleEffect::Burst(int count) {
    for (int i = 0; i < count; ++i) Emit();
}

void ParticleEffect::Emit() {
    // At the cap a new particle is dropped; live ones are not replaced.
    if (static_cast<int>(particles_.size()) >= std::max(settings.maxParticles, 0)) return;
    Particle p;
    // A direction inside the cone: pick cos(theta) uniformly between cos(spread) and 1.
    float spread = std::clamp(settings.spreadAngle, 0.f, 180.f) * math::kDeg2Rad;
    float cosT = 1.f - Rand01() * (1.f - std::cos(spread));
    float sinT = std::sqrt(std::max(0.f, 1.f - cosT * cosT));
    float phi = Rand01() * 6.2831853f;
    Vec3 axis = math::Normalized(settings.direction);
    if (glm::dot(axis, axis) < 0.5f) axis = Vec3(0, 1, 0);
    // The helper must not be parallel to the axis, or the cross product would vanish.
    Vec3 helper = std::abs(axis.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    Vec3 u = glm::normalize(glm::cross(helper, axis));
    Vec3 v = glm::cross(axis, u);
    Vec3 dir = rotation * (axis * cosT + (u * std::cos(phi) + v * std::sin(phi)) * sinT);
    p.velocity = dir * Range(settings.speedMin, settings.speedMax);
    // The cube root fills the ball evenly by volume: a draw of 0.125 lands at half the radius.
    p.position = position + dir * (settings.shapeRadius * std::cbrt(Rand01()));
    p.lifetime = std::max(Range(settings.lifetimeMin, settings.lifetimeMax), 1e-3f);
    p.size = Range(settings.sizeMin, settings.sizeMax);
    particles_.push_back(p);
}

void ParticleEffect::Simulate(float dt) {
    if (dt <= 0.f) return;
    float keep = settings.drag > 0.f ? std::max(0.f, 1.f - settings.drag * dt) : 1.f;
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap, and i stays put so that it is aged too.
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        p.velocity = (p.velocity + settings.gravity * dt) * keep;
        p.position += p.velocity * dt;
        ++i;
    }
    if (!emitting_) return;
    elapsed_ += dt;
    if (settings.rate > 0.f) {
        // Fractions carry over: rate 30 with dt 0.05 gives 1.5, so one is emitted and 0.5 waits.
        emitDebt_ += settings.rate * dt;
        while (emitDebt_ >= 1.f) {
            Emit();
            emitDebt_ -= 1.f;
        }
    }
    if (elapsed_ >= settings.duration) {
        if (settings.looping) {
            elapsed_ = std::fmod(elapsed_, std::max(settings.duration, 1e-3f));
            Burst(settings.burstCount);
        } else {
            emitting_ = false;
        }
    }
}

Vec4 ParticleEffect::ColorOf(const Particle& p) const {
    float t = std::clamp(p.age / p.lifetime, 0.f, 1.f);
    return settings.startColor + (settings.endColor - settings.startColor) * t;
}

float ParticleEffect::SizeOf(const Particle& p) const {
    float t = std::clamp(p.age / p.lifetime, 0.f, 1.f);
    return p.size * (1.f + (settings.endSize - 1.f) * t);
}

}  // namespace pileup
