#pragma once
// Anti-cheat: tamper-resistant numbers, a speed-hack detector, and one place where detections
// are reported (CheatDetector), so the game can react once per kind.
// Everything here runs on the game thread.
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

namespace pileup {

enum class CheatKind { SpeedHack, ObscuredTamper, PrefsTamper };
const char* CheatKindName(CheatKind kind);

class CheatDetector {
public:
    using Listener = std::function<void(CheatKind)>;
    // Called on every detection. Returns an id for RemoveListener.
    static int AddListener(Listener listener);
    static void RemoveListener(int id);
    static void Report(CheatKind kind);
    // Detections of the kind since the start (or the last Reset).
    static int Count(CheatKind kind);
    static void Reset();  // forgets counts and listeners (tests)
};

namespace anticheat_detail {
std::uint32_t NewKey();
// A keyed check over the value's bits; any changed byte of bits or key changes it.
inline std::uint32_t Check(std::uint32_t bits, std::uint32_t key) {
    std::uint32_t h = bits ^ ((key << 16) | (key >> 16)) ^ 0x9e3779b9u;
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h ^ key;
}
}  // namespace anticheat_detail

// A 4-byte value kept encoded in memory, twice, each copy with its own random key and check.
// Every read verifies both copies. When a copy does not verify, the tamper is reported
// (CheatKind::ObscuredTamper) and the read answers the last good value (the copy that still
// verifies); the value is then sealed again, so one tamper is reported once. If both copies
// are damaged, the read answers the decoded first copy.
template <class T>
class Obscured {
    static_assert(sizeof(T) <= 4 && std::is_trivially_copyable_v<T>, "Obscured holds 4-byte values");

public:
    Obscured() { Seal(T{}); }
    Obscured(T v) { Seal(v); }
    Obscured(const Obscured& o) { Seal(o.Get()); }
    Obscured& operator=(const Obscured& o) {
        if (this != &o) Seal(o.Get());
        return *this;
    }
    Obscured& operator=(T v) {
        Seal(v);
        return *this;
    }
    operator T() const { return Get(); }

    T Get() const {
        using anticheat_detail::Check;
        const std::uint32_t a = enc_[0] ^ key_[0];
        const std::uint32_t b = enc_[1] ^ key_[1];
        const bool okA = Check(a, key_[0]) == chk_[0] && Valid(a);
        const bool okB = Check(b, key_[1]) == chk_[1] && Valid(b);
        if (okA && okB && a == b) return FromBits(a);
        Tampered();
        const std::uint32_t good = okA ? a : (okB ? b : a);
        const T v = FromBits(good);
        Seal(v);
        return v;
    }

private:
    static std::uint32_t ToBits(T v) {
        if constexpr (std::is_same_v<T, bool>) {
            return v ? 0x5a17c3e1u : 0x0u;
        } else {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &v, sizeof(T));
            return bits;
        }
    }
    static bool Valid(std::uint32_t bits) {
        if constexpr (std::is_same_v<T, bool>)
            return bits == 0 || bits == 0x5a17c3e1u;
        else
            return true;
    }
    static T FromBits(std::uint32_t bits) {
        if constexpr (std::is_same_v<T, bool>) {
            return bits != 0;
        } else {
            T v;
            std::memcpy(&v, &bits, sizeof(T));
            return v;
        }
    }
    static void Tampered();
    void Seal(T v) const {
        const std::uint32_t bits = ToBits(v);
        for (int i = 0; i < 2; ++i) {
            key_[i] = anticheat_detail::NewKey();
            enc_[i] = bits ^ key_[i];
            chk_[i] = anticheat_detail::Check(bits, key_[i]);
        }
    }

    // Reads re-seal after a tamper, so the storage changes under const. Zeroed first, so sealing
    // a copy never reads (in the compiler's eyes) storage not yet written.
    mutable std::uint32_t key_[2]{};
    mutable std::uint32_t enc_[2]{};
    mutable std::uint32_t chk_[2]{};
};

template <class T>
void Obscured<T>::Tampered() {
    CheatDetector::Report(CheatKind::ObscuredTamper);
}

using ObscuredFloat = Obscured<float>;
using ObscuredBool = Obscured<bool>;
using ObscuredInt = Obscured<std::int32_t>;

// Compares the game's real-time clock with the monotonic clock. A game clock running faster or
// slower than real time (by more than `tolerance`) over `strikes` checks in a row is a speed
// hack: CheatKind::SpeedHack is reported once.
class SpeedHackDetector {
public:
    using Clock = std::function<double()>;  // seconds
    struct Options {
        double interval = 1.0;   // monotonic seconds between checks
        double tolerance = 0.2;  // allowed |game/real - 1|
        int strikes = 2;         // checks in a row that must exceed it
        double maxGap = 5.0;     // a longer real gap (suspended, debugger) restarts the baseline
    };
    static double MonotonicSeconds();

    SpeedHackDetector(Clock gameRealTime, Clock monotonic = MonotonicSeconds);
    SpeedHackDetector(Clock gameRealTime, Clock monotonic, Options options);

    // Once per frame.
    void Tick();
    bool Detected() const { return detected_; }
    // Last measured game/real ratio (1 when nothing measured yet).
    double LastRatio() const { return lastRatio_; }
    void Reset();

private:
    Clock game_, mono_;
    Options opt_;
    bool started_ = false;
    double lastGame_ = 0, lastMono_ = 0;
    int strikes_ = 0;
    bool detected_ = false;
    double lastRatio_ = 1.0;
};

}  // namespace pileup
