#pragma once
// The browser page around the game. Outside a page (the desktop, node) every call here is the
// plain answer or does nothing, so callers need no platform checks.
#include <functional>
#include <string>

namespace pileup::web {

// True inside a browser page (not on the desktop, not under node).
bool InBrowser();

// Runs step() once per display frame until it returns false, then done(). In a page this returns
// at once and the browser drives the frames (the stack unwinds: keep the loop state on the heap);
// elsewhere it is a plain loop and returns after done().
void RunLoop(std::function<bool()> step, std::function<void()> done);

// Called the moment the page is hidden (true: tab in the background, phone locked, closing) or
// shown again (false); the browser stops drawing frames meanwhile.
void SetVisibilityHandler(std::function<void(bool hidden)> handler);

// A script error or a trap of the game that the page's error handler caught.
void SetErrorHandler(std::function<void(const std::string& message)> handler);

// The screen's safe area (notch, rounded corners, home bar) in CSS pixels, as the page last
// reported it; the handler runs when it changes.
struct SafeAreaInsets {
    float top = 0.f, right = 0.f, bottom = 0.f, left = 0.f;
};
SafeAreaInsets Insets();
void SetInsetsHandler(std::function<void(const SafeAreaInsets&)> handler);

// Copies the data dir to the browser's storage now (the page also does it every few seconds and
// when it is hidden).
void SyncStorage();

// What the page's scripts may read about the game (JSON); a browser test plays by it.
void SetStateProbe(std::function<std::string()> probe);

// A short vibration where the browser has one; false when it has none.
bool Vibrate(int milliseconds);

}  // namespace pileup::web
