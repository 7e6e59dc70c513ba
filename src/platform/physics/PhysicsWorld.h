#pragma once
// The engine system that steps the physics world once per fixed step: transforms moved by code
// are teleported in, Bullet steps (one fixed step, no interpolation), poses are written back and
// the contact callbacks run.
#include "platform/core/Engine.h"

namespace pileup {

class PhysicsWorld : public EngineSystem {
public:
    // Creates the world on first use and registers it with the engine.
    static PhysicsWorld& Get();

    void OnFixedStep(float dt) override;
    void OnReset() override;

    // For tests and benchmarks.
    int bodyCount() const;
    int colliderCount() const;
    int touchingPairCount() const;
    int rebuildCount() const;  // compound rebuilds so far

private:
    PhysicsWorld();
};

}  // namespace pileup
