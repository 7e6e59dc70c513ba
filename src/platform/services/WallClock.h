#pragma once
// Wall-clock seconds since the Unix epoch, injectable so services are testable.
#include <chrono>
#include <functional>

namespace pileup {

using WallClockFn = std::function<double()>;  // not WallClock: core Time.h has that class

inline double SystemWallClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace pileup
