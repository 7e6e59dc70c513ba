#pragma once
// The frame loop: the whole frame is Engine::Frame, in this order.
//   1. frame start: systems' OnFrameStart (the headless player puts its fingers down, as a
//      window's events would), before the clock moves on
//   2. the clock, the game-thread queue, first-frame hooks
//   3. fixed steps: FixedUpdate, systems' OnFixedStep (physics, contacts), physics-step routines
//   4. input: systems' OnInput (input actions, UI pointer events, ad screens), then first-frame
//      hooks, Update, routines, LateUpdate
//   5. late frame and render: systems' OnLateFrame (tweens), OnRender (scene, UI)
//   6. end-of-frame routines, deferred destruction, a pending scene load
//   7. frame end: systems' OnFrameEnd (ad timers, outside services), input's end of frame
// Within each phase the systems run in the order of their SystemSlot below, whatever order they
// were added in; systems in the same slot run in the order they were added.
#include <vector>

namespace pileup {

// The systems' places in the frame, in running order; each line names the phases it joins.
enum class SystemSlot : int {
    First,         // probes that bracket every other system (tests, benchmarks)
    AutoPlay,      // frame start: the headless player's input
    Physics,       // fixed step: the physics step and its contacts
    InputActions,  // input: bound actions poll the pointer and the virtual controls
    UIEvents,      // input: pointer events to the UI; none while a full-screen ad is up
    Ads,           // input: taps on ad screens, after the UI saw the ad was up; frame end: ad timers
    Tweens,        // late frame
    Scene,         // render: the 3D scene and its overlays
    UIDraw,        // render: the UI into its own target, over the scene
    Services,      // frame end: analytics handed to their writers
    AudioMix,      // frame end: the mix's gains, once the frame has started every sound
    AudioCapture,  // frame end: the rendered mix written out, after the mix update
    Last,          // probes
};

// A subsystem driven by the loop (physics, input, tweens, renderer, audio, services).
class EngineSystem {
public:
    explicit EngineSystem(SystemSlot slot) : slot_(slot) {}
    virtual ~EngineSystem() = default;
    SystemSlot slot() const { return slot_; }

    virtual void OnFrameStart() {}
    virtual void OnFixedStep(float /*dt*/) {}  // after FixedUpdate hooks
    virtual void OnInput() {}                  // before Update
    virtual void OnLateFrame() {}              // after LateUpdate (tweens)
    virtual void OnRender() {}
    virtual void OnFrameEnd() {}  // after end-of-frame routines and destruction
    virtual void OnSceneLoaded(int /*buildIndex*/) {}
    virtual void OnReset() {}  // ResetForTests: drop all state

private:
    SystemSlot slot_;
};

class Engine {
public:
    static Engine& Get();

    // Adding twice changes nothing; the slot decides where the system runs.
    void AddSystem(EngineSystem* s);
    void RemoveSystem(EngineSystem* s);

    // Runs one frame.
    void Frame();
    void RunFrames(int n);
    bool InFrame() const { return inFrame_; }

    bool quitRequested = false;
    void Quit() { quitRequested = true; }

    // False while nothing shows the frames (headless play with no picture to take): components
    // whose only product is what a frame looks like may skip their work then.
    bool framesShown = true;

    // Tells the systems a scene has been built (SceneManager calls it).
    void NotifySceneLoaded(int buildIndex);
    // Application focus and exit: calls OnApplicationPause / OnApplicationQuit on live components.
    void NotifyPause(bool paused);
    void NotifyQuit();

    // Tests: everything back to a fresh process (objects, routines, time, scenes, and every
    // class-level value registered with StaticReset).
    void ResetForTests();

private:
    std::vector<EngineSystem*> systems_;  // in slot order
    bool inFrame_ = false;
};

}  // namespace pileup
