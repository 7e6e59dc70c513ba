#pragma once
// How work started ahead of its use runs: on a thread of its own where there are threads; on the
// web, which has none, when its result is first asked for (std::async would never start it).
#include <future>
#include <type_traits>
#include <utility>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace pileup {
#if defined(__EMSCRIPTEN__)
inline constexpr std::launch kLaunchAhead = std::launch::deferred;
#else
inline constexpr std::launch kLaunchAhead = std::launch::async;
#endif

// Called first on a thread that makes things ahead: it runs below the game thread, so on a phone's
// two cores it takes what the game thread and the renderer leave instead of slowing the start-up
// and the frames it works for. Nothing where threads have no priority of their own.
inline void RunBelowGameThread() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    const id_t self = static_cast<id_t>(syscall(SYS_gettid));
    const int now = getpriority(PRIO_PROCESS, self);  // the starting thread's, inherited
    setpriority(PRIO_PROCESS, self, now + 10 < 19 ? now + 10 : 19);
#endif
}

// std::async(kLaunchAhead, f) on a thread below the game thread (on the web, f runs on the game
// thread when its result is first asked for, as it is).
template <class F>
auto LaunchAhead(F&& f) {
#if defined(__EMSCRIPTEN__)
    return std::async(kLaunchAhead, std::forward<F>(f));
#else
    return std::async(kLaunchAhead, [f = std::forward<F>(f)]() mutable {
        RunBelowGameThread();
        return f();
    });
#endif
}

}  // namespace pileup
