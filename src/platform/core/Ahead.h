#pragma once
// How work started ahead of its use runs: on a thread of its own where there are threads; on the
// web, which has none, when its result is first asked for (std::async would never start it).
#include <future>

namespace pileup {
#if defined(__EMSCRIPTEN__)
inline constexpr std::launch kLaunchAhead = std::launch::deferred;
#else
inline constexpr std::launch kLaunchAhead = std::launch::async;
#endif
}  // namespace pileup
