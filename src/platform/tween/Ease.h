#pragma once
// Easing curves by name. Unset means "the library default", which is OutQuad.
#include <string_view>

namespace pileup {

enum class Ease {
    Unset,
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InBack,
    OutBack,
    InOutBack
};

// The curve that Unset stands for.
constexpr Ease kDefaultEase = Ease::OutQuad;
// Overshoot of the back curves (about 10% past the end).
constexpr float kBackOvershoot = 1.70158f;

// Maps t in [0, 1] through the curve. Exactly 0 at t <= 0 and 1 at t >= 1; back curves overshoot
// in between. `overshoot` only matters for the back curves.
float EaseEvaluate(Ease ease, float t, float overshoot = kBackOvershoot);

// Designer data names: "OutBack", "outBack", "out-back", "out_back" are the same curve.
// Returns false (and leaves `out` alone) for an unknown name.
bool ParseEase(std::string_view name, Ease& out);
const char* EaseName(Ease ease);

}  // namespace pileup
