#pragma once
// The 3D renderer: one lit shader (vertex colours, one directional light, hemisphere ambient,
// fog), a perspective camera in the game's left-handed frame, GPU copies of meshes kept in step
// with their change counters, billboard particles, and a 2D layer drawn on top.
//
// Frame:  Begin(target) -> Clear -> SetCamera/SetLighting -> Submit... -> End()
// Submitted meshes and particles are drawn at End() (or an explicit Flush()), then the 2D layer.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/MathTypes.h"
#include "platform/core/Mesh.h"

namespace pileup {

class Draw2D;
class ParticleEffect;
class RenderTarget;

// Camera looking along its local +z (x right, y up), like every object's forward.
struct CameraView {
    Vec3 position{0.f};
    Quat rotation{1.f, 0.f, 0.f, 0.f};
    float fieldOfView = 60.f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.f;
    // Screens narrower than this width/height get a wider vertical view, so they see as far
    // sideways as this aspect does at fieldOfView (a tall phone sees the whole road). 0: off.
    float narrowestAspect = 0.f;

    // The vertical field of view used for a viewport of this aspect (width / height), degrees.
    float VerticalFieldOfView(float aspect) const;

    // World -> GL eye space (the z axis is flipped there, GL looks down -z).
    Mat4 ViewMatrix() const;
    Mat4 ProjectionMatrix(float aspect) const;
    // World point -> pixels with the origin bottom-left (as Input counts); z is the distance in
    // front of the camera (negative behind it).
    Vec3 WorldToScreenPoint(const Vec3& world, Vec2 viewport) const;
    // A ray from the camera through a pixel (origin bottom-left); returns the unit direction.
    Vec3 ScreenPointToDirection(Vec2 screen, Vec2 viewport) const;
};

enum class FogMode { Off, Linear, Exponential, ExponentialSquared };

struct Lighting {
    Vec3 lightDirection{0.3f, -0.8f, 0.5f};  // the way the light travels (a light's forward)
    Vec3 lightColor{1.f, 0.97f, 0.9f};
    float lightIntensity = 1.f;
    Vec3 ambientSky{0.45f, 0.5f, 0.6f};      // ambient seen by faces pointing up
    Vec3 ambientGround{0.3f, 0.28f, 0.26f};  // ... and down
    FogMode fogMode = FogMode::Linear;
    Vec3 fogColor{0.75f, 0.85f, 0.95f};
    float fogStart = 60.f;
    float fogEnd = 300.f;
    float fogDensity = 0.01f;  // exponential modes
    // A sky behind everything: the fog colour at the horizon rising to skyTop overhead, with a
    // glow toward the sun. Off: the cleared background shows.
    bool sky = false;
    Vec3 skyTop{0.25f, 0.55f, 0.95f};
    // Where an opaque ground lies flat at y = 0 (x, z of one corner, then x, z of the other; none
    // while the second is not beyond the first): the sky is not drawn where every view ray meets
    // it inside this rectangle and before the far plane, as the ground hides the sky there.
    Vec4 groundCover{0.f, 0.f, -1.f, -1.f};
    // The sun's soft shadows from a shadow map over `shadowDistance` around where the camera
    // looks (lit, opaque meshes cast; every mesh receives). Off, or where the driver has no
    // depth textures: no shadows from the renderer.
    bool shadowMap = false;
    float shadowDistance = 30.f;
};

struct RenderStats {
    int drawCalls = 0;  // 3D draw calls (meshes and particles), last frame
    int instances = 0;  // meshes drawn
    int uploads = 0;    // mesh uploads (new or changed)
    int triangles = 0;
    int particles = 0;
    int uiDrawCalls = 0;
    int shadowCasters = 0;  // meshes drawn into the shadow map
    int handOvers = 0;      // times the frame's meshes went to the GPU part way (SetHandOver)
    // With pass timing on: wall milliseconds each pass took, the GPU waited for at its end (so
    // the passes add up to the frame's drawing); passes of one name add up. A new pass times
    // itself with one call at its end (Impl::PassDone).
    std::vector<std::pair<const char*, double>> passMs;
};

class Renderer {
public:
    // Needs a current GL context (a Window). Null and a reason on failure.
    static std::unique_ptr<Renderer> Create(std::string* error = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Starts a frame on the window's framebuffer (its drawable size) or on an offscreen target.
    void Begin(Vec2 drawableSize);
    void Begin(RenderTarget& target);
    void Clear(const Vec4& color);  // colour and depth
    Vec2 viewportSize() const;

    void SetCamera(const CameraView& camera);
    const CameraView& camera() const;
    void SetLighting(const Lighting& lighting);
    const Lighting& lighting() const;

    // Queues a mesh. The GPU copy is made on first use and renewed when ChangeCount() moves;
    // it is dropped once the last shared_ptr to the mesh is gone. A tint with alpha < 1 draws
    // blended after the opaque meshes. Unlit meshes skip light and shade (fog still applies).
    // A mesh's draw proxy, while it holds, is drawn in its place.
    void Submit(const std::shared_ptr<Mesh>& mesh, const Mat4& model, const Vec4& tint = Vec4(1.f), bool unlit = false);
    void SubmitParticles(const ParticleEffect& effect);

    // Draws what was queued with the current camera (End calls it too).
    void Flush();
    // The 2D layer; its commands are drawn by End, after everything 3D.
    Draw2D& ui();
    void End();

    // Drops a mesh's GPU copy now (otherwise it goes when the mesh does).
    void Release(const Mesh* mesh);
    int gpuMeshCount() const;
    const RenderStats& stats() const;  // of the last finished frame
    // Measuring only: waits for the GPU after every pass to time it (RenderStats::passMs).
    void SetPassTiming(bool on);
    // Frames of at least twice this many triangles go to the GPU in parts of at least this many
    // (up to three), so a renderer that runs on the CPU rasterises one part while the next is
    // sent; 0 never. On by itself on such a renderer (kSoftwareHandOver), off elsewhere: a
    // phone's tiling GPU would store and reload its tiles at every part.
    void SetHandOver(int triangles);
    static constexpr int kSoftwareHandOver = 30000;

private:
    struct Impl;
    Renderer();
    std::unique_ptr<Impl> impl_;
};

}  // namespace pileup
