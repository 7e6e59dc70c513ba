#include "platform/core/WebPage.h"

#include <memory>
#include <utility>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#include <emscripten/html5.h>
#endif

namespace pileup::web {

namespace {

struct Handlers {
    std::function<void(bool)> visibility;
    std::function<void(const std::string&)> error;
    std::function<void(const SafeAreaInsets&)> insets;
    std::function<std::string()> probe;
    // Owns the text whose pointer pileup_web_state returns, so it outlives that call.
    std::string probeText;
    SafeAreaInsets current;
};
Handlers& H() {
    static Handlers h;
    return h;
}

// The browser-driven loop; it lives until the loop ends, since the stack does not.
struct Loop {
    std::function<bool()> step;
    std::function<void()> done;
};

}  // namespace

#if defined(__EMSCRIPTEN__)

// clang-format off
bool InBrowser() {
    // Asked of the script side once and remembered, as the answer cannot change during a run.
    static const bool page = EM_ASM_INT({ return typeof window == 'object' && typeof document == 'object'; }) != 0;
    return page;
}
// clang-format on

namespace {
void LoopStep(void* arg) {
    auto* loop = static_cast<Loop*>(arg);
    if (loop->step()) return;
    // The browser's loop is cancelled before done() runs, so done() is free to start another. The
    // unique_ptr then frees the state even if done() throws.
    emscripten_cancel_main_loop();
    std::unique_ptr<Loop> owned(loop);
    if (owned->done) owned->done();
}
}  // namespace

void RunLoop(std::function<bool()> step, std::function<void()> done) {
    if (!InBrowser()) {
        while (step()) {}
        if (done) done();
        return;
    }
    // Freed by LoopStep when step() returns false.
    auto* loop = new Loop{std::move(step), std::move(done)};
    // 0 fps: on the display's own frames (requestAnimationFrame). Unwinds the stack now.
    emscripten_set_main_loop_arg(LoopStep, loop, 0, 1);
}

void SyncStorage() {
    if (InBrowser())
        EM_ASM({
            if (Module.pileupSync) Module.pileupSync();
        });
}

bool Vibrate(int milliseconds) { return InBrowser() && emscripten_vibrate(milliseconds) == EMSCRIPTEN_RESULT_SUCCESS; }

#else

bool InBrowser() { return false; }

void RunLoop(std::function<bool()> step, std::function<void()> done) {
    while (step()) {}
    if (done) done();
}

void SyncStorage() {}

bool Vibrate(int) { return false; }

#endif

void SetVisibilityHandler(std::function<void(bool)> handler) { H().visibility = std::move(handler); }
void SetErrorHandler(std::function<void(const std::string&)> handler) { H().error = std::move(handler); }
void SetInsetsHandler(std::function<void(const SafeAreaInsets&)> handler) { H().insets = std::move(handler); }
SafeAreaInsets Insets() { return H().current; }
void SetStateProbe(std::function<std::string()> probe) { H().probe = std::move(probe); }

}  // namespace pileup::web

#if defined(__EMSCRIPTEN__)
// Called by the page's script (app/web/pre.js).
extern "C" {
EMSCRIPTEN_KEEPALIVE void pileup_web_page_hidden(int hidden) {
    if (auto& f = pileup::web::H().visibility) f(hidden != 0);
}
EMSCRIPTEN_KEEPALIVE void pileup_web_report_error(const char* message) {
    if (auto& f = pileup::web::H().error) f(message ? message : "");
}
EMSCRIPTEN_KEEPALIVE const char* pileup_web_state() {
    auto& h = pileup::web::H();
    // The returned pointer holds until the next call, which replaces the text.
    h.probeText = h.probe ? h.probe() : std::string("{}");
    return h.probeText.c_str();
}
EMSCRIPTEN_KEEPALIVE void pileup_web_set_insets(float top, float right, float bottom, float left) {
    auto& h = pileup::web::H();
    // Stored before the handler runs, so Insets() called from inside it gives the new values.
    // Insets reported before a handler is set are kept as well.
    h.current = {top, right, bottom, left};
    if (h.insets) h.insets(h.current);
}
}
#endif
