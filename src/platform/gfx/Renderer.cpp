/*
 * Queues meshes and particle effects during a frame and turns them into GL draw calls. Begin picks
 * the target and Submit culls and chooses the level of detail with the camera set at that moment,
 * so the camera must come first. Flush draws the queue: shadow map, opaque meshes, sky, blended
 * meshes, particles. It reads the lighting only then. End flushes, draws the UI, resolves an
 * offscreen target and frees the copies of meshes that are gone. GPU copies are cached by mesh
 * address and refreshed when the mesh's change count differs.
 */
#include "platform/gfx/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>

#include "platform/core/Log.h"
#include "platform/gfx/Draw2D.h"
#include "platform/gfx/GlInternal.h"
#include "platform/gfx/Particles.h"
#include "platform/gfx/ShaderSources.h"  // generated from shaders/
#include "platform/gfx/ShadowMap.h"
#include "platform/gfx/Texture.h"
#include "platform/gfx/Window.h"

namespace pileup {

// ---- camera ----

Mat4 CameraView::ViewMatrix() const {
    // The game's frame is left-handed with the camera looking along +z; GL's eye space is
    // right-handed looking along -z, so mirror z after moving into the camera's frame.
    Mat4 toCamera = glm::mat4_cast(glm::conjugate(glm::normalize(rotation))) * glm::translate(Mat4(1.f), -position);
    return glm::scale(Mat4(1.f), Vec3(1.f, 1.f, -1.f)) * toCamera;
}

// Widens the vertical angle on screens narrower than narrowestAspect so that the horizontal view
// stays what it would be at that aspect. With 60 degrees, a narrowest aspect of 1.6 and an actual
// 0.8, the tangent doubles from 0.577 to 1.155 and the result is about 98 degrees.
float CameraView::VerticalFieldOfView(float aspect) const {
    const float fov = std::clamp(fieldOfView, 1.f, 179.f);
    // Written as negated comparisons so that NaN as well as zero and negative values give the
    // plain angle.
    if (!(narrowestAspect > 0.f) || !(aspect > 0.f) || aspect >= narrowestAspect) return fov;
    const float t = std::tan(fov * math::kDeg2Rad * 0.5f) * narrowestAspect / aspect;
    return std::clamp(2.f * std::atan(t) * math::kRad2Deg, 1.f, 179.f);
}

Mat4 CameraView::ProjectionMatrix(float aspect) const {
    float fov = VerticalFieldOfView(aspect) * math::kDeg2Rad;
    // The near plane must be above zero and the far plane beyond it, or the depth terms of the
    // projection would divide by zero.
    float n = std::max(nearClip, 1e-4f);
    float f = std::max(farClip, n * 1.001f);
    return glm::perspectiveRH_NO(fov, aspect > 0.f ? aspect : 1.f, n, f);
}

// Gives pixels counted from the bottom left, with the distance along the view as z. A point behind
// the camera still gets an x and y, though mirrored, so callers must test z > 0 before using them.
Vec3 CameraView::WorldToScreenPoint(const Vec3& world, Vec2 viewport) const {
    Vec4 clip = ProjectionMatrix(viewport.x / std::max(viewport.y, 1.f)) * ViewMatrix() * Vec4(world, 1.f);
    float depth = glm::dot(world - position, rotation * Vec3(0, 0, 1));
    // A point in the camera's own plane has w = 0; the tiny value avoids dividing by zero.
    float w = std::abs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    return Vec3((clip.x / w * 0.5f + 0.5f) * viewport.x, (clip.y / w * 0.5f + 0.5f) * viewport.y, depth);
}

// The inverse of WorldToScreenPoint up to depth: the pixel becomes -1..1, then a point on the
// plane one unit ahead. The middle of the screen gives the camera's forward axis.
Vec3 CameraView::ScreenPointToDirection(Vec2 screen, Vec2 viewport) const {
    float aspect = viewport.x / std::max(viewport.y, 1.f);
    float t = std::tan(VerticalFieldOfView(aspect) * math::kDeg2Rad * 0.5f);
    float nx = screen.x / std::max(viewport.x, 1.f) * 2.f - 1.f;
    float ny = screen.y / std::max(viewport.y, 1.f) * 2.f - 1.f;
    return glm::normalize(rotation * glm::normalize(Vec3(nx * t * aspect, ny * t, 1.f)));
}

// ---- drawing ----

namespace {

// One vertex as the GPU reads it. Upload names these offsets by hand (position 0, normal 12,
// colour 24), so a change of layout must be made there too.
struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
    uint8_t r, g, b, a;
};
static_assert(sizeof(MeshVertex) == 28);

// What differs between copies of a mesh in one instanced call. BindInstances reads it by byte
// offset: model 0, normal matrix 64, tint 100, params 116.
struct Instance {
    float model[16];
    float normal[9];
    float tint[4];
    float params[4];
};
static_assert(sizeof(Instance) == 33 * 4);

// One corner of a particle's quad; cx and cy run from -1 to 1 across it.
struct ParticleVertex {
    float x, y, z;
    float cx, cy;
    uint8_t r, g, b, a;
};
static_assert(sizeof(ParticleVertex) == 24);

struct SkyVertex {
    float x, y;
    uint8_t r, g, b, a;
};
static_assert(sizeof(SkyVertex) == 12);

// fog.glsl's uFog for these settings: keep = (x + y d) * exp2(z d + w d^2), clamped to 0..1.
Vec4 FogCoefficients(const Lighting& l) {
    // Turns a natural exponent into a power of two: exp(-k d) equals exp2(-k d log2 e).
    constexpr float kLog2e = 1.44269504f;
    switch (l.fogMode) {
        case FogMode::Linear: {
            // A start at or past the end would divide by zero or turn the fog round. For 10 to 110
            // the result is 1.1 - 0.01 d: 1 at distance 10 and 0 at 110.
            const float span = std::max(l.fogEnd - l.fogStart, 1e-4f);
            return Vec4(l.fogEnd / span, -1.f / span, 0.f, 0.f);
        }
        case FogMode::Exponential: return Vec4(1.f, 0.f, -l.fogDensity * kLog2e, 0.f);
        case FogMode::ExponentialSquared: return Vec4(1.f, 0.f, 0.f, -l.fogDensity * l.fogDensity * kLog2e);
        default: return Vec4(1.f, 0.f, 0.f, 0.f);
    }
}

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

// The GPU copy of one mesh. The weak owner lets the mesh die and shows when an entry is stale;
// `change` is the mesh's change count at the last upload. `valid` stays false for a mesh that
// cannot be drawn.
struct GpuMesh {
    std::weak_ptr<Mesh> owner;
    GLuint vao = 0, vbo = 0, ibo = 0;
    uint64_t change = 0;
    GLsizei indexCount = 0;
    GLsizeiptr vboBytes = 0, iboBytes = 0;
    bool valid = false;
};

// One queued draw. It holds the mesh alive until Flush clears the queue; gpu, mirrored, depth and
// rank are filled in by DrawMeshes.
struct Item {
    std::shared_ptr<Mesh> mesh;
    GpuMesh* gpu = nullptr;
    Mat4 model;
    Vec4 tint;
    bool unlit = false;
    bool mirrored = false;
    float depth = 0.f;  // along the view, of the bounds' centre (opaque) or the origin (blended)
    size_t rank = 0;    // opaque: the draw order of its group
};

// Uniform locations of one program. A name the program lacks gives -1, which GL ignores when set,
// so the same struct serves both the mesh and the particle programs.
struct Uniforms {
    GLint viewProj = -1, camPos = -1, fog = -1, fogColor = -1;
    GLint lightDir = -1, lightColor = -1, ambSky = -1, ambGround = -1, additive = -1;
    void Find(GLuint p) {
        viewProj = glGetUniformLocation(p, "uViewProj");
        camPos = glGetUniformLocation(p, "uCamPos");
        fog = glGetUniformLocation(p, "uFog");
        fogColor = glGetUniformLocation(p, "uFogColor");
        lightDir = glGetUniformLocation(p, "uLightDir");
        lightColor = glGetUniformLocation(p, "uLightColor");
        ambSky = glGetUniformLocation(p, "uAmbSky");
        ambGround = glGetUniformLocation(p, "uAmbGround");
        additive = glGetUniformLocation(p, "uAdditive");
    }
};

// The lit shader's variant with the sun's shadow map.
struct ShadowUniforms {
    GLint matrix = -1, map = -1, texel = -1, normalOffset = -1;
    void Find(GLuint p) {
        matrix = glGetUniformLocation(p, "uShadowMatrix");
        map = glGetUniformLocation(p, "uShadowMap");
        texel = glGetUniformLocation(p, "uShadowTexel");
        normalOffset = glGetUniformLocation(p, "uShadowNormalOffset");
    }
};
// Texels of the shadow map: more for a big screen, where a texel would cover several pixels.
int ShadowMapSize(Vec2 viewport) { return viewport.x * viewport.y > 1.3e6f ? 2048 : 1024; }
constexpr int kShadowUnit = 1;

}  // namespace

// The renderer's state: GL objects, the caches of GPU and dented meshes, and the queues and
// statistics of the current frame.
struct Renderer::Impl {
    // The GL context the objects below belong to; their names mean nothing in another one.
    uint64_t context = 0;
    GLuint meshProgram = 0, particleProgram = 0, skyProgram = 0;
    GLuint skyVao = 0, skyVbo = 0;
    std::vector<SkyVertex> skyVerts;
    Uniforms mu, pu;
    // The shadow map, made on first use; a driver without depth textures is told once.
    GLuint meshShadowProgram = 0;
    Uniforms msu;
    ShadowUniforms su;
    std::unique_ptr<ShadowMap> shadow;
    bool shadowFailed = false;
    // The size a resize last failed at, so that the attempt is not repeated each frame; 0 when
    // none has failed.
    int shadowSizeRefused = 0;
    GLuint instanceVbo = 0;
    // Allocated capacity of the buffer, not the bytes in use.
    GLsizeiptr instanceBytes = 0;
    GLuint particleVao = 0, particleVbo = 0, particleIbo = 0;
    GLsizeiptr particleBytes = 0;
    // Number of quads the index buffer already covers.
    size_t particleIndexQuads = 0;

    // Keyed by address, which a later mesh can reuse; Resolve checks the weak owner to tell the
    // two apart.
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    // Dented meshes' own copies of their distant proxies, per level, kept in step with the dents.
    static constexpr int kDistantLevels = 4;
    // The bent proxies of one mesh. `at` holds the source's change count when each level was last
    // built.
    struct Dented {
        std::weak_ptr<Mesh> source;
        std::shared_ptr<Mesh> copy[kDistantLevels];
        uint64_t at[kDistantLevels] = {};
    };
    std::unordered_map<const Mesh*, Dented> dented;
    float tanHalfView = 1.f;  // of the vertical field of view, for the viewport's aspect

    // `proxy` (level `level` of `source`'s distant proxies) with the dents `source` has taken
    // since; null when the proxy cannot follow them.
    const std::shared_ptr<Mesh>* DentedProxy(const std::shared_ptr<Mesh>& source, const std::shared_ptr<Mesh>& proxy, int level) {
        const auto& follow = proxy->follow();
        const auto& from = source->vertices();
        if (!follow || level < 0 || level >= kDistantLevels || follow->sourceVertices != from.size() ||
            follow->source.size() != proxy->vertices().size())
            return nullptr;
        // Another mesh may now live at this address; its entry starts afresh rather than keep the
        // old one's copies.
        Dented& d = dented[source.get()];
        if (d.source.lock() != source) d = Dented{source};
        std::shared_ptr<Mesh>& copy = d.copy[level];
        // Undisturbed since the last build, so many submits in a frame cost one rebuild at most.
        if (copy && d.at[level] == source->ChangeCount()) return &copy;
        const size_t n = follow->source.size();
        std::vector<Vec3> v(n);
        // Each proxy vertex rides on one source vertex at a fixed offset, so a dent moves it by
        // the same amount.
        for (size_t i = 0; i < n; ++i) v[i] = from[follow->source[i]] + follow->offset[i];
        if (!copy) {
            copy = std::make_shared<Mesh>();
            copy->name = proxy->name;
            // Marked dynamic so that Upload streams it, since further dents will rebuild it.
            copy->MarkDynamic();
            copy->SetColors(proxy->colors());
            copy->SetVertices(std::move(v));
            copy->SetTriangles(proxy->triangles());
        } else {
            // Reusing the Mesh keeps its address, and with it the entry and the GL buffers in
            // `meshes`.
            copy->MutableVertices().swap(v);
            copy->MarkChanged();
        }
        // Moved vertices need new normals for the light and new bounds, which DrawMeshes sorts by
        // and ShadowPass culls by.
        copy->RecalculateNormals();
        copy->RecalculateBounds();
        d.at[level] = source->ChangeCount();
        return &copy;
    }
    // Instanced draw groups: one per GPU mesh and winding.
    static uintptr_t GroupKey(const Item& it) { return reinterpret_cast<uintptr_t>(it.gpu) | (it.mirrored ? 1u : 0u); }
    // Rank of each group by its nearest member. GroupKey can put the winding in the pointer's
    // lowest bit because the alignment of a GpuMesh leaves that bit zero.
    std::unordered_map<uintptr_t, size_t> groupRank;
    std::vector<Item> items;
    // Plain pointers: an effect must outlive the Flush that draws it.
    std::vector<const ParticleEffect*> effects;
    // Entry i belongs to the i-th item in draw order; ShadowPass adds its casters after these for
    // a while.
    std::vector<Instance> instances;
    std::vector<ParticleVertex> particleVerts;

    CameraView camera;
    Lighting lighting;
    Vec2 viewport{1.f};
    RenderTarget* target = nullptr;
    Draw2D ui;
    // frameStats gathers the frame in progress; End copies it to stats, so readers see a finished
    // frame.
    RenderStats stats, frameStats;
    bool warnedBadMesh = false;
    // On a renderer that runs on the CPU: frames of more triangles than this go to it in parts,
    // so its rasteriser threads work on one part while this thread sends the next (0: never).
    int handOverTriangles = 0;
    bool skyDrawn = false;  // once a frame, under the first flush
    bool passTiming = false;
    std::chrono::steady_clock::time_point passStart;
    Vec4 planes[6];  // the view's frustum (normals inward, unit length), for culling at submit

    // Must run whenever the camera or the viewport changes, or Submit would cull against an old
    // view.
    void UpdatePlanes() {
        tanHalfView = std::tan(camera.VerticalFieldOfView(viewport.x / viewport.y) * math::kDeg2Rad * 0.5f);
        const Mat4 m = camera.ProjectionMatrix(viewport.x / viewport.y) * camera.ViewMatrix();
        // glm stores columns, so a row takes one element from each.
        auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
        for (int i = 0; i < 3; ++i) {
            // A point is inside when -w <= x <= w, and likewise for y and z; each half of that is
            // a row sum or difference that must not be negative.
            planes[2 * i] = row(3) + row(i);
            planes[2 * i + 1] = row(3) - row(i);
        }
        for (Vec4& p : planes) {
            const float len = glm::length(Vec3(p));
            // Unit normals make the plane value a distance that can be compared with a radius. A
            // degenerate plane becomes one that rejects nothing.
            p = len > 0.f ? p / len : Vec4(0.f, 0.f, 0.f, 1.f);
        }
    }
    // True only when the sphere lies wholly behind one plane. A sphere near a corner of the view
    // may pass though it cannot be seen, which costs a draw but loses nothing.
    bool OutOfView(const Vec3& centre, float radius) const {
        for (const Vec4& p : planes)
            if (glm::dot(Vec3(p), centre) + p.w < -radius) return true;
        return false;
    }

    void StartPasses() {
        if (!passTiming) return;
        // GL queues its work, so without waiting for it the time would be charged to a later pass.
        // The wait is itself costly, hence the switch.
        glFinish();
        passStart = std::chrono::steady_clock::now();
    }
    // The end of one pass of the frame (clear, meshes, particles, ui, resolve, ...).
    void PassDone(const char* name) {
        if (!passTiming) return;
        glFinish();
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - passStart).count();
        passStart = now;
        // A pass that runs again in the same frame, as after a second Flush, adds to its earlier
        // time. The name's pointer is kept, so names should be literals.
        for (auto& [n, total] : frameStats.passMs)
            if (std::strcmp(n, name) == 0) {
                total += ms;
                return;
            }
        frameStats.passMs.emplace_back(name, ms);
    }

    ~Impl() {
        // With the context gone or replaced, these names could belong to other objects, so they
        // are not deleted.
        if (context != gl::LiveContext()) return;
        for (auto& [m, g] : meshes) Free(g);
        // Deleting the name 0 does nothing in GL, so a renderer that was only partly built can
        // pass through here.
        glDeleteProgram(meshProgram);
        glDeleteProgram(meshShadowProgram);
        shadow.reset();
        glDeleteProgram(particleProgram);
        glDeleteProgram(skyProgram);
        glDeleteBuffers(1, &skyVbo);
        glDeleteVertexArrays(1, &skyVao);
        GLuint b[3] = {instanceVbo, particleVbo, particleIbo};
        glDeleteBuffers(3, b);
        glDeleteVertexArrays(1, &particleVao);
    }

    static void Free(GpuMesh& g) {
        GLuint b[2] = {g.vbo, g.ibo};
        glDeleteBuffers(2, b);
        glDeleteVertexArrays(1, &g.vao);
        // Back to zero names, so that the next Upload creates new buffers.
        g = GpuMesh{};
    }

    void Upload(GpuMesh& g, const Mesh& m) {
        const auto& v = m.vertices();
        const auto& n = m.normals();
        const auto& col = m.colors();
        const auto& tri = m.triangles();
        // Recorded before the checks, so a mesh that cannot be drawn is not examined again until
        // it changes.
        g.change = m.ChangeCount();
        ++frameStats.uploads;
        g.valid = false;
        if (v.empty() || tri.size() < 3) return;
        // An index past the vertices would make the GPU read outside the buffer, so one such index
        // rejects the whole mesh.
        for (uint32_t i : tri)
            if (i >= v.size()) {
                if (!warnedBadMesh) Log::Error("Renderer: mesh '" + m.name + "' has a triangle index out of range; not drawn");
                warnedBadMesh = true;
                return;
            }
        std::vector<glm::vec3> computed;
        const std::vector<glm::vec3>* normals = &n;
        if (n.size() != v.size()) {
            // No normals given: smooth ones from the faces, as Mesh::RecalculateNormals would.
            Mesh tmp;
            // Works on a temporary mesh because the caller's is const and its change count must
            // not move.
            tmp.SetVertices(v);
            tmp.SetTriangles(tri);
            tmp.RecalculateNormals();
            computed = tmp.normals();
            normals = &computed;
        }
        std::vector<MeshVertex> data(v.size());
        // Colours count only when there is one per vertex; otherwise the mesh is white and the
        // tint alone colours it.
        const bool hasColor = col.size() == v.size();
        for (size_t i = 0; i < v.size(); ++i) {
            const glm::vec3& nn = (*normals)[i];
            glm::vec4 c = hasColor ? col[i] : glm::vec4(1.f);
            data[i] = MeshVertex{v[i].x, v[i].y, v[i].z, nn.x, nn.y, nn.z, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
        }
        // The vertex array remembers formats and the index buffer, so this setup runs once in the
        // life of the GPU copy.
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(0));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(12));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex), reinterpret_cast<void*>(24));
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
            glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
            // Locations 3 to 11 are the Instance fields. The divisor of 1 advances them once per
            // instance instead of once per vertex; BindInstances sets their pointers before each
            // draw.
            for (GLuint loc = 3; loc <= 11; ++loc) {
                glEnableVertexAttribArray(loc);
                glVertexAttribDivisor(loc, 1);
            }
        } else {
            glBindVertexArray(g.vao);
        }
        const GLsizeiptr vb = static_cast<GLsizeiptr>(data.size() * sizeof(MeshVertex));
        const GLsizeiptr ib = static_cast<GLsizeiptr>(tri.size() * sizeof(uint32_t));
        const GLenum usage = m.IsDynamic() ? GL_STREAM_DRAW : GL_STATIC_DRAW;
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        if (m.IsDynamic() && vb == g.vboBytes) {
            // Orphan the old storage so the driver need not wait for frames still using it.
            glBufferData(GL_ARRAY_BUFFER, vb, nullptr, usage);
            glBufferSubData(GL_ARRAY_BUFFER, 0, vb, data.data());
        } else {
            glBufferData(GL_ARRAY_BUFFER, vb, data.data(), usage);
        }
        g.vboBytes = vb;
        // The index buffer binding is part of the vertex array bound above, so this fills the
        // mesh's own buffer.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, ib, tri.data(), usage);
        g.iboBytes = ib;
        g.indexCount = static_cast<GLsizei>(tri.size());
        g.valid = true;
        // Unbound so that a later index buffer binding cannot alter this mesh's vertex array.
        glBindVertexArray(0);
    }

    // Finds or makes the GPU copy and brings it up to date; null means the mesh cannot be drawn.
    // The pointer survives later insertions, since an unordered_map does not move its elements,
    // and lasts until the entry is erased by End or Release.
    GpuMesh* Resolve(const std::shared_ptr<Mesh>& mesh) {
        auto [it, fresh] = meshes.try_emplace(mesh.get());
        GpuMesh& g = it->second;
        if (!fresh && g.owner.expired()) {
            // Same address, new mesh: the old copy belongs to a mesh that is gone.
            Free(g);
            fresh = true;
        }
        if (fresh) g.owner = mesh;
        if (fresh || g.change != mesh->ChangeCount()) Upload(g, *mesh);
        return g.valid ? &g : nullptr;
    }

    // The uniforms go to the program in use, so `u` must have been found for that program.
    void SetCommonUniforms(const Uniforms& u, const Mat4& viewProj) {
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniform3fv(u.camPos, 1, glm::value_ptr(camera.position));
        const Vec4 fog = FogCoefficients(lighting);
        glUniform4fv(u.fog, 1, glm::value_ptr(fog));
        glUniform3fv(u.fogColor, 1, glm::value_ptr(lighting.fogColor));
    }

    // Points the instance attributes at the first Instance of a group, which takes the place of a
    // base instance in the draw call. A matrix takes one location per column: four for the model,
    // three for the normal matrix. The mesh's vertex array must be bound.
    void BindInstances(GLintptr offset) {
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const GLsizei stride = sizeof(Instance);
        for (int i = 0; i < 4; ++i)
            glVertexAttribPointer(static_cast<GLuint>(3 + i), 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offset + 16 * i));
        for (int i = 0; i < 3; ++i)
            glVertexAttribPointer(static_cast<GLuint>(7 + i), 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offset + 64 + 12 * i));
        glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset + 100));
        glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset + 116));
    }

    // The lit program and its state; with the sun's shadow map, the variant that reads it.
    void UseMeshProgram(const Mat4& viewProj, bool shadowed, const Mat4& lightViewProj) {
        const Uniforms& u = shadowed ? msu : mu;
        glUseProgram(shadowed ? meshShadowProgram : meshProgram);
        SetCommonUniforms(u, viewProj);
        if (shadowed) {
            shadow->BindTexture(kShadowUnit);
            // Back to unit 0, so that texture code running later does not replace the shadow map
            // by accident.
            glActiveTexture(GL_TEXTURE0);
            glUniform1i(su.map, kShadowUnit);
            const Mat4 m = ShadowTextureMatrix(lightViewProj);
            glUniformMatrix4fv(su.matrix, 1, GL_FALSE, glm::value_ptr(m));
            const float texel = 1.f / static_cast<float>(shadow->size());
            glUniform2f(su.texel, texel, texel);
            // Three texels in world units, as the map spans twice the shadow distance. At distance
            // 60 and size 1024 this is 3 * 120 / 1024, about 0.35.
            glUniform1f(su.normalOffset, 3.f * 2.f * lighting.shadowDistance * texel);  // the filter's reach
        }
        Vec3 l = math::Normalized(lighting.lightDirection);
        // A direction that has no length falls back to light from straight above.
        if (glm::dot(l, l) < 0.5f) l = Vec3(0, -1, 0);
        glUniform3fv(u.lightDir, 1, glm::value_ptr(l));
        Vec3 lc = lighting.lightColor * lighting.lightIntensity;
        glUniform3fv(u.lightColor, 1, glm::value_ptr(lc));
        glUniform3fv(u.ambSky, 1, glm::value_ptr(lighting.ambientSky));
        glUniform3fv(u.ambGround, 1, glm::value_ptr(lighting.ambientGround));
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }

    // The sky, once a frame, after the frame's first opaque meshes: true when it drew (and so
    // changed the program).
    bool DrawSkyBehind() {
        if (skyDrawn) return false;
        // Set before the attempt, so a sky that is switched off or wholly covered is not tried
        // again this frame.
        skyDrawn = true;
        return DrawSky();
    }

    // Makes the shadow map and its program on first use and swaps the map when the screen crosses
    // the size limit. False means this frame goes without shadows.
    bool ShadowsReady() {
        const int size = ShadowMapSize(viewport);
        // A size that was refused counts as ready, because the older map is still there.
        if (shadow && (shadow->size() == size || size == shadowSizeRefused)) return true;
        if (shadowFailed) return false;
        std::string err;
        if (shadow) {
            // The screen grew or shrank past the line: a map of the other size.
            auto map = std::make_unique<ShadowMap>();
            // The new map is built before the old one is let go, so a failure leaves shadows
            // working at the old size.
            if (map->Create(size, &err)) {
                shadow = std::move(map);
                return true;
            }
            Log::Warning("Renderer: no " + std::to_string(size) + " shadow map (" + err + "); keeping the other");
            shadowSizeRefused = size;
            return true;
        }
        auto map = std::make_unique<ShadowMap>();
        const std::string vert = std::string("#define SHADOW_MAP 1\n") + shaders::kFogGlsl + shaders::kMeshVert;
        const std::string frag = std::string("#define SHADOW_MAP 1\n") + shaders::kMeshFrag;
        // The program is built only once the map exists; either failure leaves it 0 and its
        // message in err.
        if (map->Create(size, &err)) meshShadowProgram = gl::BuildProgram(vert.c_str(), frag.c_str(), &err);
        if (!meshShadowProgram) {
            Log::Warning("Renderer: no shadow map (" + err + "); shadows are off");
            shadowFailed = true;
            return false;
        }
        msu.Find(meshShadowProgram);
        su.Find(meshShadowProgram);
        shadow = std::move(map);
        return true;
    }

    // Draws the lit opaque meshes near the camera's view into the shadow map, their instances
    // appended to `instances` (the caller uploads them); returns the map's matrix.
    Mat4 ShadowPass(const std::vector<Item*>& order, size_t opaqueCount) {
        const Mat4 lightViewProj = FitShadowMap(camera, lighting.lightDirection, lighting.shadowDistance, shadow->size());
        // World lengths to the map's clip range: at distance 50 a radius of 5 becomes 0.1.
        const float toClip = 1.f / std::max(lighting.shadowDistance, 1.f);
        std::vector<std::pair<GpuMesh*, size_t>> casters;  // mesh, first instance
        const size_t first = instances.size();
        instances.reserve(first + opaqueCount);
        for (size_t i = 0; i < opaqueCount; ++i) {
            const Item& it = *order[i];
            // Unlit items, such as markers, cast no shadow.
            if (it.unlit) continue;
            const Bounds& b = it.mesh->bounds();
            const Vec4 c = lightViewProj * (it.model * Vec4(b.center, 1.f));
            const float scale =
                std::max({glm::length(Vec3(it.model[0])), glm::length(Vec3(it.model[1])), glm::length(Vec3(it.model[2]))});
            const float r = glm::length(b.extents) * scale * toClip;
            // Skips a caster whose bounding sphere lies wholly outside the map's box on some axis.
            if (std::abs(c.x) > 1.f + r || std::abs(c.y) > 1.f + r || std::abs(c.z) > 1.f + r) continue;
            casters.emplace_back(it.gpu, instances.size());
            // A second copy, so that the casters kept lie side by side and neighbours of one mesh
            // still go out in one call.
            instances.push_back(instances[i]);
        }
        frameStats.shadowCasters = static_cast<int>(casters.size());
        UploadInstances();
        shadow->BeginPass(lightViewProj);
        for (size_t i = 0; i < casters.size();) {
            // Order follows the opaque list, where equal meshes are already adjacent.
            size_t j = i + 1;
            while (j < casters.size() && casters[j].first == casters[i].first) ++j;
            GpuMesh& g = *casters[i].first;
            glBindVertexArray(g.vao);
            BindInstances(static_cast<GLintptr>(casters[i].second * sizeof(Instance)));
            glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(j - i));
            ++frameStats.drawCalls;
            i = j;
        }
        glBindVertexArray(0);
        shadow->EndPass();
        // The draw loop needs just the first entries, and the GPU buffer keeps what was uploaded.
        instances.resize(first);
        // Puts the frame's own framebuffer and viewport back for the meshes that follow.
        if (target)
            target->Bind();
        else {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, static_cast<GLsizei>(viewport.x), static_cast<GLsizei>(viewport.y));
        }
        PassDone("shadow");
        return lightViewProj;
    }

    void UploadInstances() {
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        GLsizeiptr bytes = static_cast<GLsizeiptr>(instances.size() * sizeof(Instance));
        // Grows at least twofold: with 1000 bytes held and 1100 needed it takes 2000, so a slowly
        // growing scene does not resize each frame.
        if (bytes > instanceBytes) instanceBytes = std::max(bytes, instanceBytes * 2);
        // New storage each time, so the driver need not wait for draws that still read the old
        // contents.
        glBufferData(GL_ARRAY_BUFFER, instanceBytes, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, instances.data());
    }

    // Resolves, sorts and draws the queued items: opaque ones grouped by mesh, then the sky, then
    // blended ones. It leaves the GL state the later passes expect.
    void DrawMeshes(const Mat4& viewProj) {
        std::vector<Item*> opaque, blended;
        opaque.reserve(items.size());
        const Vec3 fwd = camera.rotation * Vec3(0, 0, 1);
        for (Item& it : items) {
            it.gpu = Resolve(it.mesh);
            if (!it.gpu) continue;
            // A negative determinant means the model mirrors the mesh and so turns its winding
            // round.
            it.mirrored = glm::determinant(glm::mat3(it.model)) < 0.f;
            // The run loop below splits on the same limit; the two must agree, or opaque and
            // blended items could share a call.
            if (it.tint.a < 0.999f) {
                it.depth = glm::dot(Vec3(it.model[3]) - camera.position, fwd);
                blended.push_back(&it);
            } else {
                it.depth = glm::dot(Vec3(it.model * Vec4(it.mesh->bounds().center, 1.f)) - camera.position, fwd);
                opaque.push_back(&it);
            }
        }
        // Opaque, front to back, so hidden pixels fail the depth test before they are shaded, and
        // grouped by mesh so identical meshes still go out as one instanced call: the groups in
        // the order of their nearest member, each group's members front to back.
        std::stable_sort(opaque.begin(), opaque.end(), [](const Item* a, const Item* b) { return a->depth < b->depth; });
        groupRank.clear();
        // Items sorted by depth as A, B, A get ranks 0, 1, 0. The stable sort that follows gives
        // A, A, B and keeps the nearer A first.
        for (Item* it : opaque) it->rank = groupRank.try_emplace(GroupKey(*it), groupRank.size()).first->second;
        std::stable_sort(opaque.begin(), opaque.end(), [](const Item* a, const Item* b) { return a->rank < b->rank; });
        // Farthest first, since each blended surface is mixed over what is already there.
        std::stable_sort(blended.begin(), blended.end(), [](const Item* a, const Item* b) { return a->depth > b->depth; });
        std::vector<Item*> order;
        order.reserve(opaque.size() + blended.size());
        order.insert(order.end(), opaque.begin(), opaque.end());
        order.insert(order.end(), blended.begin(), blended.end());
        if (order.empty()) return;

        instances.resize(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            const Item& it = *order[i];
            Instance& in = instances[i];
            std::copy(glm::value_ptr(it.model), glm::value_ptr(it.model) + 16, in.model);
            glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
            // A model flattened on one axis has no inverse; the identity keeps infinities and NaN
            // out of the shader.
            if (!math::IsFinite(nm[0]) || !math::IsFinite(nm[1]) || !math::IsFinite(nm[2])) nm = glm::mat3(1.f);
            std::copy(glm::value_ptr(nm), glm::value_ptr(nm) + 9, in.normal);
            in.tint[0] = it.tint.r;
            in.tint[1] = it.tint.g;
            in.tint[2] = it.tint.b;
            in.tint[3] = it.tint.a;
            in.params[0] = it.unlit ? 1.f : 0.f;
            in.params[1] = in.params[2] = in.params[3] = 0.f;
        }
        // With the sun's shadows the casters' depth goes first (their instances after these
        // in the same buffer, uploaded with them).
        const bool shadowed = lighting.shadowMap && lighting.lightIntensity > 0.f && ShadowsReady();
        Mat4 lightViewProj(1.f);
        // Either branch uploads `instances`; the shadow pass does it with its casters added.
        if (shadowed)
            lightViewProj = ShadowPass(order, opaque.size());
        else
            UploadInstances();

        UseMeshProgram(viewProj, shadowed, lightViewProj);
        // A software renderer bins a frame's triangles on this thread and rasterises them on its
        // own threads once the frame is flushed: handed over in up to three parts, the binning of
        // the next part overlaps the rasterising of the last. (More parts cost more than they
        // give: each reloads and stores the framebuffer's tiles.)
        long total = 0;
        for (const Item* it : order) total += it->gpu->indexCount / 3;
        // Splits only when there is enough for two parts. With a limit of 1000, a total of 1500
        // goes out whole, 2000 in parts of about 1000, and 9000 in parts of about 3000.
        const long part =
            handOverTriangles > 0 && total >= 2L * handOverTriangles ? std::max<long>(total / 3, handOverTriangles) : 0;
        long sent = 0;
        bool blending = false;
        for (size_t i = 0; i < order.size();) {
            // Extends the run while mesh, winding and blending agree; the last two need different
            // GL state.
            size_t j = i + 1;
            const bool isBlended = order[i]->tint.a < 0.999f;
            while (j < order.size() && order[j]->gpu == order[i]->gpu && order[j]->mirrored == order[i]->mirrored &&
                   (order[j]->tint.a < 0.999f) == isBlended)
                ++j;
            if (isBlended && !blending) {
                blending = true;
                // The sky goes behind the opaque meshes, where they left the depth clear.
                if (DrawSkyBehind()) UseMeshProgram(viewProj, shadowed, lightViewProj);
                // Depth is still tested, but blended meshes stop writing it, so one does not cut
                // out another drawn after it.
                glEnable(GL_BLEND);
                // Alpha has its own factors so that the target gathers coverage: a half-clear mesh
                // over a clear target leaves alpha 0.5, not 0.25.
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                glDepthMask(GL_FALSE);
            }
            // Mesh winding is clockwise seen from the front; a mirroring model matrix flips it.
            glFrontFace(order[i]->mirrored ? GL_CCW : GL_CW);
            GpuMesh& g = *order[i]->gpu;
            glBindVertexArray(g.vao);
            BindInstances(static_cast<GLintptr>(i * sizeof(Instance)));
            GLsizei count = static_cast<GLsizei>(j - i);
            glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, count);
            ++frameStats.drawCalls;
            frameStats.instances += count;
            frameStats.triangles += g.indexCount / 3 * count;
            sent += g.indexCount / 3 * count;
            // Not after the last run, where the rest of the frame follows anyway.
            if (part > 0 && sent >= part && j < order.size()) {
                glFlush();
                ++frameStats.handOvers;
                sent = 0;
            }
            i = j;
        }
        // Draws the sky when no blended mesh has called for it; otherwise it does nothing.
        DrawSkyBehind();
        glBindVertexArray(0);
        glFrontFace(GL_CW);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    // The sky as strips across the screen, coloured per vertex from the view ray's height; drawn
    // at the far plane behind what is already there (it passes the depth test only where the
    // depth is still clear), so the pixels the ground and the cars cover cost no sky.
    bool DrawSky() {
        if (!lighting.sky || !skyProgram) return false;
        const int rows = 24;
        const float aspect = viewport.x / std::max(viewport.y, 1.f);
        const float ty = std::tan(std::clamp(camera.fieldOfView, 1.f, 179.f) * math::kDeg2Rad * 0.5f), tx = ty * aspect;
        // Toward the sun, against the way the light travels.
        Vec3 sun = -math::Normalized(lighting.lightDirection);
        if (glm::dot(sun, sun) < 0.5f) sun = Vec3(0.f, 1.f, 0.f);
        const Vec3 top = lighting.skyTop, horizon = lighting.fogColor;
        const Vec3 glow = glm::mix(horizon, lighting.lightColor, 0.6f);
        auto colourOf = [&](float nx, float ny) {
            const Vec3 d = glm::normalize(camera.rotation * Vec3(nx * tx, ny * ty, 1.f));
            const float up = std::max(d.y, 0.f);
            // The power below 1 leaves the horizon colour quickly: at a height of 0.1 the mix is
            // already about 0.28. Rays that point down keep the horizon colour.
            Vec3 c = glm::mix(horizon, top, std::pow(up, 0.55f));
            const float toSun = std::max(glm::dot(d, sun), 0.f);
            // The sixth power keeps the glow near the sun: a cosine of 0.9 gives about 0.24 of it,
            // and 0.5 less than 0.01.
            c = glm::mix(c, glow, 0.45f * std::pow(toSun, 6.f));
            return c;
        };
        // A ray meets the ground's rectangle at y = 0 before the far plane: the ground hides the sky
        // there. Rays through a quad of the screen form a convex cone, as do the rays meeting a
        // rectangle within a reach, so a quad whose four corners are hidden is hidden throughout
        // and costs a depth test on every one of its pixels for nothing.
        const Vec4 cover = lighting.groundCover;
        const float height = camera.position.y, reach = std::max(camera.farClip, 0.f);
        // An empty rectangle means no cover. Ground nearer than the near plane is clipped and
        // hides nothing, so the camera must also stand well above that distance.
        const bool hasCover = cover.z > cover.x && cover.w > cover.y && height > 2.f * std::max(camera.nearClip, 0.f);
        // The projection's own field of view (wider than the camera's on a narrow screen).
        const float py = std::tan(camera.VerticalFieldOfView(aspect) * math::kDeg2Rad * 0.5f), px = py * aspect;
        auto hidden = [&](float nx, float ny) {
            const Vec3 d = glm::normalize(camera.rotation * Vec3(nx * px, ny * py, 1.f));
            // The ray meets the ground at height / -d.y, which must lie within reach. From height
            // 10 with d.y = -0.01 that is 1000 away, so at a reach of 500 the sky shows.
            if (d.y >= 0.f || -d.y * reach <= height) return false;
            const Vec3 hit = camera.position + d * (height / -d.y);
            return hit.x >= cover.x && hit.x <= cover.z && hit.z >= cover.y && hit.z <= cover.w;
        };
        skyVerts.clear();
        const int cols = 4;
        // At most 24 x 4 quads. Colour is computed at the corners and blended between them, so
        // more rows would follow the gradient more closely.
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < cols; ++k) {
                const float y0 = -1.f + 2.f * static_cast<float>(r) / rows, y1 = -1.f + 2.f * static_cast<float>(r + 1) / rows;
                const float x0 = -1.f + 2.f * static_cast<float>(k) / cols, x1 = -1.f + 2.f * static_cast<float>(k + 1) / cols;
                if (hasCover && hidden(x0, y0) && hidden(x1, y0) && hidden(x0, y1) && hidden(x1, y1)) continue;
                const Vec2 quad[6] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
                for (const Vec2& q : quad) {
                    const Vec3 c = colourOf(q.x, q.y);
                    skyVerts.push_back(SkyVertex{q.x, q.y, ToByte(c.r), ToByte(c.g), ToByte(c.b), 255});
                }
            }
        // Returning false tells the caller that its program is still the one in use.
        if (skyVerts.empty()) return false;
        glUseProgram(skyProgram);
        glBindVertexArray(skyVao);
        glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(skyVerts.size() * sizeof(SkyVertex)), skyVerts.data(),
                     GL_STREAM_DRAW);
        glEnable(GL_DEPTH_TEST);
        // The sky lies at the same depth as a cleared buffer, so equality must pass or it would
        // not appear at all.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(skyVerts.size()));
        ++frameStats.drawCalls;
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
        // Culling and depth writes go back on, since more meshes may follow.
        glEnable(GL_CULL_FACE);
        return true;
    }

    // Turns live particles into camera-facing quads in one buffer, alpha-blended ones first and
    // additive ones after, and draws each kind with one call.
    void DrawParticles(const Mat4& viewProj) {
        if (effects.empty()) return;
        const Vec3 right = camera.rotation * Vec3(1, 0, 0);
        const Vec3 up = camera.rotation * Vec3(0, 1, 0);
        const Vec3 fwd = camera.rotation * Vec3(0, 0, 1);
        struct Sprite {
            Vec3 pos;
            float half;
            Vec4 color;
            float depth;
        };
        // Index 0 holds alpha-blended sprites and 1 additive ones; the pass number below uses the
        // same numbering.
        std::vector<Sprite> sprites[2];
        for (const ParticleEffect* fx : effects) {
            auto& list = sprites[fx->settings.blend == ParticleBlend::Additive ? 1 : 0];
            for (const Particle& p : fx->particles()) {
                Vec4 c = fx->ColorOf(p);
                if (c.a <= 0.f) continue;
                float d = glm::dot(p.position - camera.position, fwd);
                // A particle at or behind the camera's plane is dropped.
                if (d <= 0.f) continue;
                list.push_back(Sprite{p.position, fx->SizeOf(p) * 0.5f, c, d});
            }
        }
        // Alpha blending depends on order, so those go farthest first; additive light sums to the
        // same in either order.
        std::sort(sprites[0].begin(), sprites[0].end(), [](const Sprite& a, const Sprite& b) { return a.depth > b.depth; });
        size_t total = sprites[0].size() + sprites[1].size();
        if (total == 0) return;
        particleVerts.clear();
        particleVerts.reserve(total * 4);
        for (auto& list : sprites)
            for (const Sprite& s : list) {
                uint8_t r = ToByte(s.color.r), g = ToByte(s.color.g), b = ToByte(s.color.b), a = ToByte(s.color.a);
                const Vec3 rx = right * s.half, uy = up * s.half;
                const Vec3 corners[4] = {s.pos - rx - uy, s.pos + rx - uy, s.pos + rx + uy, s.pos - rx + uy};
                const float cx[4] = {-1.f, 1.f, 1.f, -1.f}, cy[4] = {-1.f, -1.f, 1.f, 1.f};
                for (int k = 0; k < 4; ++k)
                    particleVerts.push_back(ParticleVertex{corners[k].x, corners[k].y, corners[k].z, cx[k], cy[k], r, g, b, a});
            }
        glBindVertexArray(particleVao);
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
        GLsizeiptr bytes = static_cast<GLsizeiptr>(particleVerts.size() * sizeof(ParticleVertex));
        if (bytes > particleBytes) particleBytes = std::max(bytes, particleBytes * 2);
        glBufferData(GL_ARRAY_BUFFER, particleBytes, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, particleVerts.data());
        // The index pattern is the same for each quad, so the buffer is rebuilt only when a frame
        // needs more quads than before.
        if (total > particleIndexQuads) {
            size_t quads = std::max(total, particleIndexQuads * 2);
            std::vector<uint32_t> idx;
            idx.reserve(quads * 6);
            for (uint32_t q = 0; q < quads; ++q)
                for (uint32_t k : {0u, 2u, 1u, 0u, 3u, 2u}) idx.push_back(q * 4 + k);
            // The particle vertex array must be bound here, because it records this binding.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, particleIbo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                         GL_STATIC_DRAW);
            particleIndexQuads = quads;
        }
        glUseProgram(particleProgram);
        SetCommonUniforms(pu, viewProj);
        glEnable(GL_DEPTH_TEST);
        // Meshes still hide particles, but particles do not hide each other.
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        size_t first = 0;
        for (int pass = 0; pass < 2; ++pass) {
            size_t n = sprites[pass].size();
            if (n == 0) continue;
            glUniform1i(pu.additive, pass);
            // Additive sprites leave the target's alpha as it was, while alpha-blended ones add
            // their coverage.
            if (pass == 0)
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            else
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            // Six indices of four bytes per sprite: after 10 alpha-blended sprites the additive
            // ones start at byte 240.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(first * 6 * sizeof(uint32_t)));
            ++frameStats.drawCalls;
            first += n;
        }
        frameStats.particles += static_cast<int>(total);
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
    }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, as unique_ptr needs in order to delete it.
Renderer::~Renderer() = default;

// Needs a live GL context. The mesh and particle programs are required, and null is returned
// without them; the sky and the shadow map are optional.
std::unique_ptr<Renderer> Renderer::Create(std::string* error) {
    if (!gl::LiveContext()) {
        if (error) *error = "no GL context";
        return nullptr;
    }
    std::unique_ptr<Renderer> r(new Renderer());
    Impl& m = *r->impl_;
    std::string err;
    const std::string meshVert = std::string(shaders::kFogGlsl) + shaders::kMeshVert;
    const std::string particleVert = std::string(shaders::kFogGlsl) + shaders::kParticleVert;
    m.meshProgram = gl::BuildProgram(meshVert.c_str(), shaders::kMeshFrag, &err);
    if (m.meshProgram) m.particleProgram = gl::BuildProgram(particleVert.c_str(), shaders::kParticleFrag, &err);
    if (!m.meshProgram || !m.particleProgram) {
        if (error) *error = err;
        Log::Error("Renderer: " + err);
        // Lets the destructor of the half-built renderer delete a program that did build.
        m.context = gl::LiveContext();
        return nullptr;
    }
    m.context = gl::LiveContext();
    if (SoftwareRendererInUse()) m.handOverTriangles = kSoftwareHandOver;
    m.skyProgram = gl::BuildProgram(shaders::kSkyVert, shaders::kSkyFrag, &err);
    if (!m.skyProgram) Log::Warning("Renderer: no sky (" + err + ")");
    glGenVertexArrays(1, &m.skyVao);
    glGenBuffers(1, &m.skyVbo);
    glBindVertexArray(m.skyVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.skyVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(SkyVertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SkyVertex), reinterpret_cast<void*>(8));
    glBindVertexArray(0);
    m.mu.Find(m.meshProgram);
    m.pu.Find(m.particleProgram);
    glGenBuffers(1, &m.instanceVbo);
    glGenVertexArrays(1, &m.particleVao);
    glGenBuffers(1, &m.particleVbo);
    glGenBuffers(1, &m.particleIbo);
    glBindVertexArray(m.particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.particleVbo);
    // Recorded in the vertex array, so DrawParticles need not bind it again to draw.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.particleIbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ParticleVertex), reinterpret_cast<void*>(20));
    glBindVertexArray(0);
    return r;
}

void Renderer::Begin(Vec2 drawableSize) {
    impl_->target = nullptr;
    // At least one pixel each way, because the aspect is divided out in many places.
    impl_->viewport = Vec2(std::max(drawableSize.x, 1.f), std::max(drawableSize.y, 1.f));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, static_cast<GLsizei>(impl_->viewport.x), static_cast<GLsizei>(impl_->viewport.y));
    impl_->frameStats = RenderStats{};
    impl_->skyDrawn = false;
    impl_->ui.Begin(impl_->viewport);
    // The culling planes depend on the aspect, so a new viewport needs new ones.
    impl_->UpdatePlanes();
    impl_->StartPasses();
}

void Renderer::Begin(RenderTarget& target) {
    // The target is held by address and must live until End has resolved it.
    impl_->target = &target;
    impl_->viewport = Vec2(static_cast<float>(target.width()), static_cast<float>(target.height()));
    target.Bind();
    impl_->frameStats = RenderStats{};
    impl_->skyDrawn = false;
    impl_->ui.Begin(impl_->viewport);
    impl_->UpdatePlanes();
    impl_->StartPasses();
}

void Renderer::Clear(const Vec4& c) {
    // A scissor box or a closed depth mask left by earlier drawing would limit what glClear
    // reaches.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(c.r, c.g, c.b, c.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    impl_->PassDone("clear");
}

Vec2 Renderer::viewportSize() const { return impl_->viewport; }
// Items already queued were culled with the earlier camera but will be drawn with this one, so
// flush before changing the view in mid-frame.
void Renderer::SetCamera(const CameraView& camera) {
    impl_->camera = camera;
    impl_->UpdatePlanes();
}
const CameraView& Renderer::camera() const { return impl_->camera; }
void Renderer::SetLighting(const Lighting& lighting) { impl_->lighting = lighting; }
const Lighting& Renderer::lighting() const { return impl_->lighting; }

// Queues one mesh, or a simpler proxy when it looks small. Nothing reaches the GPU until Flush.
void Renderer::Submit(const std::shared_ptr<Mesh>& mesh, const Mat4& model, const Vec4& tint, bool unlit) {
    if (!mesh || mesh->vertices().empty() || tint.a <= 0.f) return;
    // Whatever lies wholly outside the view costs nothing further: its bounding sphere is culled.
    Impl& m = *impl_;
    const Bounds& b = mesh->bounds();
    const Vec3 centre(model * Vec4(b.center, 1.f));
    // The largest axis scale keeps the sphere round the mesh even under uneven scale.
    const float scale = std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
    const float radius = glm::length(b.extents) * scale;
    if (m.OutOfView(centre, radius)) return;
    if (const std::shared_ptr<Mesh>& first = mesh->DistantProxyAsSet()) {
        // How much of the view's height the bounds span, from their centre's depth; a distant
        // proxy can have one of its own for smaller still.
        const Vec3 fwd = m.camera.rotation * Vec3(0, 0, 1);
        const float depth = glm::dot(centre - m.camera.position, fwd);
        // The share of the view's height: radius 1 at depth 20 with tanHalfView 0.5 gives 2 / 20 =
        // 0.1.
        const float share = 2.f * radius / std::max(2.f * m.tanHalfView * depth, 1e-6f);
        const Mesh* use = mesh.get();
        const std::shared_ptr<Mesh>* chosen = nullptr;
        int level = 0;
        // Steps down the chain while the share is below the current mesh's own limit. A centre
        // behind the camera keeps the full mesh, since its depth gives no useful size.
        for (; level < Impl::kDistantLevels && depth > 0.f; ++level) {
            const std::shared_ptr<Mesh>& distant = level == 0 ? first : use->DistantProxy();
            if (!distant || distant->vertices().empty() || share >= use->distantShare()) break;
            chosen = &distant;
            use = distant.get();
        }
        if (chosen) {
            // A dented mesh draws its own dented copy of the proxy (while the proxy can follow it).
            const std::shared_ptr<Mesh>* draw = mesh->DistantProxy() ? chosen : m.DentedProxy(mesh, *chosen, level - 1);
            // When the proxy cannot follow the dents, control falls through to the ordinary draw
            // below, so the damage stays visible.
            if (draw) {
                m.items.push_back(Item{*draw, nullptr, model, tint, unlit, false, 0.f});
                return;
            }
        }
    }
    const std::shared_ptr<Mesh>& proxy = mesh->DrawProxy();
    m.items.push_back(Item{proxy ? proxy : mesh, nullptr, model, tint, unlit, false, 0.f});
}

// Keeps the address and reads the particles at Flush, so changes made in between are drawn.
void Renderer::SubmitParticles(const ParticleEffect& effect) {
    if (effect.aliveCount() > 0) impl_->effects.push_back(&effect);
}

// Draws and empties the queues. It may run several times in a frame; the sky then comes out once.
void Renderer::Flush() {
    Impl& m = *impl_;
    Mat4 viewProj = m.camera.ProjectionMatrix(m.viewport.x / m.viewport.y) * m.camera.ViewMatrix();
    if (m.context == gl::LiveContext()) {
        if (!m.items.empty()) {
            m.DrawMeshes(viewProj);
            m.PassDone("meshes");
        }
        // Covers frames with no meshes, where DrawMeshes had no chance to draw it.
        if (m.DrawSkyBehind()) m.PassDone("sky");
        if (!m.effects.empty()) {
            m.DrawParticles(viewProj);
            m.PassDone("particles");
        }
    }
    // Emptied even when the context does not match, so a frame that cannot be drawn does not pile
    // up or hold meshes alive.
    m.items.clear();
    m.effects.clear();
}

Draw2D& Renderer::ui() { return impl_->ui; }

void Renderer::End() {
    Impl& m = *impl_;
    Flush();
    m.ui.Flush();
    m.frameStats.uiDrawCalls = m.ui.lastDrawCalls();
    m.PassDone("ui");
    // Comes after the UI so that the resolved picture includes it.
    if (m.target) {
        m.target->Resolve();
        m.PassDone("resolve");
    }
    // Dented copies of meshes that are gone, then GPU copies of meshes that are gone.
    for (auto it = m.dented.begin(); it != m.dented.end();) it = it->second.source.expired() ? m.dented.erase(it) : std::next(it);
    // Runs after Flush has dropped the queue's references, so a mesh held by nothing else is freed
    // in this same frame.
    for (auto it = m.meshes.begin(); it != m.meshes.end();) {
        if (it->second.owner.expired()) {
            Impl::Free(it->second);
            it = m.meshes.erase(it);
        } else {
            ++it;
        }
    }
    m.stats = m.frameStats;
}

// Drops the GPU copy now instead of at End; the mesh is uploaded again if it is drawn later.
void Renderer::Release(const Mesh* mesh) {
    auto it = impl_->meshes.find(mesh);
    if (it == impl_->meshes.end()) return;
    Impl::Free(it->second);
    impl_->meshes.erase(it);
}

int Renderer::gpuMeshCount() const { return static_cast<int>(impl_->meshes.size()); }
const RenderStats& Renderer::stats() const { return impl_->stats; }
void Renderer::SetPassTiming(bool on) { impl_->passTiming = on; }
void Renderer::SetHandOver(int triangles) { impl_->handOverTriangles = std::max(triangles, 0); }

}  // namespace pileup
