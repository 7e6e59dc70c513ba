#pragma once
// Timed routines as C++20 coroutines, hosted by a component:
//   Routine Blink() { while (true) { ...; co_await WaitForSeconds(0.5f); } }
//   auto h = StartCoroutine(Blink());   // the first step runs inside this call
// Waits: NextFrame, WaitForSeconds (game time), WaitForSecondsRealtime, WaitForEndOfFrame,
// WaitForFixedUpdate (after the next physics step), WaitUntil / WaitWhile, and another Routine.
//
// g++ 12 mishandles temporaries with destructors inside a co_await expression (a lambda that
// captures a shared_ptr or Ref by copy loses a reference). Capture frame locals by reference or
// `this`, or name the awaiter first: `WaitUntil w([sp] {...}); co_await w;`.
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "platform/core/Coroutine.h"

namespace pileup {

class Component;

enum class WaitKind : uint8_t { None, NextFrame, GameSeconds, RealSeconds, EndOfFrame, FixedStep, Until, While, Child };

class Routine {
public:
    struct promise_type;
    using Handle = coro::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
#if PILEUP_SYMMETRIC_TRANSFER
        coro::coroutine_handle<> await_suspend(Handle h) noexcept;
#else
        void await_suspend(Handle h) noexcept;
#endif
        void await_resume() noexcept {}
    };

    struct promise_type {
        WaitKind kind = WaitKind::None;
        double until = 0.0;
        int64_t frame = 0;  // frame (or fixed step) at which the wait began
        std::function<bool()> predicate;
        Handle parent;
        Handle child;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Destroy(); }

    bool valid() const { return static_cast<bool>(h_); }
    Handle release() { return std::exchange(h_, {}); }

    // Awaiting a routine runs it as a nested step (its first step at once) and resumes when it ends.
    struct Awaiter {
        Handle child;
        Handle parent;
        bool await_ready() const noexcept { return !child || child.done(); }
#if PILEUP_SYMMETRIC_TRANSFER
        coro::coroutine_handle<> await_suspend(Handle p) noexcept {
            parent = p;
            child.promise().parent = p;
            p.promise().child = child;
            p.promise().kind = WaitKind::Child;
            return child;
        }
#else
        // The child's first step runs by a call; a child that ends inside it resumes us at once
        // (false), one that waits leaves us waiting on it and resumes us when it ends.
        bool await_suspend(Handle p) noexcept {
            parent = p;
            child.promise().parent = p;
            p.promise().child = child;
            p.promise().kind = WaitKind::None;
            child.resume();
            if (child.done()) return false;
            p.promise().kind = WaitKind::Child;
            return true;
        }
#endif
        void await_resume();
        ~Awaiter() {
            if (child) child.destroy();
        }
    };
    Awaiter operator co_await() && { return Awaiter{release(), {}}; }

private:
    void Destroy() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

// Awaitables.
struct WaitBase {
    bool await_ready() const noexcept { return false; }
    void await_resume() const noexcept {}
};
struct NextFrame : WaitBase {
    void await_suspend(Routine::Handle h) const noexcept;
};
struct WaitForSeconds : WaitBase {
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
    void await_suspend(Routine::Handle h) const noexcept;
};
struct WaitForSecondsRealtime : WaitBase {
    explicit WaitForSecondsRealtime(float s) : seconds(s) {}
    float seconds;
    void await_suspend(Routine::Handle h) const noexcept;
};
struct WaitForEndOfFrame : WaitBase {
    void await_suspend(Routine::Handle h) const noexcept;
};
struct WaitForFixedUpdate : WaitBase {
    void await_suspend(Routine::Handle h) const noexcept;
};
struct WaitUntil : WaitBase {
    explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
    std::function<bool()> pred;
    void await_suspend(Routine::Handle h) noexcept;
};
struct WaitWhile : WaitBase {
    explicit WaitWhile(std::function<bool()> p) : pred(std::move(p)) {}
    std::function<bool()> pred;
    void await_suspend(Routine::Handle h) noexcept;
};

// Identifies one started routine; empty when the start was refused.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(uint64_t id) : id_(id) {}
    uint64_t id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    bool IsRunning() const;
    bool operator==(const RoutineHandle& o) const { return id_ == o.id_; }

private:
    uint64_t id_ = 0;
};

enum class RoutinePhase { Update, EndOfFrame, FixedStep };

// The scheduler (engine internal; components use StartCoroutine / StopCoroutine).
class Routines {
public:
    static RoutineHandle Start(Component* host, Routine routine);
    static void Stop(Component* host, const RoutineHandle& h);
    static void StopAll(Component* host);
    static void Run(RoutinePhase phase);
    static int Count();
    static int CountOn(const Component* host);
    static void Reset();
};

}  // namespace pileup
