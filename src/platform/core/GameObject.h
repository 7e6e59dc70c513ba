#pragma once
// Scene objects: own their components and transform; created, activated and destroyed through
// the World, which defers destruction to the end of the frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

namespace pileup {

class GameObject : public Object {
public:
    // Creates an active object in the loaded scene (or under `parent`).
    static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool value);

    std::string tag = "Untagged";
    bool CompareTag(std::string_view t) const { return tag == t; }
    int layer() const { return layer_; }
    void SetLayer(int layer);  // 0..31; takes effect at once (physics is told)

    // True for objects that survive scene loads (marked on their root).
    bool IsPersistent() const;
    int sceneIndex() const;

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        AttachComponent(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->IsDestroyPending())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->IsDestroyPending())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Self, then ancestors; the nearest wins.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const {
        for (const Transform* t = &transform_; t; t = t->parent()) {
            const GameObject* g = t->gameObject();
            if (!includeInactive && !g->activeInHierarchy()) continue;
            if (T* c = g->GetComponent<T>()) return c;
        }
        return nullptr;
    }
    // Self and descendants, depth first; only active objects unless asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* c = GetComponent<T>()) return c;
        for (Transform* ch : transform_.children())
            if (T* c = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return c;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Loaded-scene lookups: only active objects.
    static GameObject* Find(std::string_view name);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    ~GameObject() override;

private:
    friend class World;
    friend class Transform;
    friend void DontDestroyOnLoad(GameObject* go);
    GameObject(std::string name);
    void AttachComponent(std::unique_ptr<Component> c);
    void OnParentChanged(bool wasActiveInHierarchy);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : components_)
            if (!c->IsDestroyPending())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Transform* ch : transform_.children()) ch->gameObject()->CollectInChildren<T>(out, includeInactive);
    }

    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool persistent_ = false;
    int layer_ = 0;
    int scene_ = 0;
};

// A template (what a designer calls a prefab): a builder that makes a fresh object tree.
struct Template {
    std::string name;
    std::function<GameObject*()> build;
    explicit operator bool() const { return static_cast<bool>(build); }
};

// Builds the template's tree; its created and enable hooks run inside the call, after the whole
// tree exists. With a parent, the template's local pose is kept under that parent.
GameObject* Instantiate(const Template& t, Transform* parent = nullptr);
GameObject* Instantiate(const Template& t, const Vec3& position, const Quat& rotation, Transform* parent = nullptr);

// Builds the template's tree and destroys it before any hook of it runs: what its builder makes
// once and keeps (shared meshes) is made now, behind a loading screen, not in a frame of play.
void Prebuild(const Template& t);

void Destroy(GameObject* go);
void Destroy(Component* c);
void DontDestroyOnLoad(GameObject* go);

// Every live component of type T in the loaded scene (active objects unless asked).
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false);
template <class T>
T* FindObjectOfType(bool includeInactive = false);

// The registry of scene objects. One per process.
class World {
public:
    static World& Get();

    // Everything created while a batch is open is activated (Awake, OnEnable) when the outermost
    // batch closes, so builders can wire a whole tree before any hook runs.
    void BeginBatch() { ++batch_; }
    void EndBatch();
    bool InBatch() const { return batch_ > 0; }

    void Destroy(GameObject* go);
    void Destroy(Component* c);
    // End of frame: destroys what was marked. Runs disable then destroy hooks.
    void FlushDestroyed();
    // Scene unload: destroys every non-persistent object now.
    void DestroySceneObjects();
    // Tests: destroy everything, persistent objects included, and reset the registry.
    void Reset();

    // Frame phases, called by the Engine loop.
    void RunStarts();
    // Keeps the queued starts back until ReleaseHeldStarts, ahead of any queued meanwhile.
    void HoldStarts();
    void ReleaseHeldStarts();
    void RunFixedUpdates();
    void RunUpdates();
    void RunLateUpdates();

    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    const std::vector<Component*>& allComponents() const { return components_; }
    // Components ever registered; the newest ones are the registry's tail until the next compact.
    uint64_t registrations() const { return registrations_; }

    // An index of the components of one type (FindObjectsOfType), kept in step with the registry:
    // told before dead components leave it, and when it is reset.
    struct TypeIndex {
        virtual ~TypeIndex() = default;
        virtual void BeforeCompact() = 0;
        virtual void Clear() = 0;
        virtual void CatchUp() = 0;
    };
    // Brings every per-type index up to date with the components registered since it last
    // looked (a scene load adds a thousand): done behind the loading screen, not in a frame of play.
    void CatchUpTypeIndexes() {
        for (TypeIndex* index : typeIndexes_) index->CatchUp();
    }
    void AddTypeIndex(TypeIndex* index) { typeIndexes_.push_back(index); }
    void RemoveTypeIndex(TypeIndex* index) { std::erase(typeIndexes_, index); }
    int activeScene() const { return activeScene_; }
    void SetActiveScene(int index) { activeScene_ = index; }

    // Notifications for the physics layer (layer changes, component attach/detach).
    std::function<void(GameObject*)> onLayerChanged;

private:
    friend class GameObject;
    friend class Component;
    GameObject* NewObject(std::string name, Transform* parent);
    void RegisterComponent(Component* c);
    void ActivateObject(GameObject* go);    // becomes active in hierarchy
    void DeactivateObject(GameObject* go);  // stops being active in hierarchy
    void RefreshActive(GameObject* go, bool parentActive);
    void AwakeAndEnable(GameObject* go);
    void EnableComponent(Component* c);
    void DisableComponent(Component* c);
    void DestroyNow(GameObject* go);
    void DestroyComponentNow(Component* c);
    void QueueStart(Component* c);
    void Compact();
    template <class Hook>
    void RunPhase(int phase, uint8_t skipFlag, Hook hook);

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Component*> components_;
    // Per phase (fixed, update, late): the components not yet known to leave that hook empty,
    // in registry order, so a frame visits only the ones with work in it.
    std::vector<Component*> phase_[3];
    std::vector<Ref<Component>> startQueue_;
    std::vector<Ref<Component>> heldStarts_;
    std::vector<Ref<GameObject>> destroyQueue_;
    std::vector<Ref<Component>> destroyComponentQueue_;
    std::vector<Ref<GameObject>> batchCreated_;
    std::vector<std::unique_ptr<Component>> graveyard_;
    int batch_ = 0;
    int activeScene_ = 0;
    bool needsCompact_ = false;
    uint64_t registrations_ = 0;
    std::vector<TypeIndex*> typeIndexes_;
};

namespace detail {
// The members of allComponents() that are a T, in registry order. Only new registrations are
// cast and dead ones pruned, so a scan every frame (label layout, the autoplay's look-ups) costs a
// filter of the matches, not a cast of every component.
template <class T>
class TypeIndexOf final : public World::TypeIndex {
public:
    TypeIndexOf() {
        World::Get().AddTypeIndex(this);
        Rescan();
    }
    ~TypeIndexOf() override { World::Get().RemoveTypeIndex(this); }
    const std::vector<std::pair<Component*, T*>>& Sync() {
        const World& w = World::Get();
        const uint64_t fresh = w.registrations() - seen_;
        if (fresh == 0) return hits_;
        const auto& all = w.allComponents();
        if (fresh > all.size()) return Rescan();
        for (size_t i = all.size() - static_cast<size_t>(fresh); i < all.size(); ++i)
            if (T* t = dynamic_cast<T*>(all[i])) hits_.emplace_back(all[i], t);
        seen_ = w.registrations();
        return hits_;
    }
    void BeforeCompact() override {
        Sync();
        std::erase_if(hits_, [](const auto& h) { return !h.first->IsAlive(); });
    }
    void Clear() override {
        hits_.clear();
        seen_ = World::Get().registrations();
    }
    void CatchUp() override { Sync(); }

private:
    const std::vector<std::pair<Component*, T*>>& Rescan() {
        hits_.clear();
        for (Component* c : World::Get().allComponents())
            if (T* t = dynamic_cast<T*>(c)) hits_.emplace_back(c, t);
        seen_ = World::Get().registrations();
        return hits_;
    }
    std::vector<std::pair<Component*, T*>> hits_;
    uint64_t seen_ = 0;
};

template <class T>
const std::vector<std::pair<Component*, T*>>& ComponentsOfType() {
    World::Get();  // made first, so it outlives the index
    static TypeIndexOf<T> index;
    return index.Sync();
}
}  // namespace detail

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    for (auto [c, t] : detail::ComponentsOfType<T>()) {
        if (c->IsDestroyPending() || (!c->HasAwoken() && !includeInactive)) continue;
        if (!includeInactive && !c->gameObject()->activeInHierarchy()) continue;
        out.push_back(t);
    }
    return out;
}
template <class T>
T* FindObjectOfType(bool includeInactive) {
    for (auto [c, t] : detail::ComponentsOfType<T>()) {
        if (c->IsDestroyPending()) continue;
        if (!includeInactive && !c->gameObject()->activeInHierarchy()) continue;
        return t;
    }
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInParent(bool inc) const {
    return gameObject_->GetComponentInParent<T>(inc);
}
template <class T>
T* Component::GetComponentInChildren(bool inc) const {
    return gameObject_->GetComponentInChildren<T>(inc);
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool inc) const {
    return gameObject_->GetComponentsInChildren<T>(inc);
}

}  // namespace pileup
