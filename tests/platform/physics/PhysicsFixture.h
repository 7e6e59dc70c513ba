/*
 * Lets a physics test build a small scene in a few lines, run it for an exact number of frames and
 * read back the contacts reported. The builders place a new object and give it a collider, and
 * those for moving bodies then add a Rigidbody. The test calls Steps and checks the body, or a
 * ContactLog attached to its object.
 */
#pragma once
// A fresh engine and physics world per test, one fixed step (0.02 s) per frame.
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace pileup::testing {

// Records every contact hook it hears.
class ContactLog : public Component {
public:
    // Trigger entries fill in only the first two fields; the others keep these defaults: zero
    // velocity, no contacts, null body.
    struct Entry {
        std::string what;   // "enter", "exit", "trigger+", "trigger-"
        std::string other;  // the other collider's object
        Vec3 relativeVelocity{0.f};
        std::vector<ContactPoint> contacts;
        Rigidbody* otherBody = nullptr;
    };
    std::vector<Entry> entries;
    int Count(const std::string& what) const {
        int n = 0;
        for (auto& e : entries) n += e.what == what;
        return n;
    }
    void OnCollisionEnter(const Collision& c) override {
        // The name is copied and outlives the other object, while otherBody is a plain pointer,
        // valid only as long as that body lives.
        entries.push_back({"enter", c.gameObject->name, c.relativeVelocity, c.contacts, c.rigidbody});
    }
    void OnCollisionExit(const Collision& c) override {
        entries.push_back({"exit", c.gameObject->name, c.relativeVelocity, {}, c.rigidbody});
    }
    void OnTriggerEnter(Collider& other) override { entries.push_back({"trigger+", other.gameObject()->name}); }
    void OnTriggerExit(Collider& other) override { entries.push_back({"trigger-", other.gameObject()->name}); }
};

class PhysicsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Set after the base set-up, so nothing done there can replace the 0.02 s step.
        Time::SetClock(std::make_unique<SimulatedClock>(0.02));
        Physics::Init();
    }
    static void Steps(int n) { Frames(n); }

    // No Rigidbody is added, so ray hits on this box report a null rigidbody.
    static GameObject* StaticBox(const std::string& name, const Vec3& pos, const Vec3& size, int layer = 0) {
        GameObject* go = GameObject::Create(name);
        go->SetLayer(layer);
        go->transform().SetPosition(pos);
        go->AddComponent<BoxCollider>()->SetSize(size);
        return go;
    }
    // A long ground slab whose top is at y = 0, on layer 6.
    static GameObject* Ground() { return StaticBox("ground", Vec3(0, -0.5f, 0), Vec3(400, 1, 400), 6); }

    static Rigidbody* BoxBody(const std::string& name, const Vec3& pos, const Vec3& size = Vec3(1.f), bool gravity = true,
                              float mass = 1.f) {
        GameObject* go = GameObject::Create(name);
        go->transform().SetPosition(pos);
        go->AddComponent<BoxCollider>()->SetSize(size);
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetUseGravity(gravity);
        rb->SetMass(mass);
        return rb;
    }
    // Gravity is off by default here, unlike in BoxBody, so an undisturbed ball keeps its height.
    static Rigidbody* SphereBody(const std::string& name, const Vec3& pos, float radius, bool gravity = false) {
        GameObject* go = GameObject::Create(name);
        go->transform().SetPosition(pos);
        go->AddComponent<SphereCollider>()->SetRadius(radius);
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetUseGravity(gravity);
        return rb;
    }
};

}  // namespace pileup::testing
