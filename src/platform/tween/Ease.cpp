/*
 * Maps a progress value to an eased one with a closed formula per curve, and converts between
 * curves and their names. Both name functions use a curve's enum value as its index in one name
 * table. Nothing is kept between calls.
 */
#include "platform/tween/Ease.h"

#include <cctype>
#include <cmath>
#include <string>

namespace pileup {

namespace {
// Must follow the order of the Ease enum, since indexes are cast to Ease and back. A name out of
// place would select another curve.
constexpr const char* kNames[] = {"Unset",    "Linear",     "InSine",  "OutSine",  "InOutSine",  "InQuad",
                                  "OutQuad",  "InOutQuad",  "InCubic", "OutCubic", "InOutCubic", "InQuart",
                                  "OutQuart", "InOutQuart", "InBack",  "OutBack",  "InOutBack"};
constexpr int kCount = static_cast<int>(sizeof(kNames) / sizeof(kNames[0]));

// Drops separators and case, so "in-out_quad" and "InOutQuad" both become "inoutquad".
std::string Folded(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '-' && c != '_' && c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

// The parameter s matters to the Back curves only. These leave the 0..1 range on the way: with s =
// 2 and t = 0.5, InBack gives 0.375 - 0.5 = -0.125 and OutBack 1.125.
float EaseEvaluate(Ease ease, float t, float s) {
    constexpr float kPi = 3.14159265358979f;
    if (!(t > 0.f)) return 0.f;  // NaN lands here too
    // Returning the ends directly makes them exact for each curve, free of rounding in sin, cos
    // and pow.
    if (t >= 1.f) return 1.f;
    const float s2 = s * 1.525f;  // in-out back uses a larger overshoot for the same visual size
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1.f - std::cos(t * kPi / 2.f);
        case Ease::OutSine: return std::sin(t * kPi / 2.f);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1.f) / 2.f;
        case Ease::InQuad: return t * t;
        case Ease::Unset:
        case Ease::OutQuad: return 1.f - (1.f - t) * (1.f - t);
        // The in-out curves join two halves that meet at 0.5: here t = 0.25 gives 0.125 and t =
        // 0.75 gives 0.875.
        case Ease::InOutQuad: return t < 0.5f ? 2.f * t * t : 1.f - std::pow(-2.f * t + 2.f, 2.f) / 2.f;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1.f - std::pow(1.f - t, 3.f);
        case Ease::InOutCubic: return t < 0.5f ? 4.f * t * t * t : 1.f - std::pow(-2.f * t + 2.f, 3.f) / 2.f;
        case Ease::InQuart: return t * t * t * t;
        case Ease::OutQuart: return 1.f - std::pow(1.f - t, 4.f);
        case Ease::InOutQuart: return t < 0.5f ? 8.f * t * t * t * t : 1.f - std::pow(-2.f * t + 2.f, 4.f) / 2.f;
        case Ease::InBack: return (s + 1.f) * t * t * t - s * t * t;
        case Ease::OutBack: {
            float u = t - 1.f;
            return 1.f + (s + 1.f) * u * u * u + s * u * u;
        }
        case Ease::InOutBack:
            return t < 0.5f ? (std::pow(2.f * t, 2.f) * ((s2 + 1.f) * 2.f * t - s2)) / 2.f
                            : (std::pow(2.f * t - 2.f, 2.f) * ((s2 + 1.f) * (t * 2.f - 2.f) + s2) + 2.f) / 2.f;
    }
    // Reached only by a value that is not a listed curve, which then acts as linear.
    return t;
}

// On failure out keeps its value, so a caller can preset a fallback. "Unset" is itself an accepted
// name.
bool ParseEase(std::string_view name, Ease& out) {
    std::string key = Folded(name);
    if (key.empty()) return false;
    for (int i = 0; i < kCount; ++i) {
        if (Folded(kNames[i]) == key) {
            out = static_cast<Ease>(i);
            return true;
        }
    }
    return false;
}

const char* EaseName(Ease ease) {
    int i = static_cast<int>(ease);
    // The range check keeps a value cast from a stray integer from reading past the table.
    return i >= 0 && i < kCount ? kNames[i] : "Unset";
}

}  // namespace pileup
