#pragma once
// The game window and its GL context. Without a display (or when asked for headless) the same
// code runs on SDL's offscreen driver, which renders through EGL, so screenshots work anywhere.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Input.h"
#include "platform/core/MathTypes.h"

namespace pileup {

struct WindowOptions {
    std::string title = "Pileup";
    int width = 540;  // window size in screen units (points)
    int height = 960;
    bool resizable = true;
    bool highDpi = true;
    bool headless = false;  // offscreen driver, no visible window
    bool hidden = false;    // a real but hidden window (tests under a display)
    int msaaSamples = 4;    // for the window's own framebuffer; falls back to none
};

enum class PointerAction { Down, Move, Up, Cancel };

struct PointerEvent {
    PointerAction action = PointerAction::Move;
    int finger = 0;        // the mouse is finger 0; touches take the lowest free number
    Vec2 position{0.f};    // drawable pixels, origin top-left, y down
    bool pressed = false;  // the finger is on the screen (false for a hovering mouse)
};

struct KeyEvent {
    Key key = Key::None;
    bool down = false;
    bool repeat = false;
};

// One frame's worth of window events, in the order they happened.
struct InputEvents {
    bool quitRequested = false;
    bool resized = false;  // drawableSize/windowSize hold the new values
    bool focusLost = false;
    bool focusGained = false;
    std::vector<KeyEvent> keys;
    std::vector<PointerEvent> pointers;
};

class Window {
public:
    // Null (and a reason in `error`) when SDL or the GL context cannot be created.
    static std::unique_ptr<Window> Create(const WindowOptions& options, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Drains SDL's queue into plain events.
    InputEvents PollEvents();
    void Swap();
    void MakeCurrent();

    // Drawable size is in real pixels; on a high-DPI screen it is larger than the window size.
    Vec2 drawableSize() const;
    Vec2 windowSize() const;
    float pixelScale() const;  // drawable / window
    bool headless() const;
    bool isGles() const;
    // Samples per pixel of the window's own framebuffer (0: none).
    int msaaSamples() const;
    // True on a renderer that runs on the CPU (llvmpipe and the like): every pixel costs
    // CPU time there, as on a weak phone GPU.
    bool softwareRenderer() const;
    std::string glInfo() const;  // renderer and version strings, for the log

    void SetVSync(bool on);
    void SetTitle(const std::string& title);

private:
    struct Impl;
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The same for the current GL context (false without one).
bool SoftwareRendererInUse();

// Hands the events to the engine's Input (which counts screen y from the bottom).
void ApplyToInput(const InputEvents& events, Vec2 drawableSize);

// Sleeps away what is left of each frame to hold a target rate (windowed play only).
class FramePacer {
public:
    explicit FramePacer(int targetFps = 60) { SetTarget(targetFps); }
    void SetTarget(int fps);  // <= 0: no pacing
    // Call once per frame, after Swap.
    void Wait();
    int target() const { return fps_; }

private:
    using Clock = std::chrono::steady_clock;
    int fps_ = 60;
    Clock::duration period_{};
    Clock::time_point next_{};
    bool started_ = false;
};

}  // namespace pileup
