#pragma once
// The screen the game draws on: its size in pixels (Input's) and its safe area, the part that no
// notch, camera hole, rounded corner or system bar covers. Buttons and text stay inside the safe
// area (SafeArea in platform/ui); backgrounds still fill the whole screen.
//
// The insets come from the platform through SetSafeAreaInsets: the "safe_area" setting on the
// desktop, the page's env(safe-area-inset-*) on the web (pileup_set_safe_area). SDL 2 reports no
// safe area (SDL 3's SDL_GetWindowSafeArea would feed the same call), so a window alone has none.
#include <string_view>

#include "platform/core/Event.h"
#include "platform/core/MathTypes.h"

namespace pileup {

// Pixels covered at each edge.
struct ScreenInsets {
    float left = 0.f, bottom = 0.f, right = 0.f, top = 0.f;
    bool operator==(const ScreenInsets&) const = default;
};

// A rectangle in screen pixels, origin bottom-left, y up.
struct ScreenArea {
    Vec2 min{0.f};
    Vec2 max{0.f};
    Vec2 size() const { return max - min; }
    bool Contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y; }
};

class Screen {
public:
    // Raised when the size (Input::SetScreenSize) or the insets change, with the new values in
    // place, so layouts that keep pixel values can redo them before the next press lands.
    static Event<>& OnChanged();

    static Vec2 size();
    static void SetSafeAreaInsets(const ScreenInsets& insets);  // negative or non-finite: 0
    static ScreenInsets safeAreaInsets();
    // The safe area of the current screen, and of a screen of any size with the same insets.
    // Insets that would leave less than a quarter of the screen each way are shrunk in
    // proportion, so a bad value never hides the UI.
    static ScreenArea safeArea();
    static ScreenArea SafeAreaFor(Vec2 size);

    // CSS order in pixels: "top right bottom left", "top horizontal bottom", "vertical horizontal"
    // or one value for all four; spaces or commas between. False (and `out` untouched) otherwise.
    static bool ParseInsets(std::string_view text, ScreenInsets& out);
};

}  // namespace pileup

// The web build's hook: the page passes env(safe-area-inset-*) in drawable pixels (CSS pixels
// times devicePixelRatio). Game thread.
extern "C" void pileup_set_safe_area(float top, float right, float bottom, float left);
