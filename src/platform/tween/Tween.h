#pragma once
// Tweens move a value from where it is (when the tween starts) to an end value over a duration,
// along an easing curve. The engine advances them once per frame, after LateUpdate, on game time
// (scaled; frozen at time scale 0) or, with SetUpdate(true), on real time.
//
//   Tweens::Scale(panel, 1.f, 0.3f).SetEase(Ease::OutBack).OnComplete([] { ... });
//   Sequence s = Tweens::NewSequence();
//   s.Append(Tweens::Fade(image, 1.f, 0.2f)).Join(Tweens::Scale(panel, 1.f, 0.3f)).AppendCallback(...);
//
// Handles are cheap shared references; an empty or finished handle ignores every call. A tween
// created during a frame gets that frame's time step in the tween phase; one created inside a tween
// callback starts with the next frame. Options (ease, delay, loops, clock) belong to the frame the
// tween is created in. A tween on a transform or a fadeable component stops quietly, without
// callbacks, once that object is destroyed; SetLink does the same for any other owner (use it when
// callbacks capture an object).
#include <functional>
#include <memory>

#include "platform/core/MathTypes.h"
#include "platform/tween/Ease.h"

namespace pileup {

class Object;
class Transform;

namespace detail {
struct TweenCore;
}

// Anything with an opacity (images, canvas groups). A component implementing it is also the
// tween's lifetime link.
class IFadeable {
public:
    virtual ~IFadeable() = default;
    virtual float GetAlpha() const = 0;
    virtual void SetAlpha(float alpha) = 0;
};

enum class LoopType { Restart, Yoyo };

class Tween {
public:
    Tween() = default;
    explicit operator bool() const { return core_ != nullptr; }
    bool operator==(const Tween& o) const { return core_ == o.core_; }

    // Not killed and not complete.
    bool IsActive() const;
    // Active and not paused.
    bool IsPlaying() const;
    bool IsComplete() const;
    // Seconds of one loop, without the delay (a sequence: its whole timeline).
    float Duration() const;
    // Seconds played since the delay ended, over all loops.
    float Elapsed() const;

    // Unset stands for the library default (OutQuad). Ignored by sequences.
    Tween& SetEase(Ease ease, float overshoot = kBackOvershoot);
    Tween& SetDelay(float seconds);
    // loops -1 repeats forever; Yoyo plays every second loop backwards. Plain tweens only.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    // true: real time, unaffected by the time scale. Inside a sequence the sequence's clock rules.
    Tween& SetUpdate(bool unscaledTime);
    // Stops the tween quietly when `owner` is destroyed; Tweens::Kill(owner) finds it.
    Tween& SetLink(const Object* owner);
    // Callbacks add up: every one added runs, in the order added.
    Tween& OnStart(std::function<void()> callback);
    Tween& OnUpdate(std::function<void()> callback);
    Tween& OnComplete(std::function<void()> callback);

    // Stops the tween where it is; with complete=true it jumps to the end first and completes.
    void Kill(bool complete = false);
    void Complete() { Kill(true); }
    void Pause();
    void Play();

protected:
    friend class Tweens;
    friend class Sequence;
    explicit Tween(std::shared_ptr<detail::TweenCore> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::TweenCore> core_;
};

// A timeline of tweens and callbacks that runs its children on its own clock. Children start from
// their current values when the timeline reaches them. Build it in the frame it is created; once
// it has started it cannot change.
class Sequence : public Tween {
public:
    Sequence() = default;

    // At the end of the timeline so far.
    Sequence& Append(const Tween& tween);
    // At the start of the tween appended, joined or inserted last.
    Sequence& Join(const Tween& tween);
    Sequence& Insert(float atSeconds, const Tween& tween);
    Sequence& AppendInterval(float seconds);
    // Shifts everything added so far later by `seconds`.
    Sequence& PrependInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> callback);
    Sequence& InsertCallback(float atSeconds, std::function<void()> callback);

    Sequence& SetDelay(float seconds) {
        Tween::SetDelay(seconds);
        return *this;
    }
    Sequence& SetUpdate(bool unscaledTime) {
        Tween::SetUpdate(unscaledTime);
        return *this;
    }
    Sequence& SetLink(const Object* owner) {
        Tween::SetLink(owner);
        return *this;
    }
    Sequence& OnStart(std::function<void()> cb) {
        Tween::OnStart(std::move(cb));
        return *this;
    }
    Sequence& OnUpdate(std::function<void()> cb) {
        Tween::OnUpdate(std::move(cb));
        return *this;
    }
    Sequence& OnComplete(std::function<void()> cb) {
        Tween::OnComplete(std::move(cb));
        return *this;
    }
    Sequence& SetEase(Ease, float = kBackOvershoot) = delete;
    Sequence& SetLoops(int, LoopType = LoopType::Restart) = delete;

private:
    friend class Tweens;
    explicit Sequence(std::shared_ptr<detail::TweenCore> core) : Tween(std::move(core)) {}
    void InsertAt(double at, const Tween& tween);
    void InsertCallbackAt(double at, std::function<void()> callback);
};

class Tweens {
public:
    // World position, and one axis of it.
    static Tween Move(Transform& t, const Vec3& to, float duration);
    static Tween MoveX(Transform& t, float to, float duration);
    static Tween MoveY(Transform& t, float to, float duration);
    static Tween MoveZ(Transform& t, float to, float duration);
    // Local position, and one axis of it.
    static Tween LocalMove(Transform& t, const Vec3& to, float duration);
    static Tween LocalMoveX(Transform& t, float to, float duration);
    static Tween LocalMoveY(Transform& t, float to, float duration);
    static Tween LocalMoveZ(Transform& t, float to, float duration);
    // Local scale: all axes, uniform, or one axis.
    static Tween Scale(Transform& t, const Vec3& to, float duration);
    static Tween Scale(Transform& t, float to, float duration);
    static Tween ScaleX(Transform& t, float to, float duration);
    static Tween ScaleY(Transform& t, float to, float duration);
    static Tween ScaleZ(Transform& t, float to, float duration);
    // Opacity of an image, canvas group or anything fadeable.
    static Tween Fade(IFadeable& target, float to, float duration);
    // Any value through a getter (read once, at the start) and a setter.
    static Tween To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration);
    static Tween To(std::function<Vec3()> getter, std::function<void(const Vec3&)> setter, const Vec3& to, float duration);
    // A plain float from `from` to `to`, handed to onUpdate on every step.
    static Tween Float(float from, float to, float duration, std::function<void(float)> onUpdate);
    static Sequence NewSequence();

    // Kill every tween on that transform, fadeable or linked owner (a game object includes its
    // transform); returns how many. Children inside sequences are stopped too; the sequences run on.
    static int Kill(const Transform& target, bool complete = false);
    static int Kill(const IFadeable& target, bool complete = false);
    static int Kill(const Object* target, bool complete = false);
    static int KillAll(bool complete = false);
    static bool IsTweening(const Transform& target);
    static bool IsTweening(const Object* target);
    // Live top-level tweens and sequences.
    static int ActiveCount();
};

}  // namespace pileup
