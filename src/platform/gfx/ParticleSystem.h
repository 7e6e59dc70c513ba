#pragma once
// A particle effect on a scene object. The emitter follows the object; particles live in the
// world, on game time (slow motion slows them). Deactivating the object stops and clears it.
// It is a ParticleEffect too, so code that holds a ParticleEffect* can play it.
#include <vector>

#include "platform/core/Component.h"
#include "platform/gfx/Particles.h"

namespace pileup {

class ParticleSystem : public Component, public ParticleEffect {
public:
    bool playOnAwake = false;      // play each time the object comes on
    bool useUnscaledTime = false;  // simulate on real time instead

    void Play() override;
    void Stop(bool clear = false) override;
    void Burst(int count) override;
    void Emit(int count) { Burst(count); }
    void Clear() { ParticleEffect::Stop(true); }
    int particleCount() const { return aliveCount(); }

    static const std::vector<ParticleSystem*>& Active();

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    ~ParticleSystem() override;

private:
    void FollowObject();
    bool listed_ = false;
};

}  // namespace pileup
