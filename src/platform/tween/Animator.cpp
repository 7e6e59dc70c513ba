/*
 * Runs one current state at a time, with states and transitions linked by index into append-only
 * state storage. Each Update() advances the clock, then takes the first transition that qualifies,
 * or else samples the current state. All state changes go through Enter(), which sets the clock
 * and samples the new state at once, so its pose shows in the same step. Samplers are caller code
 * and may call back into the animator, so state is settled before they run and no reference into
 * the containers is used afterwards.
 */
#include "platform/tween/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace pileup {

namespace {
// A zero-length clip has played through after one step.
constexpr float kMinLength = 1e-4f;
}  // namespace

Animator& Animator::AddState(std::string name, float lengthSeconds, bool loop, Sampler sampler) {
    // IndexOf() returns the first match, so a second state of the same name could never be
    // reached.
    if (name.empty() || IndexOf(name) >= 0) {
        Log::Error("Animator: state name '" + name + "' is empty or used twice; state not added");
        return *this;
    }
    if (!std::isfinite(lengthSeconds) || lengthSeconds < 0.f) {
        Log::Error("Animator: state '" + name + "' needs a length of 0 or more seconds; using 0");
        lengthSeconds = 0.f;
    }
    // The minimum length keeps Normalized() from dividing by zero.
    states_.push_back({std::move(name), std::max(lengthSeconds, kMinLength), loop, std::move(sampler)});
    if (entry_ < 0) entry_ = static_cast<int>(states_.size()) - 1;
    return *this;
}

Animator& Animator::SetEntryState(std::string_view name) {
    int i = IndexOf(name);
    if (i < 0)
        Log::Error("Animator: no state '" + std::string(name) + "' to enter with");
    else
        entry_ = i;
    return *this;
}

Animator& Animator::AddTransition(std::string_view from, std::string_view to, std::string trigger, float exitTime) {
    int f = IndexOf(from), t = IndexOf(to);
    if (f < 0 || t < 0) {
        Log::Error("Animator: transition '" + std::string(from) + "' -> '" + std::string(to) +
                   "' names a missing state; not added");
        return *this;
    }
    // Written as a negation so that NaN counts as no exit time.
    if (trigger.empty() && !(exitTime >= 0.f)) {
        Log::Error("Animator: transition '" + std::string(from) + "' -> '" + std::string(to) +
                   "' needs a trigger or an exit time; not added");
        return *this;
    }
    transitions_.push_back({f, t, std::move(trigger), exitTime >= 0.f ? exitTime : -1.f});
    return *this;
}

Animator& Animator::AddAnyStateTransition(std::string_view to, std::string trigger) {
    int t = IndexOf(to);
    if (t < 0 || trigger.empty()) {
        Log::Error("Animator: any-state transition to '" + std::string(to) + "' needs an existing state and a trigger; not added");
        return *this;
    }
    // Any-state transitions go first, as they would in the engines the game was made for.
    auto pos = std::find_if(transitions_.begin(), transitions_.end(), [](const Transition& x) { return x.from >= 0; });
    // Goes in before the first transition with a real source state, so any-state transitions keep
    // the order they were added in. With sources -1, -1, 0, 2 the new one lands at index 2.
    transitions_.insert(pos, {-1, t, std::move(trigger), -1.f});
    return *this;
}

Animator& Animator::AddExitTimeTransition(std::string_view from, std::string_view to, float exitTime) {
    if (!std::isfinite(exitTime) || exitTime < 0.f) {
        Log::Error("Animator: exit time must be 0 or more; transition not added");
        return *this;
    }
    return AddTransition(from, to, std::string(), exitTime);
}

// Setting a trigger twice before it is used still gives one transition.
void Animator::SetTrigger(std::string_view name) {
    if (!IsTriggerSet(name)) triggers_.emplace_back(name);
}

void Animator::ResetTrigger(std::string_view name) {
    triggers_.erase(std::remove(triggers_.begin(), triggers_.end(), name), triggers_.end());
}

bool Animator::IsTriggerSet(std::string_view name) const {
    return std::find(triggers_.begin(), triggers_.end(), name) != triggers_.end();
}

// Playing the current state restarts it. Pending triggers are kept and can move the animator on at
// the next Update().
void Animator::Play(std::string_view stateName, float normalizedTime) {
    int i = IndexOf(stateName);
    if (i < 0) {
        Log::Warning("Animator: no state '" + std::string(stateName) + "' to play");
        return;
    }
    Enter(i, std::isfinite(normalizedTime) ? normalizedTime : 0.f);
}

bool Animator::HasState(std::string_view name) const { return IndexOf(name) >= 0; }

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    if (layer != 0) {
        Log::Warning("Animator: only layer 0 exists");
        return info;
    }
    // Before any state is entered the name stays empty, so IsName() is false for every name.
    if (current_ < 0) return info;
    const State& s = states_[static_cast<size_t>(current_)];
    info.name = s.name;
    info.normalizedTime = Normalized();
    info.length = s.length;
    info.loop = s.loop;
    return info;
}

void Animator::OnEnable() {
    // Triggers set while the component was disabled are dropped here, and a state chosen by Play()
    // in that time gives way to the entry state.
    triggers_.clear();
    current_ = -1;
    if (entry_ >= 0) Enter(entry_, 0.f);
}

void Animator::Update() {
    // States may be added after the component was enabled.
    if (current_ < 0) {
        if (entry_ < 0) return;
        Enter(entry_, 0.f);
    }
    float dt = updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    time_ += static_cast<double>(dt) * speed;
    // A negative speed runs the clip backwards and stops at its start.
    if (time_ < 0.0) time_ = 0.0;
    // A transition has already sampled the state it entered; sampling again would call that
    // sampler twice in one step.
    if (!TryTransition()) Sample();
}

int Animator::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].name == name) return static_cast<int>(i);
    return -1;
}

float Animator::Normalized() const {
    if (current_ < 0) return 0.f;
    return static_cast<float>(time_ / states_[static_cast<size_t>(current_)].length);
}

void Animator::Sample() {
    if (current_ < 0) return;
    const State& s = states_[static_cast<size_t>(current_)];
    if (!s.sampler) return;
    float n = Normalized();
    // At 2.25 plays a looping state gives 0.25, and any other state is held at 1.
    float phase = s.loop ? n - std::floor(n) : std::min(n, 1.f);
    Sampler sampler = s.sampler;  // a sampler may add states or play another one
    sampler(phase);
}

void Animator::Enter(int state, float normalizedTime) {
    current_ = state;
    // Turns plays into seconds: 0.5 in a state of 0.5 s starts at 0.25 s.
    time_ = static_cast<double>(std::max(normalizedTime, 0.f)) * states_[static_cast<size_t>(state)].length;
    Sample();
}

// Takes at most one transition per step. The new state starts at 0, so time past the exit point is
// not carried over.
bool Animator::TryTransition() {
    float n = Normalized();
    for (const Transition& t : transitions_) {
        // An ordinary transition needs its source to be current; an any-state one is skipped when
        // its target is already playing, so it cannot restart it.
        if (t.from >= 0 ? t.from != current_ : t.to == current_) continue;
        // The time is not wrapped for loops: an exit time of 2.5 on a 0.4 s loop is reached after
        // 1 s.
        if (t.exitTime >= 0.f && n < t.exitTime) continue;
        if (!t.trigger.empty() && !IsTriggerSet(t.trigger)) continue;
        // Consumed before Enter(), whose sampler may set the same trigger again or add
        // transitions, which would invalidate t. For the same reason the loop ends right after it.
        if (!t.trigger.empty()) ResetTrigger(t.trigger);
        Enter(t.to, 0.f);
        return true;
    }
    return false;
}

}  // namespace pileup
