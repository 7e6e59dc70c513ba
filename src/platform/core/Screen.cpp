/*
 * Holds one set of edge insets and derives from it the rectangle left for the UI.
 * SetSafeAreaInsets cleans and stores the values and raises OnChanged; SafeAreaFor fits them to a
 * size on each call, so the stored insets stay unshrunk when the screen is resized. ParseInsets
 * just fills a struct and changes no state.
 */
#include "platform/core/Screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#define PILEUP_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define PILEUP_EXPORT
#endif

#include "platform/core/Input.h"

namespace pileup {

namespace {
ScreenInsets& Insets() {
    static ScreenInsets i;
    return i;
}
float Clean(float v) { return std::isfinite(v) && v > 0.f ? v : 0.f; }

// Two opposite insets that leave less than a quarter of `length` shrink in proportion.
void Fit(float& a, float& b, float length) {
    const float most = length * 0.75f;
    // For length 1000, insets 600 and 400 exceed 750, so k is 0.75 and they become 450 and 300.
    // The second test avoids dividing by zero when length is negative.
    if (a + b > most && a + b > 0.f) {
        const float k = most / (a + b);
        a *= k;
        b *= k;
    }
}
}  // namespace

Event<>& Screen::OnChanged() {
    static Event<> e;
    return e;
}

Vec2 Screen::size() { return Input::screenSize(); }

void Screen::SetSafeAreaInsets(const ScreenInsets& in) {
    const ScreenInsets clean{Clean(in.left), Clean(in.bottom), Clean(in.right), Clean(in.top)};
    // Compared after cleaning, so a repeated bad value that cleans to the stored one raises no
    // event.
    if (clean == Insets()) return;
    Insets() = clean;
    OnChanged().Raise();
}

ScreenInsets Screen::safeAreaInsets() { return Insets(); }

ScreenArea Screen::safeArea() { return SafeAreaFor(size()); }

ScreenArea Screen::SafeAreaFor(Vec2 size) {
    ScreenInsets i = Insets();
    Fit(i.left, i.right, size.x);
    Fit(i.bottom, i.top, size.y);
    return ScreenArea{Vec2(i.left, i.bottom), Vec2(size.x - i.right, size.y - i.top)};
}

bool Screen::ParseInsets(std::string_view text, ScreenInsets& out) {
    std::vector<float> v;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == ',' || text[i] == '\t') {
            ++i;
            continue;
        }
        float x = 0.f;
        auto [p, ec] = std::from_chars(text.data() + i, text.data() + text.size(), x);
        if (ec != std::errc() || !std::isfinite(x) || x < 0.f) return false;
        v.push_back(x);
        i = static_cast<size_t>(p - text.data());
        // A number must end at a separator or the end of the text, so "12px" is refused.
        if (i < text.size() && text[i] != ' ' && text[i] != ',' && text[i] != '\t') return false;
    }
    // ScreenInsets is ordered left, bottom, right, top, hence the reversed indices: "10 20 30 40"
    // gives top 10, right 20, bottom 30, left 40.
    switch (v.size()) {
        case 1: out = ScreenInsets{v[0], v[0], v[0], v[0]}; return true;
        case 2: out = ScreenInsets{v[1], v[0], v[1], v[0]}; return true;
        case 3: out = ScreenInsets{v[1], v[2], v[1], v[0]}; return true;
        case 4: out = ScreenInsets{v[3], v[2], v[1], v[0]}; return true;
        default: return false;
    }
}

}  // namespace pileup

extern "C" PILEUP_EXPORT void pileup_set_safe_area(float top, float right, float bottom, float left) {
    pileup::Screen::SetSafeAreaInsets(pileup::ScreenInsets{left, bottom, right, top});
}
