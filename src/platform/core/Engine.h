#pragma once
// The frame loop. Per frame: game-thread queue, first-frame hooks, fixed steps (FixedUpdate,
// physics, contacts, physics-step routines), input, Update, routines, LateUpdate, tweens, render,
// end-of-frame routines, deferred destruction, then a pending scene load.
#include <vector>

namespace pileup {

// A subsystem driven by the loop (physics, input, tweens, renderer, audio).
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void OnFixedStep(float /*dt*/) {}  // after FixedUpdate hooks
    virtual void OnInput() {}                  // before Update
    virtual void OnLateFrame() {}              // after LateUpdate (tweens)
    virtual void OnRender() {}
    virtual void OnFrameEnd() {}  // after end-of-frame routines and destruction
    virtual void OnSceneLoaded(int /*buildIndex*/) {}
    virtual void OnReset() {}  // ResetForTests: drop all state
};

class Engine {
public:
    static Engine& Get();

    void AddSystem(EngineSystem* s);
    void RemoveSystem(EngineSystem* s);

    // Runs one frame.
    void Frame();
    void RunFrames(int n);
    bool InFrame() const { return inFrame_; }

    bool quitRequested = false;
    void Quit() { quitRequested = true; }

    // Tells the systems a scene has been built (SceneManager calls it).
    void NotifySceneLoaded(int buildIndex);
    // Application focus and exit: calls OnApplicationPause / OnApplicationQuit on live components.
    void NotifyPause(bool paused);
    void NotifyQuit();

    // Tests: everything back to a fresh process (objects, routines, time, scenes).
    void ResetForTests();

private:
    std::vector<EngineSystem*> systems_;
    bool inFrame_ = false;
};

}  // namespace pileup
