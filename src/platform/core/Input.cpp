/*
 * Keeps one process-wide record of keys, touches and the mouse: the feeding calls change it, the
 * queries read it, and EndFrame clears what lasts a single frame. Feed a frame's events before its
 * queries and call EndFrame after them, or presses and releases are lost. Nothing here takes a
 * lock, so all calls belong on one thread.
 */
#include "platform/core/Input.h"

#include <algorithm>
#include <array>

#include "platform/core/Screen.h"

namespace pileup {

namespace {
constexpr size_t kKeys = static_cast<size_t>(Key::Count);
struct State {
    std::array<bool, kKeys> held{};
    std::array<bool, kKeys> down{};
    std::array<bool, kKeys> up{};
    std::vector<Touch> touches;
    Vec2 mouse{0.f};
    bool mouseHeld = false, mouseDown = false, mouseUp = false;
    Vec2 screen{540.f, 960.f};
};
State& S() {
    static State s;
    return s;
}
// An out-of-range key is clamped to the last slot, so indexing stays inside the arrays.
size_t Idx(Key k) { return std::min(static_cast<size_t>(k), kKeys - 1); }
Touch* FindTouch(int id) {
    for (auto& t : S().touches)
        if (t.fingerId == id) return &t;
    return nullptr;
}
}  // namespace

bool Input::GetKey(Key k) { return S().held[Idx(k)]; }
bool Input::GetKeyDown(Key k) { return S().down[Idx(k)]; }
bool Input::GetKeyUp(Key k) { return S().up[Idx(k)]; }
bool Input::anyKeyDown() {
    for (bool d : S().down)
        if (d) return true;
    return S().mouseDown;
}

int Input::touchCount() { return static_cast<int>(S().touches.size()); }
// A bad index yields a default Touch, which reads as finger 0 in phase Began, so check touchCount
// first.
Touch Input::GetTouch(int i) {
    auto& t = S().touches;
    return (i >= 0 && i < static_cast<int>(t.size())) ? t[static_cast<size_t>(i)] : Touch{};
}
bool Input::GetMouseButton(int b) { return b == 0 && S().mouseHeld; }
bool Input::GetMouseButtonDown(int b) { return b == 0 && S().mouseDown; }
bool Input::GetMouseButtonUp(int b) { return b == 0 && S().mouseUp; }
Vec2 Input::mousePosition() { return S().mouse; }
Vec2 Input::screenSize() { return S().screen; }
void Input::SetScreenSize(Vec2 size) {
    if (S().screen == size) return;
    // Stored before the event is raised, so listeners that ask for screenSize get the new value.
    S().screen = size;
    Screen::OnChanged().Raise();
}

void Input::SetKey(Key k, bool d) {
    size_t i = Idx(k);
    // Only a change of held sets an edge, so repeated down events count once. A press and release
    // within one frame leave both down and up set while held is false.
    if (d && !S().held[i]) S().down[i] = true;
    if (!d && S().held[i]) S().up[i] = true;
    S().held[i] = d;
}

void Input::PointerDown(int id, Vec2 pos) {
    // A known finger restarts its entry instead of getting a second one, so ids stay unique in the
    // list.
    if (Touch* t = FindTouch(id)) {
        t->position = pos;
        t->phase = TouchPhase::Began;
    } else {
        S().touches.push_back(Touch{id, pos, Vec2(0.f), TouchPhase::Began});
    }
    if (id == 0) {
        S().mouse = pos;
        if (!S().mouseHeld) S().mouseDown = true;
        S().mouseHeld = true;
    }
}

void Input::PointerMove(int id, Vec2 pos) {
    if (Touch* t = FindTouch(id)) {
        // Deltas add up over the frame: moves from x 10 to 14 to 20 give 4 + 6 = 10.
        t->deltaPosition += pos - t->position;
        t->position = pos;
        // Began outlasts moves in the same frame, so readers don't miss the start of the touch.
        if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
    }
    if (id == 0) S().mouse = pos;
}

void Input::PointerUp(int id, Vec2 pos) {
    if (Touch* t = FindTouch(id)) {
        t->position = pos;
        t->phase = TouchPhase::Ended;
    }
    if (id == 0) {
        S().mouse = pos;
        if (S().mouseHeld) S().mouseUp = true;
        S().mouseHeld = false;
    }
}

void Input::EndFrame() {
    auto& s = S();
    s.down.fill(false);
    s.up.fill(false);
    s.mouseDown = s.mouseUp = false;
    // Ended touches stay listed until here so the frame can see them; they must go before the loop
    // below marks the rest Stationary.
    s.touches.erase(std::remove_if(s.touches.begin(), s.touches.end(),
                                   [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; }),
                    s.touches.end());
    for (auto& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = Vec2(0.f);
    }
}

void Input::Reset() {
    // The screen size survives the reset, and no change event is raised.
    Vec2 screen = S().screen;
    S() = State{};
    S().screen = screen;
}

}  // namespace pileup
