#pragma once
// Draws the loaded scene once a frame (the engine's render step): every active MeshRenderer and
// ParticleSystem through the main camera, lit by the main light and RenderSettings, then the
// 2D overlays (the UI) on top. Renders to the window or to an offscreen target, and can write
// a frame to a PNG.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/MathTypes.h"
#include "platform/gfx/Image.h"

namespace pileup {

class Draw2D;
class MeshRenderer;
class Renderer;
class RenderTarget;

class SceneRenderer : public EngineSystem {
public:
    explicit SceneRenderer(Renderer& renderer);
    ~SceneRenderer() override;
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Joins / leaves the engine loop (OnRender).
    void Attach();
    void Detach();

    // Null: the window's framebuffer, of SetScreenSize's size.
    void SetTarget(RenderTarget* target) { target_ = target; }
    void SetScreenSize(Vec2 drawableSize) { screen_ = drawableSize; }
    Vec2 viewportSize() const;

    // 2D drawing after the scene, lowest order first. Returns an id for RemoveOverlay.
    int AddOverlay(std::function<void(Draw2D&)> draw, int order = 0);
    void RemoveOverlay(int id);

    // Writes the next rendered frame to `path` (logged either way).
    void CaptureNextFrame(const std::string& path);
    bool captureDone() const { return captureDone_; }
    bool captureOk() const { return captureOk_; }
    const std::string& captureError() const { return captureError_; }
    // The last frame drawn, top row first.
    Image ReadFrame();

    void Render();
    void OnRender() override { Render(); }

    // Measuring only (what a piece of the frame costs, found by leaving it out): meshes the
    // filter refuses, particles when `particles` is false and the overlays when `overlays` is
    // false are not drawn. An empty filter draws every mesh.
    struct DrawFilter {
        std::function<bool(MeshRenderer&)> meshes;
        bool particles = true;
        bool overlays = true;
    };
    void SetDrawFilter(DrawFilter filter) { filter_ = std::move(filter); }

    int culledLastFrame() const { return culled_; }
    int drawnLastFrame() const { return drawn_; }
    Renderer& renderer() { return renderer_; }

private:
    struct Overlay {
        int id;
        int order;
        std::function<void(Draw2D&)> draw;
    };
    Renderer& renderer_;
    RenderTarget* target_ = nullptr;
    Vec2 screen_{0.f};
    std::vector<Overlay> overlays_;
    int nextOverlay_ = 1;
    std::string capturePath_;
    bool captureDone_ = false, captureOk_ = false;
    std::string captureError_;
    int culled_ = 0, drawn_ = 0;
    bool attached_ = false;
    DrawFilter filter_;
};

}  // namespace pileup
