#pragma once
// A small state-machine animator: named states with a clip length, transitions on triggers or on
// exit time, and an optional sampler per state that poses whatever the state animates.
//
//   auto* a = canvas->AddComponent<Animator>();
//   a->AddState("Enter", 0.5f, false, [img](float t) { img->SetAlpha(t); });
//   a->AddState("Exit", 0.5f, false, [img](float t) { img->SetAlpha(1.f - t); });
//   a->AddAnyStateTransition("Exit", "OnExit");
//
// The entry state (the first added, unless SetEntryState says otherwise) plays from the start
// every time the component is enabled on an active object. Time advances in Update.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace pileup {

struct AnimatorStateInfo {
    std::string name;
    // Time in the state over its length. Keeps growing past 1: its whole part counts the plays
    // completed, for looping states too, so "above 1" always means "played through once".
    float normalizedTime = 0.f;
    float length = 0.f;
    bool loop = false;
    bool IsName(std::string_view n) const { return !name.empty() && name == n; }
};

enum class AnimatorUpdateMode { Normal, UnscaledTime };

class Animator : public Component {
public:
    // Gets the phase of the state: 0..1 and held at 1 once played; a looping state wraps to 0.
    using Sampler = std::function<void(float phase)>;

    Animator& AddState(std::string name, float lengthSeconds, bool loop = false, Sampler sampler = {});
    Animator& SetEntryState(std::string_view name);
    // From `from` to `to` when `trigger` is set (consumed by the transition). With exitTime >= 0
    // the state must also have reached that normalised time.
    Animator& AddTransition(std::string_view from, std::string_view to, std::string trigger, float exitTime = -1.f);
    // From any other state. Checked before the current state's own transitions.
    Animator& AddAnyStateTransition(std::string_view to, std::string trigger);
    // From `from` to `to` once `from` reaches exitTime (normalised).
    Animator& AddExitTimeTransition(std::string_view from, std::string_view to, float exitTime = 1.f);

    // Triggers stay set until a transition uses them or they are reset.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;
    // Switches at once; an unknown name logs a warning and changes nothing.
    void Play(std::string_view stateName, float normalizedTime = 0.f);
    bool HasState(std::string_view name) const;

    // Only layer 0 exists.
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;

    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    float speed = 1.f;

    void OnEnable() override;
    void Update() override;

private:
    struct State {
        std::string name;
        float length;
        bool loop;
        Sampler sampler;
    };
    struct Transition {
        int from;  // -1: any state
        int to;
        std::string trigger;  // empty: exit time only
        float exitTime;       // < 0: none
    };
    int IndexOf(std::string_view name) const;
    float Normalized() const;
    void Sample();
    void Enter(int state, float normalizedTime);
    bool TryTransition();

    std::vector<State> states_;
    std::vector<Transition> transitions_;
    std::vector<std::string> triggers_;
    int entry_ = -1;
    int current_ = -1;
    double time_ = 0.0;
};

}  // namespace pileup
