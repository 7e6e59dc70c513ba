#include "platform/core/Engine.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/MainThread.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneManager.h"
#include "platform/core/StaticReset.h"
#include "platform/core/Time.h"

namespace pileup {

Engine& Engine::Get() {
    static Engine e;
    return e;
}

void Engine::AddSystem(EngineSystem* s) {
    if (std::find(systems_.begin(), systems_.end(), s) != systems_.end()) return;
    auto at = std::upper_bound(systems_.begin(), systems_.end(), s->slot(),
                               [](SystemSlot slot, const EngineSystem* other) { return slot < other->slot(); });
    systems_.insert(at, s);
}

void Engine::RemoveSystem(EngineSystem* s) { systems_.erase(std::remove(systems_.begin(), systems_.end(), s), systems_.end()); }

void Engine::Frame() {
    World& w = World::Get();
    inFrame_ = true;
    for (auto* s : std::vector<EngineSystem*>(systems_)) s->OnFrameStart();
    Time::BeginFrame();
    MainThread::Drain();
    w.RunStarts();

    while (Time::NextFixedStep()) {
        w.RunFixedUpdates();
        for (auto* s : std::vector<EngineSystem*>(systems_)) s->OnFixedStep(Time::fixedDeltaTime());
        Time::EndFixedStep();
        Routines::Run(RoutinePhase::FixedStep);
    }

    for (auto* s : std::vector<EngineSystem*>(systems_)) s->OnInput();
    w.ReleaseHeldStarts();
    w.RunStarts();  // components created by fixed steps or input start before their first Update
    w.RunUpdates();
    Routines::Run(RoutinePhase::Update);
    w.RunLateUpdates();
    for (auto* s : std::vector<EngineSystem*>(systems_)) s->OnLateFrame();
    for (auto* s : std::vector<EngineSystem*>(systems_)) s->OnRender();
    Routines::Run(RoutinePhase::EndOfFrame);
    w.FlushDestroyed();
    inFrame_ = false;
    const uint64_t loads = SceneManager::LoadCount();
    SceneManager::ProcessPendingLoad();
    if (SceneManager::LoadCount() != loads) {
        // A scene built now starts now, behind the loading screen, rather than in its first
        // frame of play, where its starts (which build the level, the car and the traffic)
        // would hold that frame up. What they create starts after the next frame's fixed
        // steps, as it would have.
        w.RunStarts();
        w.HoldStarts();
        w.CatchUpTypeIndexes();
    }
    for (auto* s : std::vector<EngineSystem*>(systems_)) s->OnFrameEnd();
    Input::EndFrame();
}

void Engine::NotifySceneLoaded(int buildIndex) {
    for (auto* s : std::vector<EngineSystem*>(systems_)) s->OnSceneLoaded(buildIndex);
}

void Engine::NotifyPause(bool paused) {
    auto& all = World::Get().allComponents();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->isActiveAndEnabled() && !all[i]->IsDestroyPending()) all[i]->OnApplicationPause(paused);
}

void Engine::NotifyQuit() {
    auto& all = World::Get().allComponents();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->isActiveAndEnabled() && !all[i]->IsDestroyPending()) all[i]->OnApplicationQuit();
}

void Engine::RunFrames(int n) {
    for (int i = 0; i < n && !quitRequested; ++i) Frame();
}

void Engine::ResetForTests() {
    for (auto* s : std::vector<EngineSystem*>(systems_)) s->OnReset();
    World::Get().Reset();
    Routines::Reset();
    StaticReset::RunAll();  // after the objects: their destroy hooks may still touch class-level values
    Transform::WatchedMoves().clear();
    Time::Reset();
    Input::Reset();
    SceneManager::ResetForTests();
    while (MainThread::Drain() > 0) {}
    quitRequested = false;
    framesShown = true;
    inFrame_ = false;
}

}  // namespace pileup
