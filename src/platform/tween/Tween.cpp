/*
 * Advances values over time and writes them back through setters. The handle classes at the bottom
 * only configure or stop a shared core, while a single engine system owns the top-level cores and
 * moves their clocks once per frame. Each step goes through one path: start if the delay is over,
 * render a position, then run update and completion callbacks. A sequence takes the same path, and
 * its render step drives the children with times relative to their own starts. Ending a core is
 * just a flag; the system drops its callbacks and captures later, in its own pass or on a reset.
 */
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"

namespace pileup {
namespace detail {

// Frame steps are floats summed in doubles; this keeps "ends at its duration" exact in practice.
constexpr double kEps = 1e-6;
using Callback = std::function<void()>;
// unique_ptr keeps each callback in place while the list grows from inside a callback.
using CallbackList = std::vector<std::unique_ptr<Callback>>;

// State shared by handles, the system and sequences. A core starts once and ends once, as either
// complete or killed, and neither flag is ever cleared. The subclass decides what a position in
// time means through Render.
struct TweenCore {
    virtual ~TweenCore() = default;

    double duration = 0.0;  // one loop
    double delay = 0.0;
    double clock = 0.0;     // top level: time since creation, delay included
    double position = 0.0;  // time since the delay ended, all loops
    int loops = 1;          // -1: forever
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::Unset;
    float overshoot = kBackOvershoot;
    // Read only by the system for top-level tweens, so setting it on a nested child changes
    // nothing.
    bool unscaled = false;
    bool started = false;
    bool complete = false;
    bool killed = false;
    bool paused = false;
    // Set when a sequence takes the tween. From then on the system skips it and removes it from
    // its list, so it is not advanced twice.
    bool nested = false;
    // A completion asked for while the tween was busy; Goto carries it out after the current step.
    bool completePending = false;
    // How many steps of this tween are on the call stack. Above zero, completing it must wait.
    int busy = 0;

    // An address used purely as an identity for lookups and never dereferenced. The shared life
    // record beside it tells whether the object still exists.
    const void* target = nullptr;
    std::shared_ptr<ObjectLife> targetLife;
    const void* linkOwner = nullptr;
    std::shared_ptr<ObjectLife> linkLife;

    CallbackList onStart, onUpdate, onComplete;

    bool Active() const { return !killed && !complete; }
    // A missing record counts as alive, so a tween with no target or link runs until it ends or is
    // killed.
    bool LinksAlive() const { return (!targetLife || targetLife->alive) && (!linkLife || linkLife->alive); }
    double Total() const { return loops < 0 ? std::numeric_limits<double>::infinity() : duration * loops; }
    // Where Complete() jumps: the end of the last loop (of one loop when looping forever).
    double End() const { return loops < 0 ? duration : duration * loops; }
    // A null key matches nothing; otherwise it would hit tweens that have no target.
    bool Matches(const void* t) const { return t && (target == t || linkOwner == t); }

    virtual bool IsSequence() const { return false; }
    // Reads start values; false when the target is gone.
    virtual bool Startup() { return true; }
    virtual void Render(double pos) = 0;
    // Drops captured callbacks and targets once the tween is over.
    virtual void Release() {
        // A callback may hold a handle to its own tween, which makes a reference cycle. Clearing
        // the lists breaks it so the core can be freed.
        onStart.clear();
        onUpdate.clear();
        onComplete.clear();
    }
    virtual int KillMatching(const void* t, bool completeIt);
};

// Runs callbacks in the order added. The size is read again on each pass, so one added by a
// running callback to the same list also runs, and a kill from inside a callback stops the rest.
void Fire(CallbackList& list, const TweenCore& owner) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (owner.killed) return;
        Callback* cb = list[i].get();
        if (*cb) (*cb)();
    }
}

void Goto(TweenCore& c, double t);
void KillCore(TweenCore& c, bool completeIt);

// A plain tween: eases one loop-local fraction and applies it.
struct PlainCore : TweenCore {
    virtual void Apply(float eased) = 0;
    // Turns total time into a fraction of one loop. With a duration of 1 and two yoyo loops, 0.25
    // gives 0.25, 1.25 is in loop 1 and is mirrored to 0.75, and 2.0 is treated as the end of loop
    // 1 and mirrored to 0, so the tween finishes on its start value. A zero duration keeps the
    // fraction at 1.
    void Render(double pos) override {
        float frac = 1.f;
        if (duration > 0.0) {
            double loop = std::floor(pos / duration);
            double local = pos - loop * duration;
            // At the exact end, floor would name a loop past the last one with a local time of 0,
            // which would show the start value. Pinning it to the last loop's end avoids that.
            if (loops >= 0 && pos >= Total()) {
                loop = loops - 1;
                local = duration;
            } else if (loop > 0 && local <= 0.0) {  // a loop boundary shows the end of the loop before it
                loop -= 1;
                local = duration;
            }
            frac = static_cast<float>(local / duration);
            if (loopType == LoopType::Yoyo && std::fmod(loop, 2.0) == 1.0) frac = 1.f - frac;
        }
        Apply(EaseEvaluate(ease, frac, overshoot));
    }
};

template <class T>
struct ValueCore final : PlainCore {
    std::function<T()> get;
    std::function<void(const T&)> set;
    T from{}, to{};
    // Set when the start value was given up front, so Startup does not overwrite it with a read.
    bool hasFrom = false;

    bool Startup() override {
        if (!hasFrom && get) from = get();
        return true;
    }
    // The eased value can leave the range 0 to 1 on back curves, so the setter may receive values
    // beyond either end.
    void Apply(float e) override {
        if (!set) return;
        if (e == 1.f)
            set(to);  // the end value exactly, not from + (to - from)
        else if (e == 0.f)
            set(from);
        else
            set(from + (to - from) * e);
    }
    void Release() override {
        PlainCore::Release();
        get = nullptr;
        set = nullptr;
    }
};

// Children and callbacks placed on one timeline, whose length is the furthest end seen so far plus
// any added intervals. Time comes from the sequence's own position, so children never use their
// own clocks.
struct SequenceCore final : TweenCore {
    struct Item {
        double at = 0.0;
        // Null for a callback item; the callback is then what the item runs.
        std::shared_ptr<TweenCore> tween;
        Callback callback;
        bool fired = false;
    };
    std::vector<Item> items;  // sorted by start, in order added among equal starts
    // Where Join puts the next tween. Callbacks leave it alone, so a Join after AppendCallback
    // still lines up with the last tween.
    double lastTweenAt = 0.0;

    bool IsSequence() const override { return true; }
    void Add(Item item) {
        // upper_bound lands behind items with an equal start, which keeps them in the order added.
        auto it = std::upper_bound(items.begin(), items.end(), item.at, [](double at, const Item& i) { return at < i.at; });
        // Worked out before the item is moved from. A child at 1 with a delay of 0.5 and two loops
        // of 1 second ends at 3.5. A callback has no length, but one placed past the end still
        // stretches the timeline to reach it.
        double end = item.at + (item.tween ? item.tween->delay + item.tween->End() : 0.0);
        items.insert(it, std::move(item));
        duration = std::max(duration, end);
    }
    // Walks from the first item on each step, so a long frame or a jump to the end catches up in
    // timeline order. With two moves of one object back to back, the first is brought to its end
    // before the second reads its start value.
    void Render(double pos) override {
        // Items are stable here: a started sequence takes no more.
        for (size_t i = 0; i < items.size(); ++i) {
            if (killed) return;
            Item& it = items[i];
            // Items are sorted, so nothing after this one is due either.
            if (pos + kEps < it.at) break;
            if (!it.tween) {
                if (!it.fired) {
                    // Passed items are visited again on later steps; the flag makes the callback
                    // run once.
                    it.fired = true;
                    if (it.callback) it.callback();
                }
                continue;
            }
            TweenCore& child = *it.tween;
            // A finished child is not applied again, so it cannot overwrite what later items or
            // other code do to the same value.
            if (!child.Active()) continue;
            // Losing one child's target ends that child alone; the rest of the timeline plays on.
            if (!child.LinksAlive()) {
                child.killed = true;
                continue;
            }
            Goto(child, pos - it.at);
        }
    }
    void Release() override {
        TweenCore::Release();
        for (Item& it : items) {
            if (it.tween) {
                // Handles to children can outlive the sequence. Marking them killed makes those
                // handles report an ended tween, since nothing will drive it any more.
                if (it.tween->Active()) it.tween->killed = true;
                it.tween->Release();
            }
            it.callback = nullptr;
        }
    }
    // A match on the sequence itself counts as one and leaves the children unvisited in this call.
    // Otherwise matching children are ended in place, even those not reached yet, and the timeline
    // keeps its length.
    int KillMatching(const void* t, bool completeIt) override {
        int n = TweenCore::KillMatching(t, completeIt);
        if (n > 0) return n;
        for (Item& it : items)
            if (it.tween) n += it.tween->KillMatching(t, completeIt);
        return n;
    }
};

int TweenCore::KillMatching(const void* t, bool completeIt) {
    if (!Active() || !Matches(t)) return 0;
    KillCore(*this, completeIt);
    return 1;
}

// Marks a core as being stepped for the lifetime of a scope, so the early returns also undo the
// count.
struct BusyGuard {
    TweenCore& c;
    explicit BusyGuard(TweenCore& core) : c(core) { ++c.busy; }
    ~BusyGuard() { --c.busy; }
};

// Renders at `pos` (since the delay), then runs update and, at the end, completion callbacks.
void StepTo(TweenCore& c, double pos, bool forceDone) {
    if (!c.LinksAlive()) {  // a callback may have taken the target down
        c.killed = true;
        return;
    }
    // The tolerance absorbs rounding in summed frame times: with a total of 1, a position of
    // 0.9999995 counts as done and is snapped to exactly 1. forceDone is what lets an endless
    // tween complete.
    bool done = forceDone || (c.loops >= 0 && pos >= c.Total() - kEps);
    if (done) pos = c.End();
    c.position = pos;
    c.Render(pos);
    // A setter or a child's callback can kill this tween during the render, and then no further
    // callbacks may run.
    if (c.killed) return;
    Fire(c.onUpdate, c);
    if (c.killed) return;
    if (done) {
        // Set before the callbacks, so they see an ended tween and a Kill or Complete from inside
        // them does nothing.
        c.complete = true;
        Fire(c.onComplete, c);
    }
}

// Starts the tween on first use and returns false when it must not be stepped. The flag goes up
// before Startup and the callbacks, so OnStart code can no longer change the delay or add to the
// sequence.
bool StartIfNeeded(TweenCore& c) {
    if (c.started) return true;
    c.started = true;
    if (!c.Startup()) {
        c.killed = true;
        return false;
    }
    Fire(c.onStart, c);
    return !c.killed;
}

// Moves a tween to `t` seconds after it was started (delay included).
void Goto(TweenCore& c, double t) {
    BusyGuard guard(c);
    if (!c.started && t + kEps < c.delay) return;
    if (!StartIfNeeded(c)) return;
    // The tolerance above can let a tween start a hair before its delay is over, so the difference
    // is clamped to keep the position from going negative.
    StepTo(c, std::max(0.0, t - c.delay), false);
    // Complete was called from inside this step. The jump to the end runs now, unless the step
    // already finished or killed the tween.
    if (c.completePending && c.Active()) {
        c.completePending = false;
        StepTo(c, c.End(), true);
    }
}

// Does nothing on an ended tween, so repeated calls are harmless. A plain kill only raises the
// flag, even from inside a callback; completing has to render, so it may need to wait.
void KillCore(TweenCore& c, bool completeIt) {
    if (!c.Active()) return;
    if (!completeIt) {
        c.killed = true;
        return;
    }
    if (c.busy > 0) {  // inside its own step or callbacks: finish when they return
        c.completePending = true;
        return;
    }
    if (!c.LinksAlive()) {
        c.killed = true;
        return;
    }
    BusyGuard guard(c);
    // Completing a tween that has not begun skips the remaining delay but still reads its start
    // values and runs OnStart first.
    if (!StartIfNeeded(c)) return;
    StepTo(c, c.End(), true);
}

// Drives every top-level tween after LateUpdate.
class TweenSystem final : public EngineSystem {
public:
    TweenSystem() : EngineSystem(SystemSlot::Tweens) {}
    static TweenSystem& Get() {
        // Created and registered with the engine on the first tween, so a program without tweens
        // never adds the system.
        static TweenSystem s;
        if (!s.registered_) {
            Engine::Get().AddSystem(&s);
            s.registered_ = true;
        }
        return s;
    }

    // New tweens wait here until the next Update moves them over, which leaves time to chain
    // options before the first step.
    void Add(std::shared_ptr<TweenCore> c) { pending_.push_back(std::move(c)); }

    void OnLateFrame() override { Update(Time::deltaTime(), Time::unscaledDeltaTime()); }
    void OnReset() override {
        for (auto& c : active_) Drop(*c);
        for (auto& c : pending_) Drop(*c);
        active_.clear();
        pending_.clear();
    }

    void Update(float dt, float unscaledDt) {
        if (!pending_.empty()) {
            for (auto& c : pending_) active_.push_back(std::move(c));
            pending_.clear();
        }
        // Tweens created from callbacks land in pending_ and start next frame, so active_ stays put.
        const size_t n = active_.size();
        for (size_t i = 0; i < n; ++i) {
            // A copy of the pointer, so the core lives through its own callbacks even if the
            // handles go away.
            std::shared_ptr<TweenCore> c = active_[i];
            // Paused tweens keep their clock and resume where they stopped, delay included.
            if (!c->Active() || c->nested || c->paused) continue;
            if (!c->LinksAlive()) {
                c->killed = true;
                continue;
            }
            c->clock += c->unscaled ? unscaledDt : dt;
            Goto(*c, c->clock);
        }
        Compact(active_);
    }

    // Every top-level tween; a copy, so callbacks run while walking it may add tweens.
    std::vector<std::shared_ptr<TweenCore>> Snapshot() const {
        std::vector<std::shared_ptr<TweenCore>> all;
        all.reserve(active_.size() + pending_.size());
        for (auto& c : active_)
            if (!c->nested && c->Active()) all.push_back(c);
        for (auto& c : pending_)
            if (!c->nested && c->Active()) all.push_back(c);
        return all;
    }
    int CountActive() const {
        int n = 0;
        for (auto& c : active_) n += !c->nested && c->Active();
        for (auto& c : pending_) n += !c->nested && c->Active();
        return n;
    }

private:
    static void Drop(TweenCore& c) {
        if (c.Active()) c.killed = true;
        c.Release();
    }
    // Removes finished and nested tweens once the walk is over. Release happens here and not at
    // the kill, because a tween can be killed from inside one of its own callbacks, and clearing
    // the list then would destroy the function still running.
    static void Compact(std::vector<std::shared_ptr<TweenCore>>& list) {
        auto keep = std::remove_if(list.begin(), list.end(), [](const std::shared_ptr<TweenCore>& c) {
            if (c->nested) return true;  // its sequence owns it now
            if (c->Active()) return false;
            c->Release();
            return true;
        });
        list.erase(keep, list.end());
    }

    std::vector<std::shared_ptr<TweenCore>> active_;
    std::vector<std::shared_ptr<TweenCore>> pending_;
    bool registered_ = false;
};

// Negative, infinite and NaN inputs become 0 with a warning. A finite tween of 0 seconds reaches
// its end value on its first step.
double CleanDuration(float seconds, const char* what) {
    if (std::isfinite(seconds) && seconds >= 0.f) return seconds;
    Log::Warning(std::string("Tween ") + what + " must be a finite value of 0 or more; using 0");
    return 0.0;
}

template <class T>
std::shared_ptr<ValueCore<T>> NewValue(float duration) {
    auto c = std::make_shared<ValueCore<T>>();
    c->duration = CleanDuration(duration, "duration");
    // Queued before the caller fills in target, getter and setter. That works because nothing
    // touches the core until the next update.
    TweenSystem::Get().Add(c);
    return c;
}

template <class T>
void Bind(ValueCore<T>& c, Transform& t) {
    // The identity is the transform's address while the lifetime comes from its game object, so
    // lookups by game object also need the transform's address.
    c.target = &t;
    c.targetLife = t.gameObject()->Life();
}

// Game-object lookups match the object's transform as well.
const void* TransformOf(const Object* o) {
    auto* go = dynamic_cast<const GameObject*>(o);
    return go ? static_cast<const void*>(&go->transform()) : nullptr;
}

// With multiple inheritance the IFadeable part can sit at another address than the Object part.
// Preferring the Object address lets a lookup by either interface find the same tween.
const void* FadeId(const IFadeable& f) {
    if (auto* o = dynamic_cast<const Object*>(&f)) return o;
    return &f;
}

int KillWhere(const void* a, const void* b, bool completeIt) {
    int n = 0;
    // Walks a snapshot because completing runs callbacks, which may create tweens.
    for (auto& c : TweenSystem::Get().Snapshot()) {
        n += c->KillMatching(a, completeIt);
        if (b) n += c->KillMatching(b, completeIt);
    }
    return n;
}

bool AnyMatching(const void* a, const void* b) {
    for (auto& c : TweenSystem::Get().Snapshot())
        if (c->Matches(a) || (b && c->Matches(b))) return true;
    return false;
}

}  // namespace detail

using detail::TweenCore;

// ---- Tween ----

bool Tween::IsActive() const { return core_ && core_->Active(); }
bool Tween::IsPlaying() const { return IsActive() && !core_->paused; }
bool Tween::IsComplete() const { return core_ && core_->complete; }
float Tween::Duration() const { return core_ ? static_cast<float>(core_->duration) : 0.f; }
float Tween::Elapsed() const { return core_ ? static_cast<float>(core_->position) : 0.f; }

// A non-finite overshoot falls back to the default so it cannot spread into the animated value.
Tween& Tween::SetEase(Ease ease, float overshoot) {
    if (!core_) return *this;
    if (core_->IsSequence()) {
        Log::Warning("Tween: a sequence has no easing of its own; ease its children");
        return *this;
    }
    core_->ease = ease;
    core_->overshoot = std::isfinite(overshoot) ? overshoot : kBackOvershoot;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    if (!core_ || !core_->Active()) return *this;
    // A sequence reads the delay once, when the child joins, to work out its own length. Changing
    // it later would leave that length out of date.
    if (core_->started || core_->nested) {
        Log::Warning("Tween: set the delay before the tween starts or joins a sequence");
        return *this;
    }
    core_->delay = detail::CleanDuration(seconds, "delay");
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    if (!core_ || !core_->Active()) return *this;
    if (core_->IsSequence()) {
        Log::Warning("Tween: sequences do not loop");
        return *this;
    }
    if (core_->nested) {
        Log::Warning("Tween: set loops before the tween joins a sequence");
        return *this;
    }
    // 0 becomes 1 and any negative count becomes -1, so the other code can test for endless loops
    // with a plain sign check.
    core_->loops = loops < 0 ? -1 : std::max(loops, 1);
    core_->loopType = type;
    return *this;
}

Tween& Tween::SetUpdate(bool unscaledTime) {
    if (core_) core_->unscaled = unscaledTime;
    return *this;
}

// One link is held at a time, so a second call replaces the first. It works beside the target: the
// tween stops when either object is gone.
Tween& Tween::SetLink(const Object* owner) {
    if (!core_ || !owner) return *this;
    core_->linkOwner = owner;
    core_->linkLife = owner->Life();
    return *this;
}

// Empty functions are dropped. Start callbacks run once, so one added after the start is never
// called.
Tween& Tween::OnStart(std::function<void()> cb) {
    if (core_ && cb) core_->onStart.push_back(std::make_unique<detail::Callback>(std::move(cb)));
    return *this;
}
Tween& Tween::OnUpdate(std::function<void()> cb) {
    if (core_ && cb) core_->onUpdate.push_back(std::make_unique<detail::Callback>(std::move(cb)));
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> cb) {
    if (core_ && cb) core_->onComplete.push_back(std::make_unique<detail::Callback>(std::move(cb)));
    return *this;
}

void Tween::Kill(bool complete) {
    if (!core_) return;
    // A completion callback may reset or destroy this very handle; the local reference keeps the
    // core alive until KillCore returns.
    std::shared_ptr<TweenCore> keep = core_;
    detail::KillCore(*keep, complete);
}

void Tween::Pause() {
    if (core_) core_->paused = true;
}
void Tween::Play() {
    if (core_) core_->paused = false;
}

// ---- Sequence ----

namespace {

// An unchecked cast. It holds because NewSequence, which creates a SequenceCore, is where a
// Sequence gets its core.
detail::SequenceCore* SeqOf(const std::shared_ptr<TweenCore>& c) { return static_cast<detail::SequenceCore*>(c.get()); }

bool CanChange(const std::shared_ptr<TweenCore>& seq) {
    if (!seq) return false;
    if (seq->started || !seq->Active()) {
        Log::Warning("Sequence: cannot change a sequence that has started or ended");
        return false;
    }
    return true;
}

// The clock test also refuses a tween that is still waiting out its delay, since part of that time
// has already passed outside the sequence.
bool CanNest(const std::shared_ptr<TweenCore>& seq, const std::shared_ptr<TweenCore>& child) {
    if (!child) return false;
    if (child == seq || child->nested || child->started || child->clock > 0.0 || !child->Active()) {
        Log::Warning("Sequence: a tween can join one sequence, before it has started");
        return false;
    }
    if (child->loops < 0) {
        Log::Warning("Sequence: a tween looping forever plays once inside a sequence");
        // With an endless count the child would never report itself done, while the timeline
        // reserves one loop for it.
        child->loops = 1;
    }
    return true;
}

float CleanTime(float seconds) { return static_cast<float>(detail::CleanDuration(seconds, "time")); }

}  // namespace

Sequence& Sequence::Append(const Tween& tween) {
    if (core_) InsertAt(core_->duration, tween);
    return *this;
}

Sequence& Sequence::Join(const Tween& tween) {
    if (core_) InsertAt(SeqOf(core_)->lastTweenAt, tween);
    return *this;
}

Sequence& Sequence::Insert(float atSeconds, const Tween& tween) {
    InsertAt(CleanTime(atSeconds), tween);
    return *this;
}

void Sequence::InsertAt(double at, const Tween& tween) {
    if (!CanChange(core_) || !CanNest(core_, tween.core_)) return;
    auto* seq = SeqOf(core_);
    tween.core_->nested = true;
    seq->lastTweenAt = at;
    seq->Add({at, tween.core_, nullptr, false});
}

// Adds no item, just length: later appends start after the gap, and a trailing interval holds back
// the sequence's completion.
Sequence& Sequence::AppendInterval(float seconds) {
    if (CanChange(core_)) core_->duration += CleanTime(seconds);
    return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
    if (!CanChange(core_)) return *this;
    auto* seq = SeqOf(core_);
    double s = CleanTime(seconds);
    // Equal shifts keep the items sorted. Starts of 0 and 0.3 with an interval of 0.5 become 0.5
    // and 0.8, and the Join position moves along with them.
    for (auto& it : seq->items) it.at += s;
    seq->lastTweenAt += s;
    seq->duration += s;
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> callback) {
    if (core_) InsertCallbackAt(core_->duration, std::move(callback));
    return *this;
}

Sequence& Sequence::InsertCallback(float atSeconds, std::function<void()> callback) {
    InsertCallbackAt(CleanTime(atSeconds), std::move(callback));
    return *this;
}

void Sequence::InsertCallbackAt(double at, std::function<void()> callback) {
    if (CanChange(core_)) SeqOf(core_)->Add({at, nullptr, std::move(callback), false});
}

// ---- Tweens ----

namespace {

// Builds a float tween on one component of a transform. The getter runs when the tween starts, not
// here, so movement in between is taken into account.
template <class Get, class Set>
std::shared_ptr<TweenCore> AxisTween(Transform& t, float to, float duration, Get get, Set set) {
    auto c = detail::NewValue<float>(duration);
    detail::Bind(*c, t);
    Transform* tp = &t;
    c->get = [tp, get] { return get(*tp); };
    c->set = [tp, set](const float& v) { set(*tp, v); };
    c->to = to;
    return c;
}

}  // namespace

Tween Tweens::Move(Transform& t, const Vec3& to, float duration) {
    auto c = detail::NewValue<Vec3>(duration);
    detail::Bind(*c, t);
    Transform* tp = &t;
    c->get = [tp] { return tp->position(); };
    c->set = [tp](const Vec3& v) { tp->SetPosition(v); };
    c->to = to;
    return Tween(c);
}

Tween Tweens::LocalMove(Transform& t, const Vec3& to, float duration) {
    auto c = detail::NewValue<Vec3>(duration);
    detail::Bind(*c, t);
    Transform* tp = &t;
    c->get = [tp] { return tp->localPosition(); };
    c->set = [tp](const Vec3& v) { tp->SetLocalPosition(v); };
    c->to = to;
    return Tween(c);
}

Tween Tweens::Scale(Transform& t, const Vec3& to, float duration) {
    auto c = detail::NewValue<Vec3>(duration);
    detail::Bind(*c, t);
    Transform* tp = &t;
    c->get = [tp] { return tp->localScale(); };
    c->set = [tp](const Vec3& v) { tp->SetLocalScale(v); };
    c->to = to;
    return Tween(c);
}

Tween Tweens::Scale(Transform& t, float to, float duration) { return Scale(t, Vec3(to), duration); }

namespace {
template <int Axis>
std::shared_ptr<TweenCore> WorldAxis(Transform& t, float to, float d) {
    return AxisTween(
        t, to, d, [](Transform& x) { return x.position()[Axis]; },
        [](Transform& x, float v) {
            // The vector is read afresh on each step and one component is replaced, so tweens on
            // different axes can run at the same time without undoing each other.
            Vec3 p = x.position();
            p[Axis] = v;
            x.SetPosition(p);
        });
}
template <int Axis>
std::shared_ptr<TweenCore> LocalAxis(Transform& t, float to, float d) {
    return AxisTween(
        t, to, d, [](Transform& x) { return x.localPosition()[Axis]; },
        [](Transform& x, float v) {
            Vec3 p = x.localPosition();
            p[Axis] = v;
            x.SetLocalPosition(p);
        });
}
template <int Axis>
std::shared_ptr<TweenCore> ScaleAxis(Transform& t, float to, float d) {
    return AxisTween(
        t, to, d, [](Transform& x) { return x.localScale()[Axis]; },
        [](Transform& x, float v) {
            Vec3 s = x.localScale();
            s[Axis] = v;
            x.SetLocalScale(s);
        });
}
}  // namespace

Tween Tweens::MoveX(Transform& t, float to, float d) { return Tween(WorldAxis<0>(t, to, d)); }
Tween Tweens::MoveY(Transform& t, float to, float d) { return Tween(WorldAxis<1>(t, to, d)); }
Tween Tweens::MoveZ(Transform& t, float to, float d) { return Tween(WorldAxis<2>(t, to, d)); }
Tween Tweens::LocalMoveX(Transform& t, float to, float d) { return Tween(LocalAxis<0>(t, to, d)); }
Tween Tweens::LocalMoveY(Transform& t, float to, float d) { return Tween(LocalAxis<1>(t, to, d)); }
Tween Tweens::LocalMoveZ(Transform& t, float to, float d) { return Tween(LocalAxis<2>(t, to, d)); }
Tween Tweens::ScaleX(Transform& t, float to, float d) { return Tween(ScaleAxis<0>(t, to, d)); }
Tween Tweens::ScaleY(Transform& t, float to, float d) { return Tween(ScaleAxis<1>(t, to, d)); }
Tween Tweens::ScaleZ(Transform& t, float to, float d) { return Tween(ScaleAxis<2>(t, to, d)); }

Tween Tweens::Fade(IFadeable& target, float to, float duration) {
    auto c = detail::NewValue<float>(duration);
    IFadeable* f = &target;
    c->target = detail::FadeId(target);
    // A fadeable that is not an Object has no life record, so it must outlive the tween or have
    // the tween killed first.
    if (auto* o = dynamic_cast<const Object*>(f)) c->targetLife = o->Life();
    c->get = [f] { return f->GetAlpha(); };
    c->set = [f](const float& a) { f->SetAlpha(a); };
    c->to = to;
    return Tween(c);
}

// There is no target here, so lookups by object find this tween only after SetLink.
Tween Tweens::To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration) {
    auto c = detail::NewValue<float>(duration);
    c->get = std::move(getter);
    // The setter is wrapped only when present. A wrapper around an empty function would itself
    // count as set, pass the check in Apply and throw when called.
    if (setter) c->set = [s = std::move(setter)](const float& v) { s(v); };
    c->to = to;
    return Tween(c);
}

Tween Tweens::To(std::function<Vec3()> getter, std::function<void(const Vec3&)> setter, const Vec3& to, float duration) {
    auto c = detail::NewValue<Vec3>(duration);
    c->get = std::move(getter);
    c->set = std::move(setter);
    c->to = to;
    return Tween(c);
}

Tween Tweens::Float(float from, float to, float duration, std::function<void(float)> onUpdate) {
    auto c = detail::NewValue<float>(duration);
    c->from = from;
    // There is no getter, so the flag marks the given start value as final.
    c->hasFrom = true;
    if (onUpdate) c->set = [s = std::move(onUpdate)](const float& v) { s(v); };
    c->to = to;
    return Tween(c);
}

// A new sequence has length 0, so one left empty completes on its first step.
Sequence Tweens::NewSequence() {
    auto c = std::make_shared<detail::SequenceCore>();
    detail::TweenSystem::Get().Add(c);
    return Sequence(c);
}

int Tweens::Kill(const Transform& target, bool complete) { return detail::KillWhere(&target, nullptr, complete); }
int Tweens::Kill(const IFadeable& target, bool complete) { return detail::KillWhere(detail::FadeId(target), nullptr, complete); }
int Tweens::Kill(const Object* target, bool complete) {
    if (!target) return 0;
    return detail::KillWhere(target, detail::TransformOf(target), complete);
}

int Tweens::KillAll(bool complete) {
    int n = 0;
    for (auto& c : detail::TweenSystem::Get().Snapshot()) {
        // Completing an earlier tween may have run a callback that ended this one, which then must
        // not be counted.
        if (!c->Active()) continue;
        detail::KillCore(*c, complete);
        ++n;
    }
    return n;
}

bool Tweens::IsTweening(const Transform& target) { return detail::AnyMatching(&target, nullptr); }
bool Tweens::IsTweening(const Object* target) { return target && detail::AnyMatching(target, detail::TransformOf(target)); }

int Tweens::ActiveCount() { return detail::TweenSystem::Get().CountActive(); }

}  // namespace pileup
