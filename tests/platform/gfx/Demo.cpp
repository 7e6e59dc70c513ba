/*
 * Builds one fixed picture, first the 3D scene and then the UI over it, and can save it as a PNG.
 * The meshes and the particle blast are function statics, made on the first draw and used again by
 * later ones. UI lengths are written for a frame 1080 wide and scaled to the real width. The
 * screenshot path finds or makes a GL context, then a renderer and a target, draws between Begin
 * and End, and reads the pixels back last.
 */
#include "Demo.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/gfx/Draw2D.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/GlInternal.h"
#include "platform/gfx/Particles.h"
#include "platform/gfx/Primitives.h"
#include "platform/gfx/Renderer.h"
#include "platform/gfx/Texture.h"
#include "platform/gfx/Window.h"

namespace pileup {

namespace {
// The matrices apply from right to left: scale, then yaw, then the move to p. Scaling and turning
// therefore happen about the mesh's own origin.
Mat4 At(Vec3 p, float yawDeg = 0.f, Vec3 scale = Vec3(1.f)) {
    Mat4 m = glm::translate(Mat4(1.f), p) * glm::mat4_cast(math::Euler(0.f, yawDeg, 0.f));
    return glm::scale(m, scale);
}
}  // namespace

void DrawDemoScene(Renderer& r) {
    static auto grass = primitives::Plane(Vec2(400.f, 600.f), Vec4(0.42f, 0.7f, 0.32f, 1.f));
    static auto road = primitives::Plane(Vec2(14.f, 600.f), Vec4(0.36f, 0.37f, 0.4f, 1.f));
    static auto stripe = primitives::Box(Vec3(0.25f, 0.02f, 3.f), Vec4(1.f, 1.f, 0.95f, 1.f));
    // One mesh holds the body, cabin and wheels, so a car costs a single Submit. The body is white
    // because each Submit passes the paint colour.
    static auto car = [] {
        auto body = primitives::Box(Vec3(1.8f, 0.7f, 4.f), Vec4(1.f), Vec3(0.f, 0.6f, 0.f));
        primitives::Append(*body, *primitives::Box(Vec3(1.5f, 0.55f, 2.f), Vec4(0.85f, 0.92f, 1.f, 1.f), Vec3(0.f, 1.2f, -0.2f)));
        // Each wheel gets a quarter turn about z to lay its axle along x, then moves out to its
        // corner. The lift of 0.35 equals the wheel's radius, so it touches the ground at y 0.
        for (float x : {-0.9f, 0.9f})
            for (float z : {-1.3f, 1.3f})
                primitives::Append(*body, *primitives::Cylinder(0.35f, 0.3f, Vec4(0.12f, 0.12f, 0.14f, 1.f), 16),
                                   glm::rotate(glm::translate(Mat4(1.f), Vec3(x, 0.35f, z)), 1.5707963f, Vec3(0, 0, 1)));
        return body;
    }();
    static auto tree = [] {
        auto t = primitives::Cylinder(0.25f, 1.6f, Vec4(0.45f, 0.3f, 0.2f, 1.f), 10);
        primitives::Append(*t, *primitives::Sphere(1.3f, Vec4(0.25f, 0.55f, 0.25f, 1.f), 8, 12),
                           glm::translate(Mat4(1.f), Vec3(0, 1.9f, 0)));
        return t;
    }();
    static auto blastRing = primitives::Disc(9.f, Vec4(1.f, 0.3f, 0.2f, 1.f), 64, 8.4f);
    static ParticleEffect blast = [] {
        ParticleSettings s;
        s.burstCount = 120;
        s.speedMin = 2.f;
        s.speedMax = 7.f;
        s.lifetimeMin = 1.2f;
        s.lifetimeMax = 2.f;
        s.sizeMin = 0.8f;
        s.sizeMax = 1.6f;
        s.endSize = 2.f;
        s.startColor = Vec4(1.f, 0.75f, 0.2f, 1.f);
        s.endColor = Vec4(0.6f, 0.15f, 0.05f, 0.f);
        s.gravity = Vec3(0, 1.f, 0);
        s.drag = 0.8f;
        s.blend = ParticleBlend::Additive;
        // A fixed seed and fixed time steps give the same blast on every run.
        s.seed = 7;
        ParticleEffect fx(s);
        fx.position = Vec3(-1.5f, 1.f, 30.f);
        fx.Play();
        // Twenty steps of 1/60 s freeze the blast a third of a second in, well under the shortest
        // lifetime of 1.2 s, so no particle has died yet.
        for (int i = 0; i < 20; ++i) fx.Simulate(1.f / 60.f);
        return fx;
    }();

    CameraView cam;
    cam.position = Vec3(0.f, 9.f, -6.f);
    // Positive pitch looks down. From a height of 9, the view's centre meets the ground about 22
    // units ahead, near z 16, among the first cars.
    cam.rotation = math::Euler(22.f, 0.f, 0.f);
    cam.fieldOfView = 60.f;
    cam.farClip = 500.f;
    r.SetCamera(cam);
    Lighting light;
    // The direction the light travels: about (-0.32, -0.77, 0.56), so down, forward and a little
    // to the left.
    light.lightDirection = math::Euler(50.f, -30.f, 0.f) * Vec3(0, 0, 1);
    light.fogColor = Vec3(0.72f, 0.85f, 0.97f);
    light.fogStart = 40.f;
    light.fogEnd = 220.f;
    light.shadowMap = true;  // the sun's shadows, the map and its shaders
    r.SetLighting(light);
    // The background takes the fog colour, so distant ground fades into it without a visible edge.
    r.Clear(Vec4(light.fogColor, 1.f));

    // Slightly below the road at y 0, so the two planes do not fight over the same depth.
    r.Submit(grass, At(Vec3(0.f, -0.01f, 250.f)));
    r.Submit(road, At(Vec3(0.f, 0.f, 250.f)));
    // Stripes at x -2.33 and 2.33 split the road's width of 14 into three equal lanes, with one
    // every 8 units up to z 472.
    for (int i = 0; i < 60; ++i)
        for (float x : {-2.33f, 2.33f}) r.Submit(stripe, At(Vec3(x, 0.f, static_cast<float>(i) * 8.f)));
    // Red on the right (+x), blue on the left, yellow ahead, then a queue of traffic.
    r.Submit(car, At(Vec3(4.6f, 0.f, 14.f)), Vec4(0.9f, 0.2f, 0.2f, 1.f));
    r.Submit(car, At(Vec3(-4.6f, 0.f, 18.f)), Vec4(0.2f, 0.4f, 0.95f, 1.f));
    r.Submit(car, At(Vec3(0.f, 0.f, 10.f)), Vec4(1.f, 0.8f, 0.15f, 1.f));
    const Vec4 paints[] = {{0.95f, 0.95f, 0.95f, 1.f}, {0.3f, 0.8f, 0.4f, 1.f}, {0.9f, 0.45f, 0.1f, 1.f}, {0.6f, 0.3f, 0.8f, 1.f}};
    // The lane follows i % 3, giving x -4.6, 0 or 4.6, and the paint follows i % 4, so the pairing
    // repeats only after 12 cars. Cars 2, 7, 12, 17 and 22 stand turned by 35 degrees.
    for (int i = 0; i < 24; ++i) {
        float x = (i % 3 - 1) * 4.6f;
        float z = 26.f + static_cast<float>(i) * 7.f;
        r.Submit(car, At(Vec3(x, 0.f, z), (i % 5 == 2) ? 35.f : 0.f), paints[i % 4]);
    }
    // Trees alternate sides at 11, 14 or 17 from the centre, clear of the road's edge at 7.
    for (int i = 0; i < 30; ++i) {
        float side = i % 2 ? 1.f : -1.f;
        r.Submit(tree, At(Vec3(side * (11.f + static_cast<float>(i % 3) * 3.f), 0.8f, static_cast<float>(i) * 9.f)));
    }
    // Shares the blast's x and z, and sits 0.05 above the road to stay visible.
    r.Submit(blastRing, At(Vec3(-1.5f, 0.05f, 30.f)), Vec4(1.f, 1.f, 1.f, 0.6f), true);
    r.SubmitParticles(blast);

    // UI.
    Draw2D& ui = r.ui();
    const Vec2 size = r.viewportSize();
    // A width of 540 gives 0.5. Heights use the same factor, so the cards, which end at 1860, fit
    // only when the frame is at least 1.72 times as high as it is wide.
    const float u = size.x / 1080.f;  // reference width
    auto font = Font::Default(true);
    auto regular = Font::Default(false);
    ui.FillRoundedRect(Rect{40 * u, 50 * u, 380 * u, 110 * u}, 55 * u, Vec4(0.f, 0.f, 0.f, 0.45f));
    ui.DrawIcon(Icon::Coin, Rect{55 * u, 60 * u, 90 * u, 90 * u}, Vec4(1.f));
    // Without a font the text is left out and the shapes and icons still draw.
    if (font) {
        TextStyle money;
        money.size = 64 * u;
        money.align = HAlign::Left;
        money.outline = 4 * u;
        ui.DrawText(*font, "$1234", Rect{165 * u, 50 * u, 250 * u, 110 * u}, money);
        TextStyle title;
        title.size = 96 * u;
        title.color = Vec4(1.f, 0.85f, 0.2f, 1.f);
        title.outline = 6 * u;
        title.outlineColor = Vec4(0.35f, 0.1f, 0.f, 1.f);
        title.shadowOffset = Vec2(0.f, 8 * u);
        ui.DrawText(*font, "PILEUP", Rect{0, 260 * u, size.x, 140 * u}, title);
        TextStyle hint = title;
        hint.size = 44 * u;
        hint.color = Vec4(1.f);
        hint.outline = 3 * u;
        hint.outlineColor = Vec4(0.f, 0.f, 0.f, 1.f);
        hint.shadowOffset = Vec2(0.f);
        ui.DrawText(*font, "red: +x (right)   blue: -x (left)", Rect{0, 400 * u, size.x, 60 * u}, hint);
    }
    // Three upgrade cards along the bottom.
    const char* names[] = {"Money", "Explode", "Traffic"};
    const Icon icons[] = {Icon::Coin, Icon::Gear, Icon::Arrow};
    for (int i = 0; i < 3; ++i) {
        // Left edges fall at 60, 390 and 720, and the last card ends at 1020, leaving 60 on both
        // sides.
        Rect card{(60.f + 330.f * static_cast<float>(i)) * u, 1500 * u, 300 * u, 360 * u};
        ui.FillRoundedRect(card, 36 * u, Vec4(1.f, 1.f, 1.f, 0.96f), 6 * u, Vec4(0.2f, 0.5f, 0.95f, 1.f));
        ui.FillRoundedRect(Rect{card.x, card.y, card.w, 80 * u}, 36 * u, Vec4(0.2f, 0.5f, 0.95f, 1.f));
        ui.DrawIcon(icons[i], Rect{card.x + 90 * u, card.y + 105 * u, 120 * u, 120 * u},
                    i == 0 ? Vec4(1.f) : Vec4(0.25f, 0.3f, 0.4f, 1.f));
        if (font && regular) {
            TextStyle h;
            h.size = 44 * u;
            ui.DrawText(*font, names[i], Rect{card.x, card.y, card.w, 80 * u}, h);
            TextStyle l;
            l.size = 38 * u;
            l.color = Vec4(0.2f, 0.22f, 0.28f, 1.f);
            ui.DrawText(*regular, "Level 3", Rect{card.x, card.y + 230 * u, card.w, 50 * u}, l);
            l.color = i == 2 ? Vec4(1.f, 0.f, 0.f, 1.f) : Vec4(0.1f, 0.6f, 0.2f, 1.f);
            l.size = 46 * u;
            ui.DrawText(*font, i == 2 ? "$250" : "$117", Rect{card.x, card.y + 285 * u, card.w, 60 * u}, l);
        }
    }
    // Icon strip.
    const Icon strip[] = {Icon::Check, Icon::Cross, Icon::Lock, Icon::Play, Icon::Video, Icon::Note, Icon::Vibrate, Icon::Gear};
    // The count must match the strip array. The last circle ends at 1010.
    for (int i = 0; i < 8; ++i) {
        Rect b{(70.f + 120.f * static_cast<float>(i)) * u, 1340 * u, 100 * u, 100 * u};
        ui.FillCircle(b.center(), 50 * u, Vec4(0.1f, 0.1f, 0.15f, 0.6f));
        ui.DrawIcon(strip[i], b.Inset(18 * u), Vec4(1.f));
    }
    ui.StrokeRing(Vec2(size.x - 100 * u, 110 * u), 50 * u, 12 * u, Vec4(1.f, 1.f, 1.f, 0.9f), -90.f, 250.f);
}

bool WriteDemoScreenshot(const std::string& path, int width, int height, std::string* error) {
    std::unique_ptr<Window> window;
    // A live context is used as it is. Otherwise the window made here owns one, and being declared
    // first it is destroyed last, after the renderer and target that need it.
    if (!gl::LiveContext()) {
        WindowOptions o;
        o.headless = true;
        o.width = width;
        o.height = height;
        window = Window::Create(o, error);
        if (!window) return false;
    }
    auto renderer = Renderer::Create(error);
    if (!renderer) return false;
    auto target = RenderTarget::Create(width, height, 4, error);
    if (!target) return false;
    renderer->Begin(*target);
    DrawDemoScene(*renderer);
    renderer->End();
    return SavePng(path, target->ReadPixels(), error);
}

}  // namespace pileup
