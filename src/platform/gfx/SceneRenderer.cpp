/*
 * Renders one frame in a fixed order: begin on the target or window, clear, set camera and
 * lighting, submit the meshes that pass a view test, add particles, draw overlays, end, then write
 * a requested screenshot. The component lists supply what is drawn and the Renderer does the GPU
 * work. Without a camera the overlays are still drawn. The Renderer is held by reference and must
 * outlive this object.
 */
#include "platform/gfx/SceneRenderer.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/Draw2D.h"
#include "platform/gfx/Light.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/ParticleSystem.h"
#include "platform/gfx/Texture.h"

namespace pileup {

SceneRenderer::SceneRenderer(Renderer& renderer) : EngineSystem(SystemSlot::Scene), renderer_(renderer) {}
// Leaves the engine first, so the engine is not left with a pointer to a destroyed system.
SceneRenderer::~SceneRenderer() { Detach(); }

void SceneRenderer::Attach() {
    if (attached_) return;
    Engine::Get().AddSystem(this);
    attached_ = true;
}

void SceneRenderer::Detach() {
    if (!attached_) return;
    Engine::Get().RemoveSystem(this);
    attached_ = false;
}

Vec2 SceneRenderer::viewportSize() const {
    if (target_) return Vec2(static_cast<float>(target_->width()), static_cast<float>(target_->height()));
    // Until both screen dimensions are positive, the size Input already holds is used.
    return screen_.x > 0.f && screen_.y > 0.f ? screen_ : Input::screenSize();
}

int SceneRenderer::AddOverlay(std::function<void(Draw2D&)> draw, int order) {
    int id = nextOverlay_++;
    Overlay o{id, order, std::move(draw)};
    // upper_bound puts a new overlay after those of equal order, so ties draw in the order they
    // were added: with orders 0, 0, 5 a new 0 goes in at index 2.
    auto at = std::upper_bound(overlays_.begin(), overlays_.end(), order, [](int ord, const Overlay& x) { return ord < x.order; });
    overlays_.insert(at, std::move(o));
    return id;
}

void SceneRenderer::RemoveOverlay(int id) {
    overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(), [id](const Overlay& o) { return o.id == id; }),
                    overlays_.end());
}

void SceneRenderer::CaptureNextFrame(const std::string& path) {
    capturePath_ = path;
    // A non-empty path is the pending request and the results are reset with it. A second call
    // before the next frame replaces the first path.
    captureDone_ = captureOk_ = false;
    captureError_.clear();
}

Image SceneRenderer::ReadFrame() {
    if (target_) return target_->ReadPixels();
    Vec2 s = viewportSize();
    return ReadScreenPixels(static_cast<int>(s.x), static_cast<int>(s.y));
}

void SceneRenderer::Render() {
    const Vec2 size = viewportSize();
    // The engine's screen is what is rendered: the UI scales to it and projects onto it.
    if (Input::screenSize() != size) Input::SetScreenSize(size);
    if (target_)
        renderer_.Begin(*target_);
    else
        renderer_.Begin(size);

    // Counted afresh each frame. Meshes skipped for having no mesh or by the draw filter count as
    // neither culled nor drawn.
    culled_ = drawn_ = 0;
    Camera* cam = Camera::main();
    if (cam) {
        const CameraView view = cam->View();
        renderer_.Clear(cam->backgroundColor);
        renderer_.SetCamera(view);
        renderer_.SetLighting(RenderSettings::Current());

        // Sphere-against-frustum in camera space: skips what is plainly out of view.
        const Quat inv = glm::conjugate(glm::normalize(view.rotation));
        // Half-width and half-height of the view at distance 1. For 60 degrees at 16:9, ty = 0.577
        // and tx = 1.026.
        const float ty = std::tan(view.VerticalFieldOfView(size.x / std::max(size.y, 1.f)) * math::kDeg2Rad * 0.5f);
        const float tx = ty * size.x / std::max(size.y, 1.f);
        // Lengths of the side planes' unnormalised normals. Multiplying the radius by them below
        // saves dividing each distance: with tx = 1.026, kx is 1.433, so a sphere of radius 1 at
        // depth 10 is culled once |x| passes 10.26 + 1.43 = 11.69.
        const float kx = std::sqrt(1.f + tx * tx), ky = std::sqrt(1.f + ty * ty);
        for (MeshRenderer* mr : MeshRenderer::Active()) {
            MeshFilter* f = mr->filter();
            if (!f || !f->sharedMesh() || (filter_.meshes && !filter_.meshes(*mr))) continue;
            const Mat4 model = mr->transform().localToWorldMatrix();
            const Bounds& b = f->sharedMesh()->bounds();
            // The conjugate of a unit quaternion is its inverse, so this takes the bounds' centre
            // into camera space, with z pointing forward.
            const Vec3 c = inv * (Vec3(model * Vec4(b.center, 1.f)) - view.position);
            // The largest axis scale keeps the sphere around the whole box when the scale is
            // uneven.
            const float scale = std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
            const float r = glm::length(b.extents) * scale;
            if (c.z < view.nearClip - r || c.z > view.farClip + r || std::abs(c.x) - c.z * tx > r * kx ||
                std::abs(c.y) - c.z * ty > r * ky) {
                ++culled_;
                continue;
            }
            renderer_.Submit(f->sharedMesh(), model, mr->color, mr->unlit);
            ++drawn_;
        }
        if (filter_.particles)
            for (ParticleSystem* ps : ParticleSystem::Active()) renderer_.SubmitParticles(*ps);
        renderer_.Flush();
    } else {
        // No camera: opaque black, so the overlays do not land on the previous frame's picture.
        renderer_.Clear(Vec4(0.f, 0.f, 0.f, 1.f));
    }
    Draw2D& ui = renderer_.ui();
    const std::vector<Overlay> overlays = overlays_;  // an overlay may remove itself
    for (const Overlay& o : overlays)
        if (o.draw && filter_.overlays) o.draw(ui);
    renderer_.End();

    // Runs after End so the picture includes the overlays. The path is emptied before saving, so
    // one request writes one frame even when the save fails.
    if (!capturePath_.empty()) {
        std::string path = std::move(capturePath_);
        capturePath_.clear();
        captureDone_ = true;
        captureOk_ = SavePng(path, ReadFrame(), &captureError_);
        if (captureOk_)
            Log::Info("Screenshot written: " + path);
        else
            Log::Error("Screenshot failed: " + captureError_);
    }
}

}  // namespace pileup
