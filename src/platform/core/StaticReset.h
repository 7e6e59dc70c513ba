#pragma once
// Class-level values live across scene loads, as the game expects; only tests put them back, all
// at once, with Engine::ResetForTests. Each one registers beside its declaration:
//
//     static inline float minSpeed = 2.f;
//     static inline std::vector<TransformRef> civilianList;
//     static inline const StaticReset staticReset{minSpeed, civilianList};
//
// A value goes back to what it held when it was registered (its start-up value, not zero); an
// event channel loses every listener. Declare the registration after the values it names, so they
// are initialised first.
#include <functional>
#include <utility>

#include "platform/core/Event.h"

namespace pileup {

class StaticReset {
public:
    template <class... T>
    explicit StaticReset(T&... values) {
        (Remember(values), ...);
    }
    // A reset of its own (a value whose start-up state is not a copy, a template's instance).
    explicit StaticReset(std::function<void()> reset) { Add(std::move(reset)); }

    StaticReset(const StaticReset&) = delete;
    StaticReset& operator=(const StaticReset&) = delete;

    // Every registered reset, in the order they were registered (Engine::ResetForTests).
    static void RunAll();
    static int Count();

private:
    static void Add(std::function<void()> reset);

    template <class... A>
    static void Remember(Event<A...>& channel) {
        // Clear keeps the channel's token count, so a stale Subscription cannot drop a new listener.
        Add([&channel] { channel.Clear(); });
    }
    template <class T>
    static void Remember(T& value) {
        Add([&value, initial = value] { value = initial; });
    }
};

}  // namespace pileup
