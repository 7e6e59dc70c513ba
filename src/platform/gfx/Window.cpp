/*
 * Opens an SDL window with a GL context, turns SDL's event queue into plain events, hands those to
 * Input and paces the frames. Create tries several GL setups in turn and moves the first that
 * works, held in an Impl, into the Window. PollEvents keeps the held mouse button, the touches and
 * the foreground state in that Impl between calls, so it can drop stray events and cancel held
 * pointers when the focus goes. ApplyToInput then takes one poll's result and flips y. FramePacer
 * stands apart and shares no state with the window.
 */
#include "platform/gfx/Window.h"

#include <SDL.h>

#include <cstdlib>
#include <map>
#include <thread>

#include "platform/core/Log.h"
#include "platform/gfx/GlInternal.h"

namespace pileup {

namespace {

// Letters and digits are mapped by offset, so Key must list A to Z and Alpha0 to Alpha9 without
// gaps: 'c' is SDLK_a + 2 and becomes Key::A + 2. Anything unlisted gives Key::None, which
// PollEvents drops.
Key MapKey(SDL_Keycode k, SDL_Scancode sc) {
    if (sc == SDL_SCANCODE_AC_BACK || k == SDLK_AC_BACK) return Key::Escape;  // the phone's back button
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Alpha0) + (k - SDLK_0));
    switch (k) {
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_SPACE: return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Return;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_TAB: return Key::Tab;
        case SDLK_LSHIFT: return Key::LeftShift;
        case SDLK_RSHIFT: return Key::RightShift;
        case SDLK_LCTRL: return Key::LeftControl;
        case SDLK_UP: return Key::UpArrow;
        case SDLK_DOWN: return Key::DownArrow;
        case SDLK_LEFT: return Key::LeftArrow;
        case SDLK_RIGHT: return Key::RightArrow;
        case SDLK_F1: return Key::F1;
        case SDLK_F2: return Key::F2;
        case SDLK_F3: return Key::F3;
        case SDLK_F4: return Key::F4;
        default: return Key::None;
    }
}

bool HasDisplay() {
#if defined(__EMSCRIPTEN__)
    return true;  // the page's canvas
#endif
    // A variable that is set but empty counts as no display.
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Ids start at 1 because 0 means that no context is live. They are not reused, so an id kept from
// a deleted context can't match a newer one.
uint64_t NextContextId() {
    static uint64_t next = 1;
    return next++;
}

}  // namespace

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    uint64_t contextId = 0;
    bool headless = false;
    bool gles = false;
    int samples = 0;
    bool mouseDown = false;
    bool focused = true, minimized = false, shown = true;
    // PollEvents compares the new state with this one, so a change is reported once and not every
    // frame.
    bool active = true;                   // in the foreground, as last reported
    std::map<SDL_FingerID, int> fingers;  // SDL finger -> our finger number
    // Entries stay after a finger lifts; the next event with that number overwrites them.
    std::map<int, Vec2> lastPos;          // our finger -> last position, for cancels

    // Takes the lowest number not in use, with 0 taken while the mouse button is held. With the
    // mouse down and one touch on 1, the next touch gets 2.
    int FreeFinger() const {
        for (int id = 0;; ++id) {
            bool used = mouseDown && id == 0;
            for (auto& [sdl, ours] : fingers) used = used || ours == id;
            if (!used) return id;
        }
    }

    // The live id is cleared only if it is still this context's, so closing one window leaves
    // another's record alone. The context goes before its window, and the video subsystem last.
    // The quit balances the init in Create, which is why an Impl is made only after that init has
    // succeeded.
    ~Impl() {
        if (context) {
            if (gl::LiveContext() == contextId) gl::SetLiveContext(0);
            SDL_GL_DeleteContext(context);
        }
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the header, because unique_ptr needs the complete Impl to delete it.
Window::~Window() = default;

std::unique_ptr<Window> Window::Create(const WindowOptions& o, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Window> {
        if (error) *error = why;
        Log::Warning("Window: " + why);
        return nullptr;
    };
    const bool offscreen = o.headless || !HasDisplay();
    // The driver is chosen during SDL_InitSubSystem, so this hint has to come before it. A driver
    // named in the environment is left in charge.
    if (offscreen && !std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches arrive once, as touches
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, o.highDpi ? "0" : "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL video init failed: ") + SDL_GetError());

    auto impl = std::make_unique<Impl>();
    impl->headless = offscreen;

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.hidden || offscreen) flags |= SDL_WINDOW_HIDDEN;

    // Desktop GL 3.3 core first (with and without MSAA), then GLES 3.0.
    struct Attempt {
        bool gles;
        int samples;
    };
    // With the default 4 samples the desktop tries GL with 4, GL with none, then GLES with none. A
    // request of 0 or 1 skips the multisampled attempt.
    std::vector<Attempt> attempts;
#if defined(__EMSCRIPTEN__)
    // WebGL2 only (GLES 3.0), antialiased where the browser can.
    if (o.msaaSamples > 1) attempts.push_back({true, o.msaaSamples});
#else
    if (o.msaaSamples > 1) attempts.push_back({false, o.msaaSamples});
    attempts.push_back({false, 0});
#endif
    attempts.push_back({true, 0});
    std::string lastError;
    for (const Attempt& a : attempts) {
        // SDL keeps attributes from one attempt to the next, so each starts from the defaults.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.gles ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.samples > 1 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.samples > 1 ? a.samples : 0);
        if (a.gles) SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");

        // The attributes above must be set by now, since the window's pixel format depends on
        // them. That is also why each attempt makes a new window instead of reusing the last.
        impl->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
        if (!impl->window) {
            lastError = std::string("cannot create window: ") + SDL_GetError();
            continue;
        }
        impl->context = SDL_GL_CreateContext(impl->window);
        if (impl->context) {
            impl->gles = a.gles;
            // This is the count that was asked for; it is not read back from the driver.
            impl->samples = a.samples > 1 ? a.samples : 0;
            break;
        }
        // Read the error before destroying the window, as later SDL calls may replace it. If every
        // attempt fails, only the last reason is reported.
        lastError = std::string("cannot create GL context: ") + SDL_GetError();
        SDL_DestroyWindow(impl->window);
        impl->window = nullptr;
    }
    if (!impl->context) return fail(lastError);

    SDL_GL_MakeCurrent(impl->window, impl->context);
#if !defined(__EMSCRIPTEN__)    // the page's frames come from the browser's display timing
    SDL_GL_SetSwapInterval(0);  // frames are paced by the game, not by vertical sync
#endif
    impl->contextId = NextContextId();
    gl::SetLiveContext(impl->contextId);
#if !defined(__EMSCRIPTEN__)
    // epoxy gives the version as 10 * major + minor, so 33 is 3.3. It needs the context made
    // current above. Returning here destroys the Impl, which undoes the context, the window and
    // the init.
    if (!impl->gles && epoxy_gl_version() < 33) return fail("GL 3.3 not available");
#endif

    std::unique_ptr<Window> w(new Window(std::move(impl)));
    Log::Info("Window: " + w->glInfo());
    return w;
}

// SDL's current context and the gl layer's own record of it have to change together.
void Window::MakeCurrent() {
    SDL_GL_MakeCurrent(impl_->window, impl_->context);
    gl::SetLiveContext(impl_->contextId);
}

void Window::Swap() { SDL_GL_SwapWindow(impl_->window); }

Vec2 Window::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return Vec2(static_cast<float>(w), static_cast<float>(h));
}

Vec2 Window::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    return Vec2(static_cast<float>(w), static_cast<float>(h));
}

// Taken from the widths alone: 1080 pixels on a 540 point window give 2. A window of zero width
// gives 1 and avoids the division.
float Window::pixelScale() const {
    Vec2 ws = windowSize();
    return ws.x > 0.f ? drawableSize().x / ws.x : 1.f;
}

bool Window::headless() const { return impl_->headless; }
bool Window::isGles() const { return impl_->gles; }

int Window::msaaSamples() const { return impl_->samples; }

bool Window::softwareRenderer() const { return SoftwareRendererInUse(); }

// The live context is checked first because glGetString needs one. Names match anywhere in the
// renderer string, and a null string matches none, giving false.
bool SoftwareRendererInUse() {
    if (!gl::LiveContext()) return false;
    const GLubyte* s = glGetString(GL_RENDERER);
    const std::string r = s ? reinterpret_cast<const char*>(s) : "";
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "SwiftShader", "Software Rasterizer", "Basic Render"})
        if (r.find(name) != std::string::npos) return true;
    return false;
}

std::string Window::glInfo() const {
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return str(GL_RENDERER) + ", " + str(GL_VERSION) + (impl_->headless ? " (offscreen)" : "");
}

// SDL applies the interval to the current context, so make this window's current first.
void Window::SetVSync(bool on) { SDL_GL_SetSwapInterval(on ? 1 : 0); }
void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(impl_->window, title.c_str()); }

// Mouse positions arrive in window units and touches as fractions of the window, so each needs its
// own factor to become drawable pixels.
InputEvents Window::PollEvents() {
    InputEvents out;
    const float scale = pixelScale();
    const Vec2 drawable = drawableSize();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: out.quitRequested = true; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) out.resized = true;
                // The game is in the foreground while the window is shown, not minimised, and
                // (on the desktop) has the focus; the page's visibility is handled by the page.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) impl_->focused = false;
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) impl_->focused = true;
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) impl_->minimized = true;
                if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_MAXIMIZED)
                    impl_->minimized = false;
                if (e.window.event == SDL_WINDOWEVENT_HIDDEN) impl_->shown = false;
                if (e.window.event == SDL_WINDOWEVENT_SHOWN) impl_->shown = true;
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.quitRequested = true;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                Key k = MapKey(e.key.keysym.sym, e.key.keysym.scancode);
                if (k != Key::None) out.keys.push_back({k, e.type == SDL_KEYDOWN, e.key.repeat != 0});
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                bool down = e.type == SDL_MOUSEBUTTONDOWN;
                // Skips a repeated down or up, including the late up of a button already cancelled
                // by a focus loss.
                if (down == impl_->mouseDown) break;
                impl_->mouseDown = down;
                // At a scale of 2, a click at 100 lands on pixel 200.
                Vec2 p(static_cast<float>(e.button.x) * scale, static_cast<float>(e.button.y) * scale);
                out.pointers.push_back({down ? PointerAction::Down : PointerAction::Up, 0, p, down});
                break;
            }
            case SDL_MOUSEMOTION: {
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                Vec2 p(static_cast<float>(e.motion.x) * scale, static_cast<float>(e.motion.y) * scale);
                // Sent for a hovering mouse too; ApplyToInput passes on only pressed moves.
                out.pointers.push_back({PointerAction::Move, 0, p, impl_->mouseDown});
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                Vec2 p(e.tfinger.x * drawable.x, e.tfinger.y * drawable.y);
                auto it = impl_->fingers.find(e.tfinger.fingerId);
                if (e.type == SDL_FINGERDOWN) {
                    // A second down for a known finger is ignored, and so is a motion or up for an
                    // unknown one, such as a touch cancelled earlier.
                    if (it != impl_->fingers.end()) break;
                    int id = impl_->FreeFinger();
                    impl_->fingers[e.tfinger.fingerId] = id;
                    out.pointers.push_back({PointerAction::Down, id, p, true});
                } else if (it != impl_->fingers.end()) {
                    bool up = e.type == SDL_FINGERUP;
                    out.pointers.push_back({up ? PointerAction::Up : PointerAction::Move, it->second, p, !up});
                    if (up) impl_->fingers.erase(it);
                }
                break;
            }
            default: break;
        }
    }
#if defined(__EMSCRIPTEN__)
    const bool active = true;
#else
    const bool active = impl_->focused && !impl_->minimized && impl_->shown;
#endif
    // Only the state after the whole queue counts: losing and regaining the focus within one poll
    // sets neither flag.
    if (active != impl_->active) {
        impl_->active = active;
        (active ? out.focusGained : out.focusLost) = true;
    }
    // Has to run before the cancels below, so that they carry the newest positions.
    for (const PointerEvent& p : out.pointers) impl_->lastPos[p.finger] = p.position;
    if (out.focusLost) {
        // Fingers and buttons held while the window loses focus never send their up events.
        for (auto& [sdl, id] : impl_->fingers) out.pointers.push_back({PointerAction::Cancel, id, impl_->lastPos[id], false});
        impl_->fingers.clear();
        if (impl_->mouseDown) out.pointers.push_back({PointerAction::Cancel, 0, impl_->lastPos[0], false});
        impl_->mouseDown = false;
    }
    return out;
}

void ApplyToInput(const InputEvents& events, Vec2 drawableSize) {
    if (events.resized || Input::screenSize() != drawableSize) Input::SetScreenSize(drawableSize);
    for (const KeyEvent& k : events.keys)
        if (!k.repeat) Input::SetKey(k.key, k.down);
    for (const PointerEvent& p : events.pointers) {
        // SDL's y runs down and Input's runs up: at a height of 960, y 100 becomes 860.
        Vec2 pos(p.position.x, drawableSize.y - p.position.y);
        switch (p.action) {
            case PointerAction::Down: Input::PointerDown(p.finger, pos); break;
            case PointerAction::Move:
                if (p.pressed) Input::PointerMove(p.finger, pos);
                break;
            case PointerAction::Up: Input::PointerUp(p.finger, pos); break;
            // Input receives a cancel as an ordinary release at the last known position.
            case PointerAction::Cancel: Input::PointerUp(p.finger, pos); break;
        }
    }
}

// 60 fps gives a period of about 16.7 ms. Clearing started_ makes the next Wait set a fresh
// deadline without sleeping.
void FramePacer::SetTarget(int fps) {
    fps_ = fps;
    period_ =
        fps > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps)) : Clock::duration::zero();
    started_ = false;
}

void FramePacer::Wait() {
    if (fps_ <= 0) return;
    Clock::time_point now = Clock::now();
    if (!started_) {
        started_ = true;
        next_ = now + period_;
        return;
    }
    if (now < next_) {
        std::this_thread::sleep_until(next_);
        // Steps from the deadline and not from the wake-up time, so oversleeping doesn't add up: a
        // deadline of 100 ms met at 100.4 is followed by 116.7, not 117.1.
        next_ += period_;
    } else {
        // Late: start counting again from now rather than rushing to catch up.
        next_ = now + period_;
    }
}

}  // namespace pileup
