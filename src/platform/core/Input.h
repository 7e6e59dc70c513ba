#pragma once
// Keys and fingers as the game reads them. The window (or a test, or the autoplay player) feeds
// events; "went down / went up this frame" is cleared at the end of each frame.
#include <vector>

#include "platform/core/MathTypes.h"

namespace pileup {

enum class Key {
    None = 0,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    Escape,
    Space,
    Return,
    Backspace,
    Tab,
    LeftShift,
    RightShift,
    LeftControl,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    F1,
    F2,
    F3,
    F4,
    Count
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{0.f};  // screen pixels, origin bottom-left
    Vec2 deltaPosition{0.f};
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    static bool GetKey(Key k);
    static bool GetKeyDown(Key k);
    static bool GetKeyUp(Key k);
    static bool anyKeyDown();

    static int touchCount();
    static Touch GetTouch(int index);
    // The mouse acts as finger 0.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vec2 mousePosition();

    // Screen size in pixels (set by the window; the headless default is portrait 540x960).
    static Vec2 screenSize();
    static void SetScreenSize(Vec2 size);

    // Feeding.
    static void SetKey(Key k, bool down);
    static void PointerDown(int fingerId, Vec2 pos);
    static void PointerMove(int fingerId, Vec2 pos);
    static void PointerUp(int fingerId, Vec2 pos);

    // Engine loop.
    static void EndFrame();
    static void Reset();
};

}  // namespace pileup
