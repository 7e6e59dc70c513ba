#pragma once
// Base of every behaviour attached to a scene object. Hooks are called by the engine loop in the
// order: Awake, OnEnable, Start (once, before the first Update), FixedUpdate / Update /
// LateUpdate while enabled and active, OnDisable, OnDestroy.
#include <cstdint>
#include <vector>

#include "platform/core/Object.h"

namespace pileup {

class GameObject;
class Transform;
class Routine;
class RoutineHandle;
struct Collision;
class Collider;

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    GameObject* gameObject() const { return gameObject_; }
    Transform& transform() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;
    bool HasStarted() const { return started_; }
    bool HasAwoken() const { return awoken_; }

    // Lookups on the own scene object (see GameObject for the rules).
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    bool CompareTag(const char* tag) const;

    // Timed routines hosted by this component. The first step runs inside the call.
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(const RoutineHandle& handle);
    void StopAllCoroutines();

    // Lifecycle hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() { skip_ |= kSkipUpdate; }
    virtual void FixedUpdate() { skip_ |= kSkipFixed; }
    virtual void LateUpdate() { skip_ |= kSkipLate; }
    virtual void OnDestroy() {}
    // Physics contacts (delivered inside physics steps).
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    // Application focus and lifetime.
    virtual void OnApplicationPause(bool) {}
    virtual void OnApplicationQuit() {}

private:
    friend class GameObject;
    friend class World;
    friend class Engine;
    // A component that keeps the base hook is skipped after its first call.
    static constexpr uint8_t kSkipUpdate = 1, kSkipFixed = 2, kSkipLate = 4;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not
    uint8_t skip_ = 0;
};

}  // namespace pileup
