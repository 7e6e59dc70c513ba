/*
 * Gives the road scene its blob shadows and crash effects. Small components animate themselves
 * and, apart from the shadows, destroy their object when their time is up. CrashJuice ties the
 * rest together: it listens to the crash events while enabled, turns them into sparks, camera
 * shake, haptics and spawned blast pieces, and in Update fades the full-screen tint and flash. The
 * tint follows the time scale, while the flash level is raised by blasts. Low graphics and shadow
 * maps switch the blob shadows off, and `cheap` thins out the crash effects.
 */
#include "scenes/WorldLook.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "camera/CameraShake.h"
#include "damage/CarExplosionController.h"
#include "damage/CrashEffectsActions.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Time.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/Light.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/ParticleSystem.h"
#include "platform/gfx/Primitives.h"
#include "platform/services/Settings.h"
#include "platform/ui/UI.h"
#include "scenes/GraphicsSettings.h"
#include "scenes/TemplateMeshes.h"
#include "settings/HapticManager.h"
#include "ui/GameUI.h"
#include "ui/UIStyle.h"

namespace pileup {

namespace {

// The colour sits on the renderer and not in the mesh, so many objects can share one mesh and
// still fade or darken separately.
MeshRenderer* ShowMesh(GameObject* go, std::shared_ptr<Mesh> mesh, Vec4 tint, bool unlit) {
    auto* f = go->AddComponent<MeshFilter>();
    f->SetSharedMesh(std::move(mesh));
    auto* r = go->AddComponent<MeshRenderer>();
    r->color = tint;
    r->unlit = unlit;
    return r;
}

// Looked up on each call, so a change of main camera is followed. A camera without a shake
// component gets one; without a camera the result is null and callers skip the shake.
CameraShake* SceneShake() {
    Camera* cam = Camera::main();
    if (!cam) return nullptr;
    auto* shake = cam->GetComponent<CameraShake>();
    return shake ? shake : cam->gameObject()->AddComponent<CameraShake>();
}

}  // namespace

// ---- shadows ----

void GroundShadow::LateUpdate() {
    // Runs in LateUpdate so that it follows the car's movement of the same frame. Position and
    // rotation are set in world space, which overrides what the shadow would inherit from the car.
    Transform* parent = transform().parent();
    if (!parent || !Engine::Get().framesShown) return;
    const Vec3 p = parent->position();
    const Vec3 f = parent->rotation() * Vec3(0.f, 0.f, 1.f);
    // Just the heading is taken from the car, so the shadow stays flat on the road while the car
    // rolls or pitches. A forward of (1, 0, 0) gives 90 degrees.
    const float yaw = std::atan2(f.x, f.z);
    const float h = std::max(p.y, 0.f);
    // Cast a little away from the sun, the way the light falls.
    Vec3 away(0.f);
    if (Light* sun = Light::main()) {
        const Vec3 d = sun->transform().forward();
        // The offset grows with height: 0.7 times the light's horizontal direction on the ground,
        // 1.5 times at height 2. Without a main light the shadow stays straight below.
        away = Vec3(d.x, 0.f, d.z) * (0.7f + 0.4f * h);
    }
    // Slightly above the road, so the two surfaces do not fight for the same depth.
    transform().SetPosition(Vec3(p.x + away.x, 0.045f, p.z + away.z));
    transform().SetRotation(glm::angleAxis(yaw, Vec3(0.f, 1.f, 0.f)));
    const float grow = 1.f + 0.06f * h;
    transform().SetLocalScale(Vec3(size.x * grow, 1.f, size.y * grow));
    // Fades evenly with height: half of fadeHeight leaves about 0.5, and from fadeHeight on it is
    // invisible. fadeHeight is a divisor and must not be zero.
    if (auto* r = GetComponent<MeshRenderer>()) r->color.a = std::clamp(0.99f * (1.f - h / fadeHeight), 0.f, 0.99f);
}

void GroundCover::OnEnable() { RenderSettings::groundCover = rect; }
void GroundCover::OnDisable() {
    // Clears the setting just when it still holds this object's rectangle, so a cover enabled in
    // the meantime keeps its own.
    if (RenderSettings::groundCover == rect) RenderSettings::groundCover = Vec4(0.f, 0.f, -1.f, -1.f);
}

bool LowGraphics() { return Settings::GetBool("low_graphics", false); }
bool ShadowMapLook() { return ShadowsInUse() == ShadowKind::Map && !LowGraphics(); }

GameObject* AddGroundShadow(GameObject* car, Vec2 footprint) {
    // Blob shadows are for the case between: low graphics goes without, and with shadow maps the
    // car would get two. Callers must expect null.
    if (LowGraphics() || ShadowMapLook()) return nullptr;
    GameObject* go = GameObject::Create("GroundShadow", &car->transform());
    go->SetLayer(car->layer());
    ShowMesh(go, template_meshes::SharedMesh("shadow/blob", [] { return template_meshes::BlobShadow(); }),
             Vec4(1.f, 1.f, 1.f, 0.99f), true);
    // The footprint is the car's width and length; GroundShadow uses it as the scale in x and z.
    go->AddComponent<GroundShadow>()->size = footprint;
    return go;
}

// ---- blast pieces ----

void FlyingDebris::Update() {
    const float dt = Time::deltaTime();
    life -= dt;
    if (life <= 0.f) {
        Destroy(gameObject());
        return;
    }
    // Velocity is updated before position, so the fall of this frame already counts in the step
    // below.
    velocity.y -= 18.f * dt;
    Vec3 p = transform().position() + velocity * dt;
    // Bounces just while falling; a piece on its way up from the ground is not turned round again.
    // Landing at -10 it leaves at 3.5, with its sideways speed and spin halved.
    if (p.y < 0.1f && velocity.y < 0.f) {
        p.y = 0.1f;
        velocity = Vec3(velocity.x * 0.5f, -velocity.y * 0.35f, velocity.z * 0.5f);
        spin *= 0.5f;
    }
    transform().SetPosition(p);
    // The spin is in degrees a second and is applied about the piece's own axes: 600 at 60 frames
    // a second turns it 10 degrees a frame.
    transform().SetRotation(transform().rotation() * Quat(spin * (dt * math::kDeg2Rad)));
    // Shrinks away over the last half second: 0.25 s left gives half size. The floor keeps the
    // scale from reaching zero.
    if (life < 0.5f) transform().SetLocalScale(Vec3(std::max(life * 2.f, 0.01f)));
}

void ShockRing::Update() {
    age_ += Time::deltaTime();
    // The lower limit on duration prevents a division by zero; such a ring ends almost at once.
    const float f = std::clamp(age_ / std::max(duration, 1e-3f), 0.f, 1.f);
    // Cubic ease-out, fast first and slow at the end: halfway through, 0.875 of the growth is
    // done, so a reach of 5.5 gives a radius of 4.875.
    const float ease = 1.f - (1.f - f) * (1.f - f) * (1.f - f);
    const float r = 0.5f + (reach - 0.5f) * ease;
    // The ring mesh has radius 0.5, so a scale of twice r gives radius r.
    transform().SetLocalScale(Vec3(r * 2.f, 1.f, r * 2.f));
    if (auto* mr = GetComponent<MeshRenderer>()) mr->color.a = 0.95f * (1.f - f);
    if (f >= 1.f) Destroy(gameObject());
}

void Lifetime::Update() {
    seconds -= Time::deltaTime();
    if (seconds <= 0.f) Destroy(gameObject());
}

// ---- the scene's crash effects ----

namespace {

// The tint at `p` of a w x h picture: distance in from the border, its corners rounded, ramped.
Vec4 VignetteAt(Vec2 p, float w, float h) {
    const float reach = 0.36f * std::min(w, h), corner = 0.35f * std::min(w, h);
    // Non-zero within `corner` of a side. If just one component is set, the distance below equals
    // the plain distance to that side, so the corner arcs join the straight edges without a seam.
    const Vec2 q = glm::max(Vec2(corner) - glm::min(p, Vec2(w, h) - p), Vec2(0.f));
    const float inside = std::min(std::min(p.x, w - p.x), std::min(p.y, h - p.y));
    const float d = glm::length(q) > 0.f ? corner - glm::length(q) : inside;
    // Points outside the rounded corner have a negative d and clamp to full tint. In a 270 x 480
    // picture the ramp is 97.2 wide; the middle lies beyond it, gets t = 0 and keeps a faint alpha
    // of 0.08.
    const float t = std::pow(1.f - std::clamp(d / reach, 0.f, 1.f), 1.8f);  // 1 at the border
    return Vec4(glm::mix(Vec3(1.f, 0.45f, 0.15f), Vec3(0.5f, 0.06f, 0.04f), t), 0.08f + 0.55f * t);
}

}  // namespace

VignetteGrid MakeVignetteGrid() {
    // On the picture's own 270 x 480 proportions, so the grid matches it on any screen.
    constexpr float w = 270.f, h = 480.f, reach = 0.36f * 270.f;
    constexpr int kRampCells = 6;
    // Lines crowd where the tint changes and leave one wide cell in the middle, where it is
    // constant. In x they run 0, 0.06 ... 0.36, then 0.64 ... 1: 14 lines an axis, 196 colours.
    // `reach` must match the one in VignetteAt.
    auto lines = [&](float size) {
        std::vector<float> at;
        for (int i = 0; i <= kRampCells; ++i) at.push_back(reach * static_cast<float>(i) / kRampCells / size);
        // Counts down so that the positions keep rising from left to right.
        for (int i = kRampCells; i >= 0; --i) at.push_back(1.f - reach * static_cast<float>(i) / kRampCells / size);
        return at;
    };
    VignetteGrid g{lines(w), lines(h), {}};
    g.colors.reserve(g.xs.size() * g.ys.size());
    // Row by row, x running fastest; the colours must match the order of the grid lines.
    for (float y : g.ys)
        for (float x : g.xs) g.colors.push_back(VignetteAt(Vec2(x * w, y * h), w, h));
    return g;
}

Image PaintVignette(int width, int height) {
    Image img(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // A fixed start value makes the picture come out the same each time.
    uint32_t noise = 0x9e3779b9u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Vec4 c = VignetteAt(Vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f), w, h);
            // Half a step of noise before rounding: eight bits then show no steps in the ramp.
            uint8_t* px = img.at(x, y);
            for (int k = 0; k < 4; ++k) {
                noise = noise * 1664525u + 1013904223u;
                // The upper 24 bits, scaled to the range from -0.5 up to but not including 0.5. A
                // value of 100.3 then becomes 100 in about 70% of the pixels and 101 in 30%, which
                // averages out right.
                const float dither = static_cast<float>(noise >> 8) / 16777216.f - 0.5f;
                const float value = c[k];
                px[k] = static_cast<uint8_t>(std::clamp(std::floor(value * 255.f + 0.5f + dither), 0.f, 255.f));
            }
        }
    return img;
}

// One spark system serves all crashes: the handlers move it to the spot and fire a burst, instead
// of creating a system each time.
void CrashJuice::Awake() {
    GameObject* s = GameObject::Create("Sparks", &transform());
    sparks_ = s->AddComponent<ParticleSystem>();
    ParticleSettings& p = sparks_->settings;
    p.duration = 0.05f;
    p.lifetimeMin = 0.25f, p.lifetimeMax = 0.6f;
    p.speedMin = 6.f, p.speedMax = 16.f;
    p.sizeMin = 0.12f, p.sizeMax = 0.28f;
    p.endSize = 0.3f;
    p.startColor = Vec4(1.f, 0.95f, 0.6f, 1.f);
    p.endColor = Vec4(1.f, 0.45f, 0.1f, 0.f);
    p.gravity = Vec3(0.f, -22.f, 0.f);
    p.drag = 1.f;
    p.blend = ParticleBlend::Additive;
    // Room for bursts that overlap: a first crash and a player's blast together ask for 130, or 45
    // when cheap.
    p.maxParticles = cheap ? 60 : 200;
    p.seed = 11;
    BuildOverlay();
}

void CrashJuice::BuildOverlay() {
    Canvas* canvas = CreateOverlayCanvas("EffectsCanvas", 8);
    Transform* root = &canvas->gameObject()->transform();
    // The slow-motion tint: a warm cast deepening to red at the edges, one smooth picture.
    GameObject* v = UIStyle::Fill(root, "SlowMotionVignette");
    // The group's alpha fades the whole tint, so Update never has to touch the grid's colours.
    vignette_ = v->AddComponent<CanvasGroup>();
    vignette_->blocksRaycasts = false;
    vignette_->interactable = false;
    // As a grid of vertex colours rather than an image: it covers the whole screen, and a
    // software renderer pays for a texture lookup on every one of those pixels.
    GameObject* edge = UIStyle::Fill(&v->transform(), "Edge");
    auto* img = edge->AddComponent<UIImage>();
    img->shape = ImageShape::ColorGrid;
    VignetteGrid grid = MakeVignetteGrid();
    img->gridX = std::move(grid.xs);
    img->gridY = std::move(grid.ys);
    img->gridColors = std::move(grid.colors);
    img->raycastTarget = false;
    vignette_->SetAlpha(0.f);
    GameObject* f = UIStyle::Fill(root, "Flash");
    flashImage_ = f->AddComponent<UIImage>();
    flashImage_->color = Vec4(1.f, 0.98f, 0.9f, 0.f);
    flashImage_->raycastTarget = false;
}

void CrashJuice::OnEnable() {
    // The handlers hold a Ref and test it before use, rather than relying on a bare `this`.
    Ref<CrashJuice> self(this);
    impact_ = CrashEffectsActions::OnImpact.Subscribe([self](Vec3 p, float speed, bool player) {
        if (self) self->Impact(p, speed, player);
    });
    first_ = CrashEffectsActions::OnPlayerFirstCrash.Subscribe([self](Vec3 p) {
        if (self) self->PlayerFirstCrash(p);
    });
    blast_ = CrashEffectsActions::OnBlast.Subscribe([self](Vec3 c, float reach, bool player, GameObject* car) {
        if (self) self->Blast(c, reach, player, car);
    });
}

// Gives back the handles taken in OnEnable, so that enabling again does not make each crash count
// twice.
void CrashJuice::OnDisable() {
    CrashEffectsActions::OnImpact.Unsubscribe(impact_);
    CrashEffectsActions::OnPlayerFirstCrash.Unsubscribe(first_);
    CrashEffectsActions::OnBlast.Unsubscribe(blast_);
}

// The level before squaring; at 0.5 the image is drawn with alpha 0.25.
float CrashJuice::flashAlpha() const { return flashLevel_; }

// Freezes both values: Update then neither eases the tint nor fades the flash, but still applies
// them. A later Blast can still raise the flash.
void CrashJuice::HoldLook(float tint, float flash) {
    hold_ = true;
    tint_ = tint;
    flashLevel_ = flash;
}

void CrashJuice::Update() {
    // Unscaled time, or the slow motion that brings the tint up would also slow its fade.
    const float dt = hold_ ? 0.f : Time::unscaledDeltaTime();
    // The tint follows the time scale: full while the crash runs at half speed or slower.
    const float goal = std::clamp((1.f - Time::timeScale()) * 2.f, 0.f, 1.f);
    if (!hold_) {
        // Covers a tenth of the remaining distance a frame at 60 frames a second. The limit of 1
        // stops a long frame from overshooting the goal.
        tint_ += (goal - tint_) * std::min(dt * 6.f, 1.f);
        // The ease only nears its goal: land on it once the rest is past seeing, or the tint
        // would stay on screen a hair above clear, a whole screen blended for nothing.
        if (std::abs(goal - tint_) < 1e-3f) tint_ = goal;
    }
    if (vignette_) vignette_->SetAlpha(tint_);
    // A player's blast fades from 1 in about 0.45 s, another car's from 0.45 in about 0.13 s.
    // Squaring the level makes the flash drop quickly and then trail off.
    flashLevel_ = std::max(flashLevel_ - flashFade_ * dt, 0.f);
    if (flashImage_) flashImage_->color.a = flashLevel_ * flashLevel_;
}

void CrashJuice::Impact(Vec3 point, float speed, bool player) {
    // Light touches give no sparks; above that the count follows the speed, doubled for the
    // player. At speed 10 that is 10 or 20, and the player reaches the cap of 45 at 22.5.
    if (speed < 3.f || !sparks_) return;
    sparks_->transform().SetPosition(point);
    const int n = static_cast<int>(std::min(speed * (player ? 2.f : 1.f), cheap ? 15.f : 45.f));
    sparks_->Burst(n);
}

void CrashJuice::PlayerFirstCrash(Vec3 point) {
    if (sparks_) {
        sparks_->transform().SetPosition(point);
        sparks_->Burst(cheap ? 25 : 70);
    }
    if (CameraShake* shake = SceneShake()) shake->Shake(firstCrashShake);
    if (HapticManager* h = HapticManager::instance.get()) h->VibrateHard();
}

void CrashJuice::Blast(Vec3 centre, float reach, bool player, GameObject* car) {
    const float scale = player ? 1.f : 0.6f;
    // A weaker blast does not dim a flash in progress, though the fade rate is taken from the
    // latest blast.
    flashLevel_ = std::max(flashLevel_, player ? 1.f : 0.45f);
    flashFade_ = player ? 2.2f : 3.5f;
    // The player's shake grows with the blast: full strength at reach 5, held between 0.6 at reach
    // 3 and 1.3 at reach 6.5.
    if (CameraShake* shake = SceneShake()) shake->Shake(player ? blastShake * std::clamp(reach / 5.f, 0.6f, 1.3f) : 0.3f);
    if (player)
        if (HapticManager* h = HapticManager::instance.get()) h->VibrateHard();

    // The effects hang on an object of their own and not on the car, so they stay where the blast
    // was while the wreck moves on.
    GameObject* fx = GameObject::Create("BlastFx");
    fx->transform().SetPosition(centre);
    // Longer than its slowest parts: debris lives at most 3.2 s, and the smoke is gone after 0.6 +
    // 2.4 = 3 s.
    fx->AddComponent<Lifetime>()->seconds = 4.f;
    // Smoke rising out of the fireball (the car's own effect is the fireball).
    if (!cheap) {
        GameObject* s = GameObject::Create("Smoke", &fx->transform());
        s->transform().SetLocalPosition(Vec3(0.f, 0.8f, 0.f));
        auto* smoke = s->AddComponent<ParticleSystem>();
        ParticleSettings& p = smoke->settings;
        p.duration = 0.6f;
        p.rate = 45.f * scale;
        p.burstCount = static_cast<int>(12 * scale);
        p.lifetimeMin = 1.2f, p.lifetimeMax = 2.4f;
        p.speedMin = 1.f, p.speedMax = 3.5f;
        p.sizeMin = 1.6f * scale, p.sizeMax = 3.f * scale;
        p.endSize = 2.6f;
        p.startColor = Vec4(0.32f, 0.29f, 0.28f, 0.75f);
        p.endColor = Vec4(0.55f, 0.55f, 0.58f, 0.f);
        p.gravity = Vec3(0.f, 2.5f, 0.f);
        p.drag = 0.8f;
        p.shapeRadius = 1.f;
        p.direction = Vec3(0.f, 1.f, 0.f);
        p.spreadAngle = 60.f;
        p.maxParticles = 80;
        // A new seed for each blast, so the smoke clouds do not look alike.
        p.seed = static_cast<uint32_t>(rng_.Range(1, 1 << 20));
        smoke->Play();
    }
    // Sparks shooting out.
    if (sparks_) {
        sparks_->transform().SetPosition(centre + Vec3(0.f, 0.8f, 0.f));
        sparks_->Burst(static_cast<int>((cheap ? 20.f : 60.f) * scale));
    }
    // The shock ring on the road.
    {
        GameObject* r = GameObject::Create("ShockRing", &fx->transform());
        // Placed in world space at road level, whatever height the blast had, and above the blob
        // shadows at 0.045.
        r->transform().SetPosition(Vec3(centre.x, 0.08f, centre.z));
        ShowMesh(
            r,
            template_meshes::SharedMesh("fx/ring", [] { return primitives::Disc(0.5f, Vec4(1.f, 0.85f, 0.55f, 1.f), 48, 0.4f); }),
            Vec4(1.f, 1.f, 1.f, 0.95f), true);
        auto* ring = r->AddComponent<ShockRing>();
        // Small blasts are treated as reach 3 so the ring stays visible. A reach of 5 gives 5.5
        // for the player and 3.5 for others.
        ring->reach = std::max(reach, 3.f) * (player ? 1.1f : 0.7f);
        ring->duration = player ? 0.55f : 0.4f;
    }
    // Debris thrown up and out.
    if (!cheap) {
        const int pieces = player ? 12 : 6;
        auto dark = template_meshes::SharedMesh(
            "fx/debris-dark", [] { return primitives::Box(Vec3(0.35f, 0.12f, 0.28f), Vec4(0.12f, 0.11f, 0.1f, 1.f)); });
        auto hot = template_meshes::SharedMesh(
            "fx/debris-hot", [] { return primitives::Box(Vec3(0.22f, 0.18f, 0.3f), Vec4(1.f, 0.55f, 0.15f, 1.f)); });
        for (int i = 0; i < pieces; ++i) {
            GameObject* d = GameObject::Create("Debris", &fx->transform());
            d->transform().SetPosition(centre + Vec3(0.f, 1.f, 0.f));
            // One piece in three glows, drawn unlit: 4 of 12 for the player, 2 of 6 otherwise.
            ShowMesh(d, i % 3 == 0 ? hot : dark, Vec4(1.f), i % 3 == 0);
            auto* fly = d->AddComponent<FlyingDebris>();
            // A random direction round the circle; sideways and upward speed are both scaled, so
            // other cars' debris stays lower and closer.
            const float a = rng_.Range(0.f, 6.2832f), up = rng_.Range(6.f, 14.f), out = rng_.Range(4.f, 11.f) * scale;
            fly->velocity = Vec3(std::cos(a) * out, up * scale, std::sin(a) * out);
            fly->spin = Vec3(rng_.Range(-600.f, 600.f), rng_.Range(-600.f, 600.f), rng_.Range(-600.f, 600.f));
            fly->life = rng_.Range(1.8f, 3.2f);
        }
    }
    // The wreck is scorched: its paint darkens, its glass goes smoky.
    // Loose parts have left the car already; the explosion still lists them.
    if (car) {
        auto scorch = [](GameObject* go) {
            if (!go) return;
            // Inactive children are included. Unlit meshes keep their colour, the blob shadow
            // under the car among them, and alpha is kept so that glass stays see-through. The
            // colour is assigned, not multiplied, so a part reached twice looks the same.
            for (MeshRenderer* mr : go->GetComponentsInChildren<MeshRenderer>(true))
                if (!mr->unlit) mr->color = Vec4(0.36f, 0.33f, 0.31f, mr->color.a);
        };
        scorch(car);
        for (CarExplosionController* e : car->GetComponentsInChildren<CarExplosionController>(true)) {
            for (auto& part : e->addBodyObjects) scorch(part.get());
            for (auto& part : e->addColliderObjects) scorch(part.get());
        }
    }
}

}  // namespace pileup
