#pragma once
// The world's looks that no game rule reads: soft shadows under cars, and the juice of a crash
// (sparks, shake, the slow-motion tint, the blast's flash, fireball, smoke, debris and shock
// ring, the scorch on a blown-up car). All of it listens to the damage channels and runs on
// its own random numbers, so a run plays the same with or without it.
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Random.h"
#include "platform/gfx/Image.h"

namespace pileup {

class CanvasGroup;
class GameObject;
class Mesh;
class MeshRenderer;
class ParticleSystem;
class UIImage;

// Lies flat on the road under its parent, turned with it, fading as the parent rises.
class GroundShadow : public Component {
public:
    Vec2 size{2.f, 4.f};
    float fadeHeight = 7.f;
    void LateUpdate() override;
};
// Tells the renderer, while enabled, that an opaque ground covers `rect` at y = 0 (x, z of one
// corner, then of the other; RenderSettings::groundCover), so the sky behind it can be skipped.
class GroundCover : public Component {
public:
    Vec4 rect{0.f, 0.f, -1.f, -1.f};
    void OnEnable() override;
    void OnDisable() override;
};

// The "low_graphics" setting: a weak device's cheaper looks (no shadows under cars, no sky
// strips, fewer particles, no smoke or debris pieces).
bool LowGraphics();
// The sun's shadows come from the renderer's shadow map (chosen at first start, see
// GraphicsSettings; never in low graphics): no blob under the cars then.
bool ShadowMapLook();
// A blob shadow child sized for a car of this footprint (x width, y length); none in low
// graphics or with the shadow map.
GameObject* AddGroundShadow(GameObject* car, Vec2 footprint);

// A piece thrown by a blast: flies, spins, bounces on the road, then goes.
class FlyingDebris : public Component {
public:
    Vec3 velocity{0.f};
    Vec3 spin{0.f};  // degrees per second
    float life = 3.f;
    void Update() override;
};

// A ring on the road that grows to `reach` and fades.
class ShockRing : public Component {
public:
    float reach = 6.f;
    float duration = 0.5f;
    void Update() override;

private:
    float age_ = 0.f;
};

// Destroys its object after `seconds` of game time.
class Lifetime : public Component {
public:
    float seconds = 4.f;
    void Update() override;
};

// The slow-motion tint's picture: a warm cast, red toward the rounded edges, dithered so the
// ramp shows no bands.
Image PaintVignette(int width, int height);
// The same picture as the grid of colours the game draws it with (see Draw2D::FillColorGrid):
// lines every sixth of the ramp along each border, none across the flat middle.
struct VignetteGrid {
    std::vector<float> xs, ys;
    std::vector<Vec4> colors;
};
VignetteGrid MakeVignetteGrid();

// The scene's crash effects. Cheap mode (a weak device): fewer particles, no debris pieces,
// no smoke.
class CrashJuice : public Component {
public:
    bool cheap = false;
    float firstCrashShake = 0.55f;
    float blastShake = 0.9f;  // for the player's blast; a chained car's is smaller

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // Also what the channels call.
    void Impact(Vec3 point, float speed, bool player);
    void PlayerFirstCrash(Vec3 point);
    void Blast(Vec3 centre, float reach, bool player, GameObject* car);

    // Holds the slow-motion tint and the flash at these levels (previews and benchmarks).
    void HoldLook(float tint, float flash);
    float flashAlpha() const;
    float slowMotionTint() const { return tint_; }

private:
    void BuildOverlay();
    ParticleSystem* sparks_ = nullptr;
    CanvasGroup* vignette_ = nullptr;
    UIImage* flashImage_ = nullptr;
    float flashLevel_ = 0.f, flashFade_ = 3.f, tint_ = 0.f;
    EventToken impact_ = 0, first_ = 0, blast_ = 0;
    bool hold_ = false;
    Rng rng_{20260101};
};

}  // namespace pileup
