#pragma once
// The platform's advertising-identifier client. This platform has no advertising identifier,
// so every request answers the empty text.
#include <functional>
#include <string>

namespace pileup {

class AdvertisingIdClient {
public:
    // Asynchronous; the answer is delivered on the game thread (MainThread).
    static void RequestAdvertisingId(std::function<void(const std::string&)> done);
    // The identifier as known now: always empty here.
    static std::string GetAdvertisingId() { return {}; }
};

}  // namespace pileup
