#pragma once
// Wall-clock seconds since the Unix epoch, injectable so services are testable.
#include <chrono>
#include <functional>

namespace pileup {

using WallClock = std::function<double()>;

inline double SystemWallClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace pileup
