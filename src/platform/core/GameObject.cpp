/*
 * Keeps the world's objects and components and runs their life-cycle hooks: Awake, OnEnable,
 * Start, the per-frame updates, OnDisable and OnDestroy. Objects built inside a batch stay asleep
 * until the outermost batch closes; outside one, a component wakes as soon as it is attached to an
 * active object. Enabling queues Start, and the update passes visit just components that have
 * started and are enabled. Destroying marks and queues, FlushDestroyed runs the hooks, and Compact
 * frees the memory once the lists of raw pointers have let go. Flags on each component keep a hook
 * from running twice when hooks call back into this code.
 */
#include "platform/core/GameObject.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/Routine.h"

namespace pileup {

// ---- Component ----

Transform& Component::transform() const { return gameObject_->transform(); }

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_ && gameObject_->activeInHierarchy(); }

bool Component::CompareTag(const char* tag) const { return gameObject_->CompareTag(tag); }

// The flag is stored even when no hook may run yet; AwakeAndEnable reads it once the object
// becomes active.
void Component::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    if (!awoken_ || !gameObject_->activeInHierarchy() || IsDestroyPending()) return;
    if (value)
        World::Get().EnableComponent(this);
    else
        World::Get().DisableComponent(this);
}

// ---- GameObject ----

GameObject::GameObject(std::string n) : transform_(this) { name = std::move(n); }

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) { return World::Get().NewObject(std::move(name), parent); }

// Only the root's flag counts, so a child moved under a persistent root becomes persistent, and
// one moved away from it stops being so.
bool GameObject::IsPersistent() const {
    const Transform* t = &transform_;
    while (t->parent()) t = t->parent();
    return t->gameObject()->persistent_;
}

int GameObject::sceneIndex() const { return IsPersistent() ? -1 : scene_; }

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Error("A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    if (layer_ == layer) return;
    layer_ = layer;
    if (World::Get().onLayerChanged) World::Get().onLayerChanged(this);
}

void GameObject::AttachComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->gameObject_ = this;
    components_.push_back(std::move(c));
    World::Get().RegisterComponent(raw);
    // An object may enter the list several times; waking it again does nothing, as the component
    // flags are already set.
    if (World::Get().InBatch()) World::Get().batchCreated_.push_back(this);
    if (activeInHierarchy_ && !World::Get().InBatch() && !IsDestroyPending()) {
        raw->awoken_ = true;
        raw->Awake();
        // Awake may have disabled the component, deactivated the object or destroyed either, so
        // the state is read again.
        if (raw->enabled_ && activeInHierarchy_ && !raw->IsDestroyPending()) World::Get().EnableComponent(raw);
    }
}

// Changes the object's own switch; hooks run only if the state in the hierarchy changes too. Under
// an inactive parent, SetActive(true) is just remembered until the parent is activated.
void GameObject::SetActive(bool value) {
    if (activeSelf_ == value) return;
    activeSelf_ = value;
    Transform* p = transform_.parent();
    bool parentActive = !p || p->gameObject()->activeInHierarchy();
    World::Get().RefreshActive(this, parentActive);
}

void GameObject::OnParentChanged(bool /*wasActiveInHierarchy*/) {
    Transform* p = transform_.parent();
    bool parentActive = !p || p->gameObject()->activeInHierarchy();
    World::Get().RefreshActive(this, parentActive);
}

GameObject* GameObject::Find(std::string_view n) {
    for (auto& o : World::Get().objects())
        if (o->activeInHierarchy_ && !o->IsDestroyPending() && o->name == n) return o.get();
    return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view t) {
    for (auto& o : World::Get().objects())
        if (o->activeInHierarchy_ && !o->IsDestroyPending() && o->tag == t) return o.get();
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view t) {
    std::vector<GameObject*> out;
    for (auto& o : World::Get().objects())
        if (o->activeInHierarchy_ && !o->IsDestroyPending() && o->tag == t) out.push_back(o.get());
    return out;
}

// ---- free functions ----

static GameObject* BuildTemplate(const Template& t) {
    if (!t.build) {
        Log::Error("The Object you want to instantiate is null.");
        return nullptr;
    }
    return t.build();
}

// The batch holds back Awake until the parent is set, so hooks see the object in its final place.
GameObject* Instantiate(const Template& t, Transform* parent) {
    World& w = World::Get();
    w.BeginBatch();
    GameObject* go = BuildTemplate(t);
    if (go && parent) go->transform().SetParent(parent, false);
    w.EndBatch();
    return go;
}

GameObject* Instantiate(const Template& t, const Vec3& position, const Quat& rotation, Transform* parent) {
    World& w = World::Get();
    w.BeginBatch();
    GameObject* go = BuildTemplate(t);
    if (go) {
        if (parent) go->transform().SetParent(parent, false);
        // Set before the batch closes, so that Awake already sees this position and rotation.
        go->transform().SetPositionAndRotation(position, rotation);
    }
    w.EndBatch();
    return go;
}

void Destroy(GameObject* go) { World::Get().Destroy(go); }
void Destroy(Component* c) { World::Get().Destroy(c); }

void DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    go->transform().root()->gameObject()->persistent_ = true;
}

// ---- World ----

World& World::Get() {
    // Never destroyed: at exit, component destructors must not run after other statics are gone.
    static World* w = new World();
    return *w;
}

// Links to the parent directly, without OnParentChanged: the object has no components yet, so
// there are no hooks to run. The world owns it from here on; the returned pointer is only
// borrowed.
GameObject* World::NewObject(std::string name, Transform* parent) {
    auto go = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
    GameObject* raw = go.get();
    raw->scene_ = activeScene_;
    objects_.push_back(std::move(go));
    if (parent) {
        raw->transform_.parent_ = &parent->gameObject()->transform();
        parent->children_.push_back(&raw->transform_);
    }
    bool parentActive = !parent || parent->gameObject()->activeInHierarchy();
    raw->activeInHierarchy_ = parentActive;
    if (InBatch()) batchCreated_.push_back(raw);
    return raw;
}

// These lists hold raw pointers and own nothing; Compact must drop dead entries before the
// components are freed.
void World::RegisterComponent(Component* c) {
    components_.push_back(c);
    for (auto& list : phase_) list.push_back(c);
    ++registrations_;
}

void World::EndBatch() {
    // Batches nest: closing an inner one takes the count from 2 to 1 and returns, closing the
    // outer one reaches 0 and wakes everything. A call with no open batch is ignored.
    if (batch_ <= 0 || --batch_ > 0) return;
    // Activate in creation order; hooks may create more objects (activated at once, no batch).
    auto created = std::move(batchCreated_);
    batchCreated_.clear();
    for (auto& ref : created) {
        GameObject* go = ref.get();
        // Hooks of objects earlier in the list may have destroyed or deactivated this one.
        if (!go || go->IsDestroyPending() || !go->activeInHierarchy_) continue;
        AwakeAndEnable(go);
    }
}

// Takes each component through Awake and OnEnable before the next one, so an Awake cannot count on
// later components of its object being awake. Calling it again is harmless: awoken_ and
// enableCalled_ skip what is done.
void World::AwakeAndEnable(GameObject* go) {
    // Index loop: a hook may add components to its own object.
    for (size_t i = 0; i < go->components_.size(); ++i) {
        if (!go->activeInHierarchy_) return;  // a hook deactivated the object
        Component* c = go->components_[i].get();
        if (c->IsDestroyPending()) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            c->Awake();
            if (!go->activeInHierarchy_) return;
        }
        if (c->enabled_ && !c->enableCalled_ && !c->IsDestroyPending()) EnableComponent(c);
    }
}

void World::EnableComponent(Component* c) {
    if (c->enableCalled_) return;
    // Set before the hook, so a nested enable returns at once and each OnEnable pairs with one
    // OnDisable.
    c->enableCalled_ = true;
    c->OnEnable();
    // Disabling and enabling before the first Start queues the component twice; RunStarts drops
    // the second entry through started_.
    if (!c->started_) QueueStart(c);
}

void World::DisableComponent(Component* c) {
    if (!c->enableCalled_) return;
    c->enableCalled_ = false;
    c->OnDisable();
}

void World::QueueStart(Component* c) { startQueue_.push_back(c); }

// Stops where the state does not change, so a child switched off by itself shields its whole
// subtree from the parent's changes.
void World::RefreshActive(GameObject* go, bool parentActive) {
    bool now = parentActive && go->activeSelf_;
    if (now == go->activeInHierarchy_) return;
    if (now)
        ActivateObject(go);
    else
        DeactivateObject(go);
}

void World::ActivateObject(GameObject* go) {
    go->activeInHierarchy_ = true;
    if (!InBatch() && !go->IsDestroyPending())
        AwakeAndEnable(go);
    else if (InBatch())
        batchCreated_.push_back(go);
    // Copy: hooks may reparent children.
    auto children = go->transform_.children_;
    for (Transform* ch : children) {
        GameObject* cg = ch->gameObject();
        // A hook may have deactivated this object again; the remaining children must then stay
        // inactive.
        if (go->activeInHierarchy_) RefreshActive(cg, true);
    }
}

void World::DeactivateObject(GameObject* go) {
    // Cleared before the hooks, so that OnDisable already sees the object as inactive.
    go->activeInHierarchy_ = false;
    for (size_t i = 0; i < go->components_.size(); ++i) {
        Component* c = go->components_[i].get();
        if (c->awoken_) DisableComponent(c);
        // Deactivating the object stops routines, even those of disabled components;
        // SetEnabled(false) alone does not stop them here.
        Routines::StopAll(c);
    }
    auto children = go->transform_.children_;
    for (Transform* ch : children) RefreshActive(ch->gameObject(), false);
}

void Prebuild(const Template& t) {
    if (!t) return;
    World& w = World::Get();
    w.BeginBatch();
    GameObject* root = t.build();
    if (root) w.Destroy(root);  // marked before the batch closes: nothing of it wakes
    w.EndBatch();
    // Flushes the whole queue, so destructions requested elsewhere before this call are carried
    // out now as well.
    w.FlushDestroyed();
}

// The whole subtree is marked at once, so lookups skip it from now on, but only the top object is
// queued. A child destroyed before its parent has its own entry and is detached first, so the
// parent does not collect it again.
void World::Destroy(GameObject* go) {
    if (!go || go->IsDestroyPending()) return;
    std::function<void(GameObject*)> mark = [&](GameObject* g) {
        g->destroyPending_ = true;
        for (Transform* ch : g->transform_.children_) mark(ch->gameObject());
    };
    mark(go);
    destroyQueue_.push_back(go);
}

void World::Destroy(Component* c) {
    if (!c || c->IsDestroyPending()) return;
    c->destroyPending_ = true;
    destroyComponentQueue_.push_back(c);
}

void World::DestroyComponentNow(Component* c) {
    GameObject* go = c->gameObject_;
    // Each hook has its counterpart: OnDisable runs only after an OnEnable, and OnDestroy only
    // after an Awake.
    if (c->awoken_ && go->activeInHierarchy_) DisableComponent(c);
    Routines::StopAll(c);
    if (c->awoken_) c->OnDestroy();
    auto& v = go->components_;
    auto it = std::find_if(v.begin(), v.end(), [c](auto& p) { return p.get() == c; });
    if (it != v.end()) {
        (*it)->life_->alive = false;
        graveyard_.push_back(std::move(*it));  // freed after the registry forgets it
        v.erase(it);
    }
    needsCompact_ = true;
}

void World::DestroyNow(GameObject* go) {
    // Disable hooks first (the whole subtree), then destroy hooks, then free.
    if (go->activeInHierarchy_) DeactivateObject(go);
    std::vector<GameObject*> subtree;
    std::function<void(GameObject*)> collect = [&](GameObject* g) {
        subtree.push_back(g);
        for (Transform* ch : g->transform_.children_) collect(ch->gameObject());
    };
    collect(go);
    for (GameObject* g : subtree) {
        // Marked again because children may have joined the subtree after Destroy was called.
        g->destroyPending_ = true;
        for (size_t i = 0; i < g->components_.size(); ++i) {
            Component* c = g->components_[i].get();
            Routines::StopAll(c);
            c->destroyPending_ = true;
            if (c->awoken_) c->OnDestroy();
        }
    }
    // Only the top object is unlinked, from a parent that may live on; the links inside the
    // subtree die with it.
    go->transform_.DetachFromParent();
    // Done after all the hooks, so references into the subtree still resolve while OnDestroy runs.
    for (GameObject* g : subtree) {
        g->life_->alive = false;
        for (auto& c : g->components_) c->life_->alive = false;
    }
    needsCompact_ = true;
}

void World::Compact() {
    if (!needsCompact_) return;
    needsCompact_ = false;
    // The indexes go first, while the dead components can still be read; the lists below also call
    // IsAlive on them, so freeing comes last.
    for (TypeIndex* index : typeIndexes_) index->BeforeCompact();
    components_.erase(std::remove_if(components_.begin(), components_.end(), [](Component* c) { return !c->IsAlive(); }),
                      components_.end());
    for (auto& list : phase_)
        list.erase(std::remove_if(list.begin(), list.end(), [](Component* c) { return !c->IsAlive(); }), list.end());
    // Dead objects still own their (dead) components; freeing the object frees them.
    objects_.erase(
        std::remove_if(objects_.begin(), objects_.end(), [](const std::unique_ptr<GameObject>& o) { return !o->IsAlive(); }),
        objects_.end());
    graveyard_.clear();
}

void World::FlushDestroyed() {
    // Destroy hooks may destroy more: loop until quiet.
    for (int guard = 0; guard < 16 && (!destroyQueue_.empty() || !destroyComponentQueue_.empty()); ++guard) {
        // Moved out first: what the hooks destroy lands in a fresh queue for the next round. After
        // 16 rounds the rest waits for the next flush.
        auto comps = std::move(destroyComponentQueue_);
        destroyComponentQueue_.clear();
        for (auto& r : comps)
            if (Component* c = r.get()) DestroyComponentNow(c);
        auto objs = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& r : objs)
            if (GameObject* g = r.get()) DestroyNow(g);
    }
    Compact();
}

void World::DestroySceneObjects() {
    std::vector<GameObject*> roots;
    for (auto& o : objects_)
        if (!o->transform_.parent() && !o->persistent_ && o->IsAlive()) roots.push_back(o.get());
    for (GameObject* g : roots) Destroy(g);
    FlushDestroyed();
}

void World::Reset() {
    // Without the persistent flags, DestroySceneObjects takes every root, and the destroy hooks
    // run while the world is still intact. Objects those hooks create are then freed below without
    // hooks.
    for (auto& o : objects_) o->persistent_ = false;
    DestroySceneObjects();
    objects_.clear();
    components_.clear();
    for (auto& list : phase_) list.clear();
    for (TypeIndex* index : typeIndexes_) index->Clear();
    startQueue_.clear();
    heldStarts_.clear();
    destroyQueue_.clear();
    destroyComponentQueue_.clear();
    batchCreated_.clear();
    batch_ = 0;
    activeScene_ = 0;
    onLayerChanged = nullptr;
}

void World::RunStarts() {
    if (startQueue_.empty()) return;
    // What a Start hook enables goes to the emptied queue and waits for the next RunStarts.
    auto queue = std::move(startQueue_);
    startQueue_.clear();
    for (auto& r : queue) {
        Component* c = r.get();
        if (!c || c->started_ || c->IsDestroyPending()) continue;
        if (!c->enabled_ || !c->gameObject_->activeInHierarchy_) continue;  // queued again when enabled
        c->started_ = true;
        c->Start();
    }
}

// Puts the waiting starts out of reach of RunStarts until ReleaseHeldStarts; Engine::Frame does
// this after a scene load, so that they run after the next fixed steps.
void World::HoldStarts() {
    heldStarts_.insert(heldStarts_.end(), std::make_move_iterator(startQueue_.begin()), std::make_move_iterator(startQueue_.end()));
    startQueue_.clear();
}

void World::ReleaseHeldStarts() {
    if (heldStarts_.empty()) return;
    // Held starts go before newer ones: held A, B and queued C run as A, B, C.
    heldStarts_.insert(heldStarts_.end(), std::make_move_iterator(startQueue_.begin()), std::make_move_iterator(startQueue_.end()));
    startQueue_ = std::move(heldStarts_);
    heldStarts_.clear();
}

// Components added during a phase are not visited until the next frame. A component whose hook
// turns out empty (it set its skip flag) leaves the phase's list after the pass.
template <class Hook>
void World::RunPhase(int phase, uint8_t skipFlag, Hook hook) {
    std::vector<Component*>& list = phase_[phase];
    const size_t n = list.size();
    bool skipped = false;
    // The second bound is needed because a hook may flush destroyed objects, which shortens the
    // list during the pass.
    for (size_t i = 0; i < n && i < list.size(); ++i) {
        Component* c = list[i];
        if (!c->started_ || !c->enableCalled_ || c->IsDestroyPending()) continue;
        hook(c);
        skipped |= (c->skip_ & skipFlag) != 0;
    }
    // Removed after the loop to keep its indexes steady. Only RegisterComponent adds to these
    // lists, so a flagged component is not called in this phase again.
    if (skipped)
        list.erase(std::remove_if(list.begin(), list.end(), [skipFlag](Component* c) { return (c->skip_ & skipFlag) != 0; }),
                   list.end());
}

// The number picks the list in phase_ and must keep its own skip flag: 0 fixed, 1 update, 2 late.
void World::RunFixedUpdates() {
    RunPhase(0, Component::kSkipFixed, [](Component* c) { c->FixedUpdate(); });
}

void World::RunUpdates() {
    RunPhase(1, Component::kSkipUpdate, [](Component* c) { c->Update(); });
}

void World::RunLateUpdates() {
    RunPhase(2, Component::kSkipLate, [](Component* c) { c->LateUpdate(); });
}

}  // namespace pileup
