// Window events become our plain events, and reach the engine's Input.
#include <SDL.h>

#include <vector>

#include "GfxTest.h"
#include "platform/core/Input.h"

namespace pileup::test {

using WindowTest = GfxTest;

namespace {
// The event only joins SDL's queue, which keeps its own copy; nothing is translated until
// PollEvents(). Any type other than SDL_KEYDOWN is marked as released.
void PushKey(Uint32 type, SDL_Keycode key, SDL_Scancode sc = SDL_SCANCODE_UNKNOWN, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}
void PushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    // SDL_Event is a union, so the position has to be written to the member that matches the type.
    // Any type but motion is filled in as a left button event.
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}
// SDL gives touch positions as fractions of the window from 0 to 1, not as pixels, so 0.5 is the
// middle at any size.
void PushFinger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
}
}  // namespace

TEST_F(WindowTest, OpensPortraitByDefaultAndReportsItsSizes) {
    PILEUP_SKIP_ON_WEB(web_skip::kNoGl);
    std::string err;
    // The test opens a window of its own with only headless set, so the size it reports is the
    // default one and not the fixture's.
    auto w = Window::Create(WindowOptions{.headless = true}, &err);
    if (!w) GTEST_SKIP() << err;
    EXPECT_EQ(w->windowSize(), Vec2(540, 960));
    // Window size is in window units and drawable size in pixels: at a pixel scale of 2 this would
    // be 1080 by 1920.
    EXPECT_EQ(w->drawableSize(), Vec2(540, 960) * w->pixelScale());
    EXPECT_TRUE(w->headless());
    EXPECT_FALSE(w->glInfo().empty());
}

TEST_F(WindowTest, KeysMapToOurKeysAndBackIsEscape) {
    // Polling once first empties the queue of anything pushed before the test, so the exact counts
    // below hold.
    window->PollEvents();
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode sc;
        Key key;
    } cases[] = {
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, Key::Escape},
        {SDLK_AC_BACK, SDL_SCANCODE_AC_BACK, Key::Escape},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, Key::LeftArrow},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, Key::RightArrow},
        {SDLK_UP, SDL_SCANCODE_UP, Key::UpArrow},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, Key::DownArrow},
        {SDLK_p, SDL_SCANCODE_P, Key::P},
        {SDLK_s, SDL_SCANCODE_S, Key::S},
        {SDLK_d, SDL_SCANCODE_D, Key::D},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, Key::Space},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, Key::Return},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, Key::Return},
    };
    // Each key is pushed and polled on its own, so the two entries can only be its press and its
    // release, in that order.
    for (const Case& c : cases) {
        PushKey(SDL_KEYDOWN, c.sym, c.sc);
        PushKey(SDL_KEYUP, c.sym, c.sc);
        InputEvents ev = window->PollEvents();
        ASSERT_EQ(ev.keys.size(), 2u) << c.sym;
        EXPECT_EQ(ev.keys[0].key, c.key);
        EXPECT_TRUE(ev.keys[0].down);
        EXPECT_FALSE(ev.keys[1].down);
    }
    PushKey(SDL_KEYDOWN, SDLK_F12, SDL_SCANCODE_F12);  // not one of ours
    // A key without a mapping is dropped altogether and leaves no entry behind.
    EXPECT_TRUE(window->PollEvents().keys.empty());
}

TEST_F(WindowTest, MouseIsFingerZeroAndTouchesTakeFreeNumbers) {
    window->PollEvents();
    const float s = window->pixelScale();
    PushMouse(SDL_MOUSEMOTION, 10, 20);  // hover
    PushMouse(SDL_MOUSEBUTTONDOWN, 10, 20);
    PushMouse(SDL_MOUSEMOTION, 30, 40);
    PushFinger(SDL_FINGERDOWN, 1234, 0.5f, 0.25f);  // the mouse holds 0, so this is 1
    PushFinger(SDL_FINGERUP, 1234, 0.5f, 0.25f);
    PushMouse(SDL_MOUSEBUTTONUP, 30, 40);
    InputEvents ev = window->PollEvents();
    // Six events give six entries in the order they were pushed: the two mouse moves are not
    // merged, and a hover is reported too, with pressed false.
    ASSERT_EQ(ev.pointers.size(), 6u);
    EXPECT_EQ(ev.pointers[0].action, PointerAction::Move);
    EXPECT_FALSE(ev.pointers[0].pressed);
    EXPECT_EQ(ev.pointers[1].action, PointerAction::Down);
    EXPECT_EQ(ev.pointers[1].finger, 0);
    // Mouse positions come in window units and are scaled to pixels.
    EXPECT_EQ(ev.pointers[1].position, Vec2(10, 20) * s);
    EXPECT_TRUE(ev.pointers[2].pressed);
    EXPECT_EQ(ev.pointers[3].finger, 1);
    const Vec2 d = window->drawableSize();
    // Touch fractions are multiplied by the drawable size: on one of 540 by 960 this point would
    // be (270, 240).
    EXPECT_EQ(ev.pointers[3].position, Vec2(0.5f * d.x, 0.25f * d.y));
    EXPECT_EQ(ev.pointers[4].action, PointerAction::Up);
    EXPECT_EQ(ev.pointers[5].action, PointerAction::Up);
    EXPECT_EQ(ev.pointers[5].finger, 0);

    // With the mouse up, the next touch is finger 0.
    PushFinger(SDL_FINGERDOWN, 99, 0.1f, 0.1f);
    ev = window->PollEvents();
    ASSERT_EQ(ev.pointers.size(), 1u);
    // SDL's own id, 99 here, does not matter; the touch takes the lowest number that is free.
    EXPECT_EQ(ev.pointers[0].finger, 0);
}

TEST_F(WindowTest, EventsReachInputWithYFromTheBottom) {
    // Input is static, so it is reset before and after to keep held keys and touches from crossing
    // between tests.
    Input::Reset();
    InputEvents ev;
    ev.keys.push_back({Key::Escape, true, false});
    ev.keys.push_back({Key::Space, true, true});  // a repeat is not a new press
    ev.pointers.push_back({PointerAction::Down, 0, Vec2(100, 10), true});
    ApplyToInput(ev, Vec2(540, 960));
    EXPECT_TRUE(Input::GetKeyDown(Key::Escape));
    // A repeat with no press before it does not even count as held.
    EXPECT_FALSE(Input::GetKey(Key::Space));
    ASSERT_EQ(Input::touchCount(), 1);
    // Window events measure y from the top and Input from the bottom, so 10 becomes 960 - 10 = 950
    // while x stays 100.
    EXPECT_EQ(Input::GetTouch(0).position, Vec2(100, 950));
    EXPECT_EQ(Input::screenSize(), Vec2(540, 960));
    Input::Reset();
}

TEST_F(WindowTest, QuitAndFocusLossCancelHeldFingers) {
    window->PollEvents();
    PushFinger(SDL_FINGERDOWN, 5, 0.5f, 0.5f);
    // The touch is polled separately so that it is already held when focus goes, and so that the
    // next poll has only the cancel to report.
    window->PollEvents();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    InputEvents ev = window->PollEvents();
    EXPECT_TRUE(ev.quitRequested);
    EXPECT_TRUE(ev.focusLost);
    // Losing focus and quitting in the same poll still give one cancel for the finger, not two.
    ASSERT_EQ(ev.pointers.size(), 1u);
    EXPECT_EQ(ev.pointers[0].action, PointerAction::Cancel);
    const Vec2 d = window->drawableSize();
    // Neither event carries a position, so the cancel has to repeat the last one known for that
    // finger.
    EXPECT_EQ(ev.pointers[0].position, Vec2(0.5f * d.x, 0.5f * d.y));
}

// The game is in the foreground only while its window is shown, not minimised and focused; the
// events say when that changes, not every window event on the way.
TEST_F(WindowTest, ForegroundChangesOnlyWhenShownRestoredAndFocusedChange) {
    window->PollEvents();
    struct Step {
        const char* what;
        std::vector<Uint8> events;
        bool lost, gained;
    };
    // The steps are one sequence and each starts from the state the last one left, so their order
    // matters. After the first two the window is both unfocused and minimised; regaining focus
    // changes nothing until it is also restored.
    const Step steps[] = {
        {"focus lost", {SDL_WINDOWEVENT_FOCUS_LOST}, true, false},
        {"minimised as well", {SDL_WINDOWEVENT_MINIMIZED}, false, false},
        {"focus back, still minimised", {SDL_WINDOWEVENT_FOCUS_GAINED}, false, false},
        {"restored", {SDL_WINDOWEVENT_RESTORED}, false, true},
        {"hidden", {SDL_WINDOWEVENT_HIDDEN}, true, false},
        {"shown", {SDL_WINDOWEVENT_SHOWN}, false, true},
        {"minimised and restored in one frame", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}, false, false},
        {"minimised", {SDL_WINDOWEVENT_MINIMIZED}, true, false},
        {"maximised from the task bar", {SDL_WINDOWEVENT_MAXIMIZED}, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // All of a step's events are queued before one poll. Minimising and restoring together
        // therefore end where they began and report no change.
        for (Uint8 type : s.events) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = type;
            SDL_PushEvent(&e);
        }
        InputEvents ev = window->PollEvents();
        // Both flags are checked at every step, so a change reported again in a later poll fails
        // as well as one that is missed.
        EXPECT_EQ(ev.focusLost, s.lost);
        EXPECT_EQ(ev.focusGained, s.gained);
    }
}

}  // namespace pileup::test
