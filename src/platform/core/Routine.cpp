/*
 * Keeps started routines in one list and resumes those whose wait is over when Run is called for a
 * phase. Each awaitable's await_suspend writes what it waits for into the promise; Run follows the
 * child links to the innermost coroutine, tests it with Due and resumes it there. Stopping or
 * failing just sets a flag, and Compact destroys the flagged frames once gRunDepth is back to 0,
 * so a step may stop its own routine or start others.
 */
#include "platform/core/Routine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace pileup {

namespace {

struct RoutineState {
    uint64_t id;
    // Compared for identity when stopping and counting; hostRef is what tells Run that the
    // component is gone.
    Component* host;
    Ref<Component> hostRef;
    Routine::Handle root;
    bool running = false;
    bool stopped = false;
};

std::vector<RoutineState>& All() {
    static std::vector<RoutineState> v;
    return v;
}
uint64_t gNextId = 1;
bool gInEndOfFrame = false;
// Counts nested Start and Run calls. Above 0, list entries must not be erased, because a caller
// further up still depends on them.
int gRunDepth = 0;

void Begin(Routine::Handle h, WaitKind k) {
    auto& p = h.promise();
    p.kind = k;
    p.frame = Time::frameCount();
    p.predicate = nullptr;
}

// Only the innermost coroutine holds a real wait: if the root awaits A and A awaits B, this
// returns B. The outer ones are marked Child, which Due never reports as ready.
Routine::Handle Leaf(Routine::Handle h) {
    while (h.promise().child) h = h.promise().child;
    return h;
}

bool Due(const Routine::promise_type& p, RoutinePhase phase) {
    const int64_t frame = Time::frameCount();
    switch (p.kind) {
        case WaitKind::None: return phase == RoutinePhase::Update;
        case WaitKind::NextFrame: return phase == RoutinePhase::Update && frame > p.frame;
        // The frame test makes even a zero wait last until a later frame. A 0.5 s wait begun in
        // frame 10 at time 2.0 ends at the first Update from frame 11 on with time at least 2.5.
        case WaitKind::GameSeconds: return phase == RoutinePhase::Update && frame > p.frame && Time::timeAsDouble() >= p.until;
        case WaitKind::RealSeconds:
            return phase == RoutinePhase::Update && frame > p.frame && Time::unscaledTimeAsDouble() >= p.until;
        case WaitKind::EndOfFrame: return phase == RoutinePhase::EndOfFrame && frame >= p.frame;
        // Here p.frame holds a fixed step count, not a frame number.
        case WaitKind::FixedStep: return phase == RoutinePhase::FixedStep && Time::fixedStepCount() > p.frame;
        // An empty predicate ends the wait at the next frame instead of being called, which would
        // throw.
        case WaitKind::Until: return phase == RoutinePhase::Update && frame > p.frame && (!p.predicate || p.predicate());
        case WaitKind::While: return phase == RoutinePhase::Update && frame > p.frame && (!p.predicate || !p.predicate());
        case WaitKind::Child: return false;
    }
    return false;
}

// Logs a failure anywhere in the chain; true when the routine failed.
bool ReportError(Routine::Handle root) {
    for (Routine::Handle h = root; h; h = h.promise().child) {
        if (h.promise().error) {
            try {
                std::rethrow_exception(h.promise().error);
            } catch (const std::exception& e) {
                Log::Error(std::string("Routine failed: ") + e.what());
            } catch (...) {
                Log::Error("Routine failed");
            }
            return true;
        }
        if (h.done()) break;
    }
    return false;
}

void Compact() {
    auto& v = All();
    v.erase(std::remove_if(v.begin(), v.end(),
                           [](RoutineState& s) {
                               // A running coroutine is not suspended, and destroying it then
                               // would be undefined behaviour, so its entry waits for a later
                               // pass.
                               if (!s.stopped || s.running) return false;
                               // Destroying the root is enough: a nested child belongs to the
                               // Awaiter inside its parent's frame, whose destructor destroys it.
                               if (s.root) s.root.destroy();
                               return true;
                           }),
            v.end());
}

}  // namespace

#if PILEUP_SYMMETRIC_TRANSFER
coro::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    // Returning the parent resumes it without growing the stack. A root has no parent, so control
    // goes back to the resume call in Start or Run.
    if (h.promise().parent) return h.promise().parent;
    return coro::noop_coroutine();
}
#else
// A parent still inside its Awaiter's first step of this child resumes when that returns; one
// that waits on the child resumes here. Nothing touches this frame after the call.
void Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    Handle parent = h.promise().parent;
    if (parent && parent.promise().kind == WaitKind::Child) parent.resume();
}
#endif

void Routine::Awaiter::await_resume() {
    // No parent is set when await_ready let the await skip suspension. Otherwise the link is
    // cleared before the rethrow, since the Awaiter is about to destroy the child and Leaf would
    // follow a dangling handle. Rethrowing here lets the parent catch its child's failure.
    if (parent) {
        parent.promise().child = {};
        parent.promise().kind = WaitKind::None;
        if (child && child.promise().error) std::rethrow_exception(child.promise().error);
    }
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept { Begin(h, WaitKind::NextFrame); }
void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
    Begin(h, WaitKind::GameSeconds);
    h.promise().until = Time::timeAsDouble() + seconds;
}
void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const noexcept {
    Begin(h, WaitKind::RealSeconds);
    h.promise().until = Time::unscaledTimeAsDouble() + seconds;
}
void WaitForEndOfFrame::await_suspend(Routine::Handle h) const noexcept {
    Begin(h, WaitKind::EndOfFrame);
    // A wait begun in frame 7's end-of-frame pass is stored as 8. Otherwise a routine started
    // during that pass would be appended to the list and resumed again by the same loop.
    if (gInEndOfFrame) h.promise().frame = Time::frameCount() + 1;
}
void WaitForFixedUpdate::await_suspend(Routine::Handle h) const noexcept {
    Begin(h, WaitKind::FixedStep);
    h.promise().frame = Time::fixedStepCount();
}
void WaitUntil::await_suspend(Routine::Handle h) noexcept {
    Begin(h, WaitKind::Until);
    h.promise().predicate = std::move(pred);
}
void WaitWhile::await_suspend(Routine::Handle h) noexcept {
    Begin(h, WaitKind::While);
    h.promise().predicate = std::move(pred);
}

bool RoutineHandle::IsRunning() const {
    if (!id_) return false;
    for (auto& s : All())
        if (s.id == id_) return !s.stopped;
    return false;
}

RoutineHandle Routines::Start(Component* host, Routine routine) {
    if (!routine.valid()) return {};
    // A refused routine is still owned by the parameter, so its frame is destroyed on return
    // without having run a step.
    if (!host || !host->gameObject() || !host->gameObject()->activeInHierarchy()) {
        Log::Error("Coroutine couldn't be started because the the game object '" +
                   (host && host->gameObject() ? host->gameObject()->name : std::string("?")) + "' is inactive!");
        return {};
    }
    Routine::Handle h = routine.release();
    uint64_t id = gNextId++;
    All().push_back(RoutineState{id, host, Ref<Component>(host), h});
    All().back().running = true;
    ++gRunDepth;
    h.resume();
    --gRunDepth;
    // The list may have grown while the first step ran: find the entry again by id.
    for (auto& s : All()) {
        if (s.id != id) continue;
        s.running = false;
        // ReportError must come first: a routine that threw is also done, and testing done() first
        // would skip the log.
        if (ReportError(h) || h.done()) s.stopped = true;
        break;
    }
    if (gRunDepth == 0) Compact();
    return RoutineHandle(id);
}

// Both id and host must match, so a component cannot stop another's routine. An empty handle
// matches nothing, because ids start at 1.
void Routines::Stop(Component* host, const RoutineHandle& handle) {
    for (auto& s : All())
        if (s.id == handle.id() && s.host == host) s.stopped = true;
    if (gRunDepth == 0) Compact();
}

void Routines::StopAll(Component* host) {
    bool any = false;
    for (auto& s : All())
        if (s.host == host && !s.stopped) {
            s.stopped = true;
            any = true;
        }
    if (any && gRunDepth == 0) Compact();
}

void Routines::Run(RoutinePhase phase) {
    ++gRunDepth;
    if (phase == RoutinePhase::EndOfFrame) gInEndOfFrame = true;
    // Index loop: steps may start new routines (which never become due in the same pass).
    for (size_t i = 0; i < All().size(); ++i) {
        RoutineState* s = &All()[i];
        if (s->stopped || !s->hostRef) {
            s->stopped = true;
            continue;
        }
        Routine::Handle leaf = Leaf(s->root);
        if (!Due(leaf.promise(), phase)) continue;
        // Copied because s may dangle once the step grows the list. Index i still names this entry
        // afterwards, since Compact does not run while gRunDepth is above 0.
        Routine::Handle root = s->root;
        s->running = true;
        leaf.resume();
        s = &All()[i];  // the list may have grown
        s->running = false;
        if (ReportError(root) || root.done()) s->stopped = true;
    }
    if (phase == RoutinePhase::EndOfFrame) gInEndOfFrame = false;
    --gRunDepth;
    if (gRunDepth == 0) Compact();
}

int Routines::Count() {
    int n = 0;
    for (auto& s : All())
        if (!s.stopped) ++n;
    return n;
}

int Routines::CountOn(const Component* host) {
    int n = 0;
    for (auto& s : All())
        if (!s.stopped && s.host == host) ++n;
    return n;
}

void Routines::Reset() {
    for (auto& s : All())
        if (s.root && !s.running) s.root.destroy();
    // gNextId keeps counting, so a handle from before the reset cannot match a routine started
    // later.
    All().clear();
    gInEndOfFrame = false;
    gRunDepth = 0;
}

RoutineHandle Component::StartCoroutine(Routine routine) { return Routines::Start(this, std::move(routine)); }
void Component::StopCoroutine(const RoutineHandle& h) { Routines::Stop(this, h); }
void Component::StopAllCoroutines() { Routines::StopAll(this); }

}  // namespace pileup
