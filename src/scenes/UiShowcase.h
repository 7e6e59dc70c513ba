#pragma once
// The UI showcase ("ui-test"): the main canvas with an upgrade card in each state (affordable,
// short of coins, at the last level), the earnings panel frozen while its elements pop in, the
// money counter frozen mid-count and the settings panel, all on one screen. It keeps the
// preference store in memory, so looking at it never touches the player's coins or settings.
// The animations settle after about 1.2 s (72 frames); later frames all look the same.
#include <memory>
#include <string>

#include "platform/gfx/Image.h"

namespace pileup {

class Renderer;
class SceneRenderer;

inline constexpr const char* kUiShowcaseSceneName = "ui-test";
inline constexpr int kUiShowcaseSceneIndex = 100;
inline constexpr int kUiShowcaseSettleFrames = 90;

void RegisterUiShowcaseScene();
// The scene builder (call inside a scene load, or it builds into the current scene).
void BuildUiShowcase();

// Renders the engine's frames offscreen (scene and UI), for screenshots and measurements.
class OffscreenUiRenderer {
public:
    OffscreenUiRenderer();
    ~OffscreenUiRenderer();
    OffscreenUiRenderer(const OffscreenUiRenderer&) = delete;
    OffscreenUiRenderer& operator=(const OffscreenUiRenderer&) = delete;

    // Makes a hidden window when no GL context is live. False (and a reason) without graphics.
    // `samples`: antialiasing samples per pixel of the target, or kAutomaticSamples for the
    // game's own choice on this renderer.
    static constexpr int kAutomaticSamples = -1;
    bool Open(int width, int height, std::string* error = nullptr, int samples = 4);
    Renderer* renderer();
    SceneRenderer* scene();
    int samples() const;
    // Runs engine frames; each one renders into the target.
    void Run(int frames);
    // The last frame rendered, top row first.
    Image Read();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct UiShowcaseRender {
    Image image;
    double msPerFrame = 0.0;  // wall time of one engine frame with its render, averaged
};

// Loads the showcase, runs `frames` frames on a simulated clock and renders every frame offscreen
// at width x height; the last one ends up in `out`. Makes a hidden window when no GL context is
// live. False (and a reason) when graphics are not available.
bool RenderUiShowcase(int width, int height, int frames, UiShowcaseRender& out, std::string* error = nullptr);

}  // namespace pileup
