#pragma once
// Base of scene objects and components, and the weak reference that every cross-object field uses.
#include <cstdint>
#include <memory>
#include <string>

namespace pileup {

// Shared by an object and every Ref to it; cleared when the object is really destroyed.
struct ObjectLife {
    bool alive = true;
};

class Object {
public:
    Object() : life_(std::make_shared<ObjectLife>()) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { life_->alive = false; }

    std::string name;

    // True from creation until the deferred destruction at the end of the frame.
    bool IsAlive() const { return life_->alive; }
    // True once Destroy was called, even before the object is gone.
    bool IsDestroyPending() const { return destroyPending_; }
    uint64_t InstanceId() const { return id_; }

    const std::shared_ptr<ObjectLife>& Life() const { return life_; }

protected:
    friend class World;
    std::shared_ptr<ObjectLife> life_;
    bool destroyPending_ = false;
    uint64_t id_ = NextId();

private:
    static uint64_t NextId() {
        static uint64_t next = 1;
        return next++;
    }
};

// Weak handle: compares equal to nullptr once its target is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p), life_(p ? p->Life() : nullptr) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : ptr_(o.raw()), life_(o.life()) {}

    T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

    // Raw access for conversions; does not test liveness.
    T* raw() const { return ptr_; }
    const std::shared_ptr<ObjectLife>& life() const { return life_; }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<ObjectLife> life_;
};

// Liveness test for raw pointers and refs alike.
template <class T>
inline bool Alive(const Ref<T>& r) {
    return r.get() != nullptr;
}
inline bool Alive(const Object* o) { return o && o->IsAlive(); }

}  // namespace pileup
