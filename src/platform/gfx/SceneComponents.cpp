/*
 * Keeps one list of enabled components per component type, and turns their fields into the plain
 * CameraView and Lighting values the renderer takes. OnEnable adds a component to its list;
 * OnDisable and the destructor remove it, with listed_ keeping both steps idempotent. Lists stay
 * in the order of enabling, which decides the main light and, where no camera is tagged, the main
 * camera. The lists are shared static state with no locking.
 */
#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Time.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/Light.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/ParticleSystem.h"

namespace pileup {

namespace {
// Lists of what is on, kept by the components themselves so the renderer never searches.
template <class T>
std::vector<T*>& ListOf() {
    // One vector per component type, built on first use, so it exists before the first component
    // can be added to it.
    static std::vector<T*> list;
    return list;
}
template <class T>
void List(T* c, bool& listed) {
    // A second entry would make loops over the list handle the component twice.
    if (listed) return;
    ListOf<T>().push_back(c);
    listed = true;
}
template <class T>
void Unlist(T* c, bool& listed) {
    // A component disabled before it is destroyed comes here twice; the second call does nothing.
    // The erase shifts the vector, so a loop over Active() must not enable or disable components
    // of the same type.
    if (!listed) return;
    auto& v = ListOf<T>();
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    listed = false;
}
}  // namespace

// ---- MeshFilter ----

const std::shared_ptr<Mesh>& MeshFilter::InstanceMesh::Own() {
    // The shared mesh is cloned on the first call only; later calls return the same private copy,
    // so edits to it do not reach other users of the original. With no mesh there is nothing to
    // clone, but owned_ is set all the same.
    if (mesh_ && !owned_) {
        auto copy = mesh_->Clone();
        copy->name = mesh_->name + " (Instance)";
        mesh_ = std::move(copy);
    }
    owned_ = true;
    return mesh_;
}

// ---- MeshRenderer ----

MeshFilter* MeshRenderer::filter() {
    // Looked up once and then cached; while the cached handle is empty, each call searches again.
    if (!filter_) filter_ = GetComponent<MeshFilter>();
    return filter_.get();
}

Bounds MeshRenderer::worldBounds() {
    MeshFilter* f = filter();
    if (!f || !f->sharedMesh()) return Bounds{transform().position(), Vec3(0.f)};
    const Bounds& b = f->sharedMesh()->bounds();
    Mat4 m = transform().localToWorldMatrix();
    Vec3 c = Vec3(m * Vec4(b.center, 1.f));
    Vec3 e(0.f);
    for (int axis = 0; axis < 3; ++axis) e += glm::abs(Vec3(m[axis])) * b.extents[axis];
    return Bounds{c, e};
}

const std::vector<MeshRenderer*>& MeshRenderer::Active() { return ListOf<MeshRenderer>(); }
void MeshRenderer::OnEnable() { List(this, listed_); }
void MeshRenderer::OnDisable() { Unlist(this, listed_); }
MeshRenderer::~MeshRenderer() { Unlist(this, listed_); }

// ---- Camera ----

Camera* Camera::main() {
    // The first enabled camera with the tag wins, then the first enabled of any tag, then null.
    auto& cams = ListOf<Camera>();
    for (Camera* c : cams)
        if (c->gameObject()->CompareTag("MainCamera")) return c;
    return cams.empty() ? nullptr : cams.front();
}

const std::vector<Camera*>& Camera::Active() { return ListOf<Camera>(); }

CameraView Camera::View() const {
    CameraView v;
    v.position = transform().position();
    v.rotation = transform().rotation();
    // The shake changes only the returned view, never the transform, so it cannot build up from
    // frame to frame. The offset runs along the camera's own axes before the shake turn, and the
    // turn is multiplied on the right to act in the camera's local frame.
    if (shakeOffset != Vec3(0.f) || shakeEulerAngles != Vec3(0.f)) {
        v.position += v.rotation * shakeOffset;
        v.rotation = v.rotation * Quat(shakeEulerAngles * math::kDeg2Rad);
    }
    v.fieldOfView = fieldOfView;
    v.narrowestAspect = narrowestAspect;
    v.nearClip = nearClipPlane;
    v.farClip = farClipPlane;
    return v;
}

// Both conversions use Input's screen size, which SceneRenderer::Render sets to the size it draws
// at.
Vec3 Camera::WorldToScreenPoint(const Vec3& world) const { return View().WorldToScreenPoint(world, Input::screenSize()); }
Vec3 Camera::ScreenPointToDirection(Vec2 screen) const { return View().ScreenPointToDirection(screen, Input::screenSize()); }

void Camera::OnEnable() { List(this, listed_); }
void Camera::OnDisable() { Unlist(this, listed_); }
Camera::~Camera() { Unlist(this, listed_); }

// ---- Light and RenderSettings ----

Light* Light::main() {
    auto& l = ListOf<Light>();
    return l.empty() ? nullptr : l.front();
}
void Light::OnEnable() { List(this, listed_); }
void Light::OnDisable() { Unlist(this, listed_); }
Light::~Light() { Unlist(this, listed_); }

// Fog starts off here, while a default Lighting has linear fog; Current() copies this mode over
// that default.
void RenderSettings::Reset() {
    ambientSky = Vec3(0.45f, 0.5f, 0.6f);
    ambientGround = Vec3(0.3f, 0.28f, 0.26f);
    fogMode = FogMode::Off;
    fogColor = Vec3(0.75f, 0.85f, 0.95f);
    fogStart = 60.f;
    fogEnd = 300.f;
    fogDensity = 0.01f;
    sky = false;
    skyTop = Vec3(0.25f, 0.55f, 0.95f);
    groundCover = Vec4(0.f, 0.f, -1.f, -1.f);
    shadowMap = false;
    shadowDistance = 30.f;
}

Lighting RenderSettings::Current() {
    Lighting l;
    l.ambientSky = ambientSky;
    l.ambientGround = ambientGround;
    l.fogMode = fogMode;
    l.fogColor = fogColor;
    l.fogStart = fogStart;
    l.fogEnd = fogEnd;
    l.fogDensity = fogDensity;
    l.sky = sky;
    l.skyTop = skyTop;
    l.groundCover = groundCover;
    l.shadowMap = shadowMap;
    l.shadowDistance = shadowDistance;
    if (Light* sun = Light::main()) {
        l.lightDirection = sun->transform().forward();
        l.lightColor = sun->color;
        l.lightIntensity = sun->intensity;
    } else {
        // With no enabled light the default direction and colour stay in place, but zero intensity
        // leaves only the ambient light.
        l.lightIntensity = 0.f;
    }
    return l;
}

// ---- ParticleSystem ----

const std::vector<ParticleSystem*>& ParticleSystem::Active() { return ListOf<ParticleSystem>(); }

// An effect without a game object keeps the position and rotation it already has.
void ParticleSystem::FollowObject() {
    if (!gameObject()) return;
    position = transform().position();
    rotation = transform().rotation();
}

// The pose is copied before starting, as the object may have moved since the last Update; Burst
// does the same.
void ParticleSystem::Play() {
    FollowObject();
    ParticleEffect::Play();
}

void ParticleSystem::Stop(bool clear) { ParticleEffect::Stop(clear); }

void ParticleSystem::Burst(int count) {
    FollowObject();
    ParticleEffect::Burst(count);
}

void ParticleSystem::OnEnable() {
    List(this, listed_);
    if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
    ParticleEffect::Stop(true);
    Unlist(this, listed_);
}

void ParticleSystem::Update() {
    if (!Engine::Get().framesShown) return;  // particles are only ever looked at
    FollowObject();
    Simulate(useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
}

ParticleSystem::~ParticleSystem() { Unlist(this, listed_); }

}  // namespace pileup
