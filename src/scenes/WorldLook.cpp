#include "scenes/WorldLook.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "camera/CameraShake.h"
#include "damage/CarExplosionController.h"
#include "damage/CrashEffectsActions.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Time.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/Light.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/ParticleSystem.h"
#include "platform/gfx/Primitives.h"
#include "platform/gfx/Texture.h"
#include "platform/services/Settings.h"
#include "platform/ui/UI.h"
#include "scenes/TemplateMeshes.h"
#include "settings/HapticManager.h"
#include "ui/GameUI.h"
#include "ui/TargetMoneyCounter.h"
#include "ui/UIStyle.h"

namespace pileup {

namespace {

MeshRenderer* ShowMesh(GameObject* go, std::shared_ptr<Mesh> mesh, Vec4 tint, bool unlit) {
    auto* f = go->AddComponent<MeshFilter>();
    f->SetSharedMesh(std::move(mesh));
    auto* r = go->AddComponent<MeshRenderer>();
    r->color = tint;
    r->unlit = unlit;
    return r;
}

CameraShake* SceneShake() {
    Camera* cam = Camera::main();
    if (!cam) return nullptr;
    auto* shake = cam->GetComponent<CameraShake>();
    return shake ? shake : cam->gameObject()->AddComponent<CameraShake>();
}

// The slow-motion vignette: frames of growing width inside the screen's edge (each a faint warm
// fill with a darker band along its rim), stacked. They are composited here once per screen
// size into one picture at half the screen's resolution, so the effect costs one blended pass
// over the screen instead of seven of them with their rims.
constexpr float kVignetteWidths[] = {24.f, 50.f, 80.f, 115.f, 155.f, 200.f, 250.f};
constexpr float kVignetteMargin = 20.f;               // canvas units each frame reaches past the screen
const Vec4 kVignetteFill(1.f, 0.45f, 0.15f, 0.018f);  // together a warm cast over the picture
const Vec4 kVignetteRim(0.5f, 0.06f, 0.04f, 0.11f);

// 8-bit as the vertex colours the frames were drawn with.
float Quantized(float v) { return std::round(std::clamp(v, 0.f, 1.f) * 255.f) / 255.f; }

// `size` canvas units painted at `scale` pixels per unit.
Image PaintVignette(Vec2 size, float scale) {
    const int w = std::max(1, static_cast<int>(std::ceil(size.x * scale)));
    const int h = std::max(1, static_cast<int>(std::ceil(size.y * scale)));
    Image img(w, h);
    const float fillA = Quantized(kVignetteFill.a), rimA = Quantized(kVignetteRim.a);
    const Vec3 fill(Quantized(kVignetteFill.r), Quantized(kVignetteFill.g), Quantized(kVignetteFill.b));
    const Vec3 rim(Quantized(kVignetteRim.r), Quantized(kVignetteRim.g), Quantized(kVignetteRim.b));
    const float feather = 1.f / (scale * 2.f);  // one screen pixel, in canvas units
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Vec2 p((static_cast<float>(x) + 0.5f) / scale, (static_cast<float>(y) + 0.5f) / scale);
            Vec3 premul(0.f);
            float alpha = 0.f;
            auto over = [&](const Vec3& c, float a) {
                premul = premul * (1.f - a) + c * a;
                alpha = alpha * (1.f - a) + a;
            };
            for (float fw : kVignetteWidths) {
                // Signed distance to the frame's rounded outline (negative inside).
                const float r = std::min(fw * 1.6f, std::min(size.x, size.y) * 0.5f);
                const Vec2 q = glm::abs(p - size * 0.5f) - (size * 0.5f - Vec2(r));
                const float d = glm::length(glm::max(q, Vec2(0.f))) + std::min(std::max(q.x, q.y), 0.f) - r;
                const float inside = std::clamp(0.5f - d / feather, 0.f, 1.f);
                if (inside <= 0.f) continue;
                over(fill, fillA * inside);
                const float band = std::clamp(0.5f - (-d - fw) / feather, 0.f, 1.f) * inside;
                if (band > 0.f) over(rim, rimA * band);
            }
            uint8_t* px = img.at(x, y);
            const Vec3 c = alpha > 0.f ? premul / alpha : Vec3(0.f);
            px[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.f, 1.f) * 255.f));
            px[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.f, 1.f) * 255.f));
            px[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.f, 1.f) * 255.f));
            px[3] = static_cast<uint8_t>(std::lround(std::clamp(alpha, 0.f, 1.f) * 255.f));
        }
    return img;
}

// Keeps the vignette's picture painted for the screen's size; until there is one (no graphics,
// as headless) the image stays off.
class VignettePicture : public Component {
public:
    void Awake() override { Repaint(); }
    void LateUpdate() override { Repaint(); }

private:
    void Repaint() {
        auto* img = GetComponent<UIImage>();
        Canvas* canvas = GetComponentInParent<Canvas>();
        if (!img || !canvas || !Texture::CanUpload()) return;
        const Vec2 screen = Input::screenSize();
        if (screen == painted_) return;
        painted_ = screen;
        const float sf = std::max(canvas->scaleFactor(), 1e-3f);
        const Vec2 size = screen / sf + Vec2(2.f * kVignetteMargin);
        img->texture = Texture::FromImage(PaintVignette(size, sf * 0.5f));
        img->SetEnabled(img->texture != nullptr);
    }
    Vec2 painted_{-1.f};
};

}  // namespace

// ---- shadows ----

void GroundShadow::LateUpdate() {
    Transform* parent = transform().parent();
    if (!parent) return;
    const Vec3 p = parent->position();
    const Vec3 f = parent->rotation() * Vec3(0.f, 0.f, 1.f);
    const float yaw = std::atan2(f.x, f.z);
    const float h = std::max(p.y, 0.f);
    // Cast a little away from the sun, the way the light falls.
    Vec3 away(0.f);
    if (Light* sun = Light::main()) {
        const Vec3 d = sun->transform().forward();
        away = Vec3(d.x, 0.f, d.z) * (0.7f + 0.4f * h);
    }
    transform().SetPosition(Vec3(p.x + away.x, 0.045f, p.z + away.z));
    transform().SetRotation(glm::angleAxis(yaw, Vec3(0.f, 1.f, 0.f)));
    const float grow = 1.f + 0.06f * h;
    transform().SetLocalScale(Vec3(size.x * grow, 1.f, size.y * grow));
    if (auto* r = GetComponent<MeshRenderer>()) r->color.a = std::clamp(0.99f * (1.f - h / fadeHeight), 0.f, 0.99f);
}

bool LowGraphics() { return Settings::GetBool("low_graphics", false); }

GameObject* AddGroundShadow(GameObject* car, Vec2 footprint) {
    if (LowGraphics()) return nullptr;
    GameObject* go = GameObject::Create("GroundShadow", &car->transform());
    go->SetLayer(car->layer());
    ShowMesh(go, template_meshes::SharedMesh("shadow/blob", [] { return template_meshes::BlobShadow(); }),
             Vec4(1.f, 1.f, 1.f, 0.99f), true);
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
    velocity.y -= 18.f * dt;
    Vec3 p = transform().position() + velocity * dt;
    if (p.y < 0.1f && velocity.y < 0.f) {
        p.y = 0.1f;
        velocity = Vec3(velocity.x * 0.5f, -velocity.y * 0.35f, velocity.z * 0.5f);
        spin *= 0.5f;
    }
    transform().SetPosition(p);
    transform().SetRotation(transform().rotation() * Quat(spin * (dt * math::kDeg2Rad)));
    if (life < 0.5f) transform().SetLocalScale(Vec3(std::max(life * 2.f, 0.01f)));
}

void ShockRing::Update() {
    age_ += Time::deltaTime();
    const float f = std::clamp(age_ / std::max(duration, 1e-3f), 0.f, 1.f);
    const float ease = 1.f - (1.f - f) * (1.f - f) * (1.f - f);
    const float r = 0.5f + (reach - 0.5f) * ease;
    transform().SetLocalScale(Vec3(r * 2.f, 1.f, r * 2.f));
    if (auto* mr = GetComponent<MeshRenderer>()) mr->color.a = 0.95f * (1.f - f);
    if (f >= 1.f) Destroy(gameObject());
}

void Lifetime::Update() {
    seconds -= Time::deltaTime();
    if (seconds <= 0.f) Destroy(gameObject());
}

// ---- money labels ----

void MoneyLabelLayout::LateUpdate() {
    Camera* cam = Camera::main();
    if (!cam) return;
    const Vec2 screen = Input::screenSize();
    const CameraView view = cam->View();
    const Vec3 forward = view.rotation * Vec3(0.f, 0.f, 1.f);
    struct Placed {
        EarnedMoneyLabelController* label;
        Vec3 screen;  // pixels, z the depth
        Vec2 half;
        int order;
    };
    std::vector<Placed> labels;
    const double now = Time::unscaledTimeAsDouble();
    for (EarnedMoneyLabelController* l : FindObjectsOfType<EarnedMoneyLabelController>()) {
        Canvas* canvas = l->earnedMoneyCanvas.get();
        if (!canvas || !canvas->enabled()) continue;
        Transform& t = canvas->transform();
        const Vec3 anchor = l->transform().position() + Vec3(0.f, 2.6f, 0.f);
        const Vec3 p = view.WorldToScreenPoint(anchor, screen);
        if (p.z <= view.nearClip) continue;
        auto it = std::find_if(seen_.begin(), seen_.end(), [l](const auto& e) { return e.first == l; });
        if (it == seen_.end()) {
            seen_.emplace_back(l, now);
            it = seen_.end() - 1;
        }
        const auto* rt = canvas->GetComponent<RectTransform>();
        const Vec2 size = (rt ? rt->sizeDelta : Vec2(260.f, 104.f)) * canvas->scaleFactor();
        labels.push_back(Placed{l, p, size * 0.5f + Vec2(margin * 0.5f), static_cast<int>(it - seen_.begin())});
        (void)t;
    }
    // Nearest first: the closest wreck's label keeps its place.
    std::sort(labels.begin(), labels.end(), [](const Placed& a, const Placed& b) { return a.screen.z < b.screen.z; });
    const float top = screen.y * 0.86f;  // under the coin display and the counter
    for (size_t i = 0; i < labels.size(); ++i) {
        Placed& a = labels[i];
        auto clampIn = [&] {
            a.screen.x = std::clamp(a.screen.x, a.half.x + margin, std::max(screen.x - a.half.x - margin, a.half.x + margin));
            a.screen.y = std::clamp(a.screen.y, a.half.y + margin, std::max(top - a.half.y, a.half.y + margin));
        };
        clampIn();
        for (int pass = 0; pass < 8; ++pass) {
            bool moved = false;
            for (size_t j = 0; j < i; ++j) {
                const Placed& b = labels[j];
                if (std::abs(a.screen.x - b.screen.x) < a.half.x + b.half.x &&
                    std::abs(a.screen.y - b.screen.y) < a.half.y + b.half.y) {
                    a.screen.y = b.screen.y + a.half.y + b.half.y;
                    if (a.screen.y > top - a.half.y) a.screen.y = b.screen.y - a.half.y - b.half.y;  // no room above: below
                    moved = true;
                }
            }
            clampIn();
            if (!moved) break;
        }
        // Back into the world at the same depth, so the canvas projects where it was placed.
        const Vec3 dir = view.ScreenPointToDirection(Vec2(a.screen.x, a.screen.y), screen);
        const float along = std::max(glm::dot(dir, forward), 1e-3f);
        Canvas* canvas = a.label->earnedMoneyCanvas.get();
        canvas->transform().SetPosition(view.position + dir * (a.screen.z / along));
        // The pop: an overshoot to full size, each label a little after the one before.
        const double shown = seen_[static_cast<size_t>(a.order)].second;
        const float f =
            std::clamp(static_cast<float>((now - shown - popStagger * static_cast<float>(a.order)) / popDuration), 0.f, 1.f);
        const float c1 = 1.70158f, c3 = c1 + 1.f;
        const float k = f <= 0.f ? 0.001f : 1.f + c3 * std::pow(f - 1.f, 3.f) + c1 * std::pow(f - 1.f, 2.f);
        canvas->transform().SetLocalScale(Vec3(std::max(k, 0.001f)));
    }
}

// ---- the scene's crash effects ----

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
    p.maxParticles = cheap ? 60 : 200;
    p.seed = 11;
    BuildOverlay();
}

void CrashJuice::BuildOverlay() {
    Canvas* canvas = CreateOverlayCanvas("EffectsCanvas", 8);
    Transform* root = &canvas->gameObject()->transform();
    // The slow-motion tint: soft warm edges, a stack of frames thickening toward the border.
    GameObject* v = UIStyle::Fill(root, "SlowMotionVignette");
    vignette_ = v->AddComponent<CanvasGroup>();
    vignette_->blocksRaycasts = false;
    vignette_->interactable = false;
    GameObject* frames = UIStyle::Fill(&v->transform(), "Edges", -kVignetteMargin);
    auto* img = frames->AddComponent<UIImage>();
    img->shape = ImageShape::Texture;
    img->raycastTarget = false;
    img->SetEnabled(false);  // until its picture is painted
    frames->AddComponent<VignettePicture>();
    vignette_->SetAlpha(0.f);
    GameObject* f = UIStyle::Fill(root, "Flash");
    flashImage_ = f->AddComponent<UIImage>();
    flashImage_->color = Vec4(1.f, 0.98f, 0.9f, 0.f);
    flashImage_->raycastTarget = false;
}

void CrashJuice::OnEnable() {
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

void CrashJuice::OnDisable() {
    CrashEffectsActions::OnImpact.Unsubscribe(impact_);
    CrashEffectsActions::OnPlayerFirstCrash.Unsubscribe(first_);
    CrashEffectsActions::OnBlast.Unsubscribe(blast_);
}

float CrashJuice::flashAlpha() const { return flashLevel_; }

void CrashJuice::HoldLook(float tint, float flash) {
    hold_ = true;
    tint_ = tint;
    flashLevel_ = flash;
}

void CrashJuice::Update() {
    const float dt = hold_ ? 0.f : Time::unscaledDeltaTime();
    // The tint follows the time scale: full while the crash runs at half speed or slower.
    const float goal = std::clamp((1.f - Time::timeScale()) * 2.f, 0.f, 1.f);
    if (!hold_) tint_ += (goal - tint_) * std::min(dt * 6.f, 1.f);
    if (vignette_) vignette_->SetAlpha(tint_);
    flashLevel_ = std::max(flashLevel_ - flashFade_ * dt, 0.f);
    if (flashImage_) flashImage_->color.a = flashLevel_ * flashLevel_;
}

void CrashJuice::Impact(Vec3 point, float speed, bool player) {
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
    flashLevel_ = std::max(flashLevel_, player ? 1.f : 0.45f);
    flashFade_ = player ? 2.2f : 3.5f;
    if (CameraShake* shake = SceneShake()) shake->Shake(player ? blastShake * std::clamp(reach / 5.f, 0.6f, 1.3f) : 0.3f);
    if (player)
        if (HapticManager* h = HapticManager::instance.get()) h->VibrateHard();

    GameObject* fx = GameObject::Create("BlastFx");
    fx->transform().SetPosition(centre);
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
        r->transform().SetPosition(Vec3(centre.x, 0.08f, centre.z));
        ShowMesh(
            r,
            template_meshes::SharedMesh("fx/ring", [] { return primitives::Disc(0.5f, Vec4(1.f, 0.85f, 0.55f, 1.f), 48, 0.4f); }),
            Vec4(1.f, 1.f, 1.f, 0.95f), true);
        auto* ring = r->AddComponent<ShockRing>();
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
            ShowMesh(d, i % 3 == 0 ? hot : dark, Vec4(1.f), i % 3 == 0);
            auto* fly = d->AddComponent<FlyingDebris>();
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
