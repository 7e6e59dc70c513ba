#pragma once
// Scene-wide single instances and real-time delayed calls.
#include <functional>

#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/core/StaticReset.h"

namespace pileup::Utility {

// Registers the latest created component of T as the class-level instance.
template <class T>
class StaticInstance : public Component {
public:
    // None once the registered component's object has been destroyed.
    static inline Ref<T> instance;

protected:
    StaticInstance() {
        static const StaticReset reset{[] { instance = nullptr; }};
    }
    void Awake() override { instance = Ref<T>(static_cast<T*>(this)); }
};

// A live instance wins: a later copy removes its own scene object (at the end of the frame).
template <class T>
class Singleton : public StaticInstance<T> {
protected:
    void Awake() override {
        if (StaticInstance<T>::instance != nullptr) {
            Destroy(this->gameObject());
            return;
        }
        StaticInstance<T>::Awake();
    }
};

// A singleton that survives scene loads.
template <class T>
class PersistentSingleton : public Singleton<T> {
protected:
    void Awake() override {
        Singleton<T>::Awake();
        DontDestroyOnLoad(this->gameObject());
    }
};

// Runs a callback once after a wait in real time, on the host's routines.
class Delay {
public:
    static void InvokeDelay(Component* host, std::function<void()> function, float delay);
    static Routine InvokeDelayRoutine(std::function<void()> function, float delay);
};

}  // namespace pileup::Utility
