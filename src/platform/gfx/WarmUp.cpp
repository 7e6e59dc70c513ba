#include "platform/gfx/WarmUp.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/gfx/Draw2D.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Light.h"
#include "platform/gfx/Particles.h"
#include "platform/gfx/Primitives.h"
#include "platform/gfx/Renderer.h"
#include "platform/gfx/Texture.h"

namespace pileup {

namespace {

// A camera a few metres back from the origin, looking along +z at it.
CameraView WarmUpCamera() {
    CameraView c;
    c.position = Vec3(0.f, 1.f, -6.f);
    return c;
}

Lighting WarmUpLighting(bool shadowMap) {
    // The game's look in play: linear fog and the sky; the sun's map where it is used.
    Lighting l = RenderSettings::Current();
    l.fogMode = FogMode::Linear;
    l.sky = true;
    l.shadowMap = shadowMap;
    if (l.lightIntensity <= 0.f) l.lightIntensity = 1.f;
    return l;
}

void DrawMeshes(Renderer& r, bool shadowMap) {
    r.SetCamera(WarmUpCamera());
    r.SetLighting(WarmUpLighting(shadowMap));
    const std::shared_ptr<Mesh> box = primitives::Box(Vec3(1.f), Vec4(0.8f, 0.3f, 0.2f, 1.f));
    const Mat4 at = glm::translate(Mat4(1.f), Vec3(0.f, 1.f, 0.f));
    r.Submit(box, at);
    r.Submit(box, glm::scale(glm::translate(Mat4(1.f), Vec3(1.5f, 1.f, 0.f)), Vec3(-1.f, 1.f, 1.f)));  // mirrored
    r.Submit(box, glm::translate(Mat4(1.f), Vec3(-1.5f, 1.f, 0.f)), Vec4(1.f), true);                  // unlit
    r.Submit(box, glm::translate(Mat4(1.f), Vec3(0.f, 1.f, -1.5f)), Vec4(1.f, 1.f, 1.f, 0.5f));        // blended
    r.Flush();
    r.Release(box.get());
}

void DrawParticles(Renderer& r) {
    r.SetCamera(WarmUpCamera());
    r.SetLighting(WarmUpLighting(false));
    for (ParticleBlend blend : {ParticleBlend::Alpha, ParticleBlend::Additive}) {
        ParticleSettings s;
        s.burstCount = 4;
        s.blend = blend;
        ParticleEffect fx(s);
        fx.position = Vec3(0.f, 1.f, 0.f);
        fx.Play();
        fx.Simulate(0.01f);
        r.SubmitParticles(fx);
        r.Flush();  // the effect lives only in this scope
    }
}

// The pictures are kept in `keep` until the layer is drawn.
void DrawFlat(Renderer& r, std::vector<std::shared_ptr<Texture>>& keep) {
    Draw2D& ui = r.ui();
    const Rect box{8.f, 8.f, 64.f, 32.f};
    const Vec4 ink(0.2f, 0.4f, 0.9f, 0.8f);
    ui.FillRect(box, ink);
    ui.FillRectGradient(box, ink, Vec4(1.f, 1.f, 1.f, 0.5f));
    ui.FillRoundedRect(box, 6.f, ink, 2.f);
    ui.FillCircle(box.center(), 10.f, ink);
    ui.DrawIcon(Icon::Coin, box, Vec4(1.f));
    TextStyle style;
    style.size = 20.f;
    style.outline = 2.f;
    style.shadowOffset = Vec2(2.f, 2.f);
    const std::shared_ptr<Font> font = Font::Default(), bold = Font::Default(true);
    if (font) ui.DrawText(*font, "0$", box, style);
    if (bold) ui.DrawText(*bold, "0$", box, TextStyle{});
    Image pic(2, 2);
    for (auto& p : pic.pixels) p = 200;
    for (bool smooth : {true, false})
        if (auto t = Texture::FromImage(pic, smooth)) {
            keep.push_back(t);
            ui.DrawImage(t, box);
        }
    ui.PushClip(Rect{8.f, 8.f, 32.f, 16.f});
    ui.FillRoundedRect(box, 6.f, ink);
    if (font) ui.DrawText(*font, "0", box, style);
    ui.PopClip();
    ui.PushOpacity(0.5f);
    ui.FillRect(box, ink);
    ui.PopOpacity();
}

// Glyphs are baked on the CPU at their first use (a distance field each) and packed into the
// 2D layer's atlas: the HUD's first frame would otherwise bake every character it shows.
void DrawCharacters(Renderer& r, bool bold, int from, int to) {
    const std::shared_ptr<Font> font = Font::Default(bold);
    if (!font) return;
    std::string all;
    for (int c = from; c < to; ++c) all += static_cast<char>(c);
    TextStyle style;
    style.size = 8.f;
    r.ui().DrawText(*font, all, Rect{0.f, 0.f, 600.f, 16.f}, style);
}

}  // namespace

std::vector<WarmUpPart> WarmUpParts() {
    std::vector<WarmUpPart> parts = {{WarmUpPart::Meshes}, {WarmUpPart::Particles}, {WarmUpPart::Flat}};
    // A glyph takes about a millisecond to bake on a slow core: a dozen a frame.
    constexpr int kFirst = ' ', kEnd = '~' + 1, kPerPart = 12;
    for (WarmUpPart::Kind kind : {WarmUpPart::Text, WarmUpPart::BoldText})
        for (int c = kFirst; c < kEnd; c += kPerPart) parts.push_back({kind, c, std::min(c + kPerPart, kEnd)});
    return parts;
}

void WarmUpRenderer(Renderer& renderer, Vec2 drawableSize, const WarmUpPart& part, bool shadowMap) {
    std::vector<std::shared_ptr<Texture>> pictures;
    renderer.Begin(drawableSize);
    renderer.Clear(Vec4(0.f, 0.f, 0.f, 1.f));
    switch (part.kind) {
        case WarmUpPart::Meshes: DrawMeshes(renderer, shadowMap); break;
        case WarmUpPart::Particles: DrawParticles(renderer); break;
        case WarmUpPart::Flat: DrawFlat(renderer, pictures); break;
        case WarmUpPart::Text: DrawCharacters(renderer, false, part.from, part.to); break;
        case WarmUpPart::BoldText: DrawCharacters(renderer, true, part.from, part.to); break;
    }
    renderer.End();
}

}  // namespace pileup
