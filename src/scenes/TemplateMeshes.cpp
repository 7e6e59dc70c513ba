#include "scenes/TemplateMeshes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/gfx/Primitives.h"

namespace pileup::template_meshes {

namespace {
std::map<std::string, std::shared_ptr<Mesh>>& SharedMeshes() {
    static std::map<std::string, std::shared_ptr<Mesh>> cache;
    return cache;
}
}  // namespace

size_t SharedMeshCount() { return SharedMeshes().size(); }

std::shared_ptr<Mesh> SharedMesh(const std::string& key, const std::function<std::shared_ptr<Mesh>()>& make) {
    auto& slot = SharedMeshes()[key];
    if (!slot) {
        slot = make();
        slot->name = key;
    }
    return slot;
}

std::shared_ptr<Mesh> GridBox(Vec3 size, Vec4 color, int cells) {
    auto mesh = std::make_shared<Mesh>();
    const float d2r = math::kDeg2Rad;
    struct Face {
        Vec2 planeSize;
        Vec3 axis;
        float degrees;
        Vec3 offset;
    };
    const Face faces[] = {
        {{size.x, size.z}, {1, 0, 0}, 0.f, {0, size.y * 0.5f, 0}},     // top
        {{size.x, size.z}, {1, 0, 0}, 180.f, {0, -size.y * 0.5f, 0}},  // bottom
        {{size.x, size.y}, {1, 0, 0}, 90.f, {0, 0, size.z * 0.5f}},    // front (+z)
        {{size.x, size.y}, {1, 0, 0}, -90.f, {0, 0, -size.z * 0.5f}},  // back
        {{size.y, size.z}, {0, 0, 1}, -90.f, {size.x * 0.5f, 0, 0}},   // right (+x)
        {{size.y, size.z}, {0, 0, 1}, 90.f, {-size.x * 0.5f, 0, 0}},   // left
    };
    for (const Face& f : faces) {
        auto plane = primitives::Plane(f.planeSize, color, cells);
        Mat4 m = glm::translate(Mat4(1.f), f.offset);
        if (f.degrees != 0.f) m = glm::rotate(m, f.degrees * d2r, f.axis);
        primitives::Append(*mesh, *plane, m);
    }
    mesh->RecalculateBounds();
    // Until a dent the grids are flat faces: a plain box draws the same for 12 triangles.
    mesh->SetDrawProxy(primitives::Box(size, color));
    return mesh;
}

namespace {

constexpr float kPi = 3.14159265f;

float SignPow(float v, float e) { return std::copysign(std::pow(std::abs(v), e), v); }
float Smooth(float f) {
    f = std::clamp(f, 0.f, 1.f);
    return f * f * (3.f - 2.f * f);
}
Vec4 Shade(Vec4 c, float k) { return Vec4(Vec3(c) * k, c.a); }
// A small deterministic hash in [0, 1) for colour noise and jitter.
float Hash(float x, float y) {
    float h = std::sin(x * 127.1f + y * 311.7f) * 43758.5453f;
    return h - std::floor(h);
}

// A tube along z whose cross-section is a superellipse (a rounded box) between a bottom and a
// top that change along the length; its ends close where the half width reaches zero. Stations
// crowd toward the ends, where a car's lights and bumpers are.
struct Loft {
    int stations = 48, ring = 32;
    float zMin = -1.f, zMax = 1.f;
    float exponent = 5.f;                                       // of the cross-section: 2 an ellipse, higher squarer
    float taper = 0.f;                                          // the top this much narrower than the bottom
    std::function<float(float)> halfWidth, bottom, top;         // of t in [-1, 1] along the length
    std::function<Vec4(const Vec3&, float t, float up)> paint;  // up: -1 bottom ... 1 top
    std::function<Vec3(const Vec3&)> shape;                     // a last touch per vertex
    std::vector<int> rows;                                      // of the ring's 0..ring, the ones kept (empty: all)
};

std::shared_ptr<Mesh> BuildLoft(const Loft& L) {
    const int ringSteps = L.rows.empty() ? L.ring : static_cast<int>(L.rows.size()) - 1;
    std::vector<Vec3> v;
    std::vector<Vec4> col;
    std::vector<uint32_t> tri;
    std::vector<float> centreY;
    const float mid = (L.zMin + L.zMax) * 0.5f, half = (L.zMax - L.zMin) * 0.5f;
    const float e = 2.f / L.exponent;
    for (int i = 0; i <= L.stations; ++i) {
        const float s = -1.f + 2.f * static_cast<float>(i) / static_cast<float>(L.stations);
        const float t = std::sin(s * kPi * 0.5f);
        const float z = mid + t * half;
        const float hw = std::max(L.halfWidth(t), 0.f), yb = L.bottom(t), yt = std::max(L.top(t), yb + 1e-3f);
        const float yc = (yb + yt) * 0.5f, hh = (yt - yb) * 0.5f;
        centreY.push_back(yc);
        for (int k = 0; k <= ringSteps; ++k) {
            const int j = L.rows.empty() ? k : L.rows[static_cast<size_t>(k)];
            const float th = -kPi * 0.5f + 2.f * kPi * static_cast<float>(j) / static_cast<float>(L.ring);
            const float cs = std::cos(th), sn = std::sin(th);
            float y = yc + hh * SignPow(sn, e);
            float x = hw * SignPow(cs, e) * (1.f - L.taper * (y - yb) / (yt - yb));
            Vec3 p(x, y, z);
            if (L.shape) p = L.shape(p);
            v.push_back(p);
            col.push_back(L.paint ? L.paint(p, t, sn) : Vec4(1.f));
        }
    }
    const uint32_t row = static_cast<uint32_t>(ringSteps + 1);
    auto add = [&](uint32_t a, uint32_t b, uint32_t c, int station) {
        const Vec3 centroid = (v[a] + v[b] + v[c]) / 3.f;
        const Vec3 axis(0.f, centreY[static_cast<size_t>(station)], std::clamp(centroid.z, mid - half * 0.5f, mid + half * 0.5f));
        const Vec3 face = glm::cross(v[b] - v[a], v[c] - v[a]);
        if (glm::dot(face, centroid - axis) < 0.f) std::swap(b, c);
        tri.insert(tri.end(), {a, b, c});
    };
    for (int i = 0; i < L.stations; ++i)
        for (uint32_t j = 0; j < static_cast<uint32_t>(ringSteps); ++j) {
            const uint32_t a = static_cast<uint32_t>(i) * row + j, b = a + row, c = b + 1, d = a + 1;
            add(a, b, c, i);
            add(a, c, d, i);
        }
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices(std::move(v));
    mesh->SetColors(std::move(col));
    mesh->SetTriangles(std::move(tri));
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    return mesh;
}

// A cone standing on the origin, its tip painted from `tipFrom` (share of the height) up.
std::shared_ptr<Mesh> Cone(float radius, float height, Vec4 color, int segments, Vec4 tipColor, float tipFrom) {
    auto m = std::make_shared<Mesh>();
    std::vector<Vec3> v;
    std::vector<Vec4> c;
    std::vector<uint32_t> t;
    const int rings = 3;
    for (int r = 0; r <= rings; ++r) {
        const float f = static_cast<float>(r) / rings;
        for (int s = 0; s < segments; ++s) {
            const float a = 2.f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            v.emplace_back(std::cos(a) * radius * (1.f - f), height * f, std::sin(a) * radius * (1.f - f));
            c.push_back(f >= tipFrom ? tipColor : Shade(color, 0.85f + 0.3f * f));
        }
    }
    const uint32_t n = static_cast<uint32_t>(segments);
    for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
        for (uint32_t s = 0; s < n; ++s) {
            const uint32_t a = r * n + s, b = r * n + (s + 1) % n, cc = a + n, d = b + n;
            t.insert(t.end(), {a, b, d, a, d, cc});
        }
    // The base, facing down.
    const uint32_t centre = static_cast<uint32_t>(v.size());
    v.emplace_back(0.f, 0.f, 0.f);
    c.push_back(Shade(color, 0.6f));
    for (uint32_t s = 0; s < n; ++s) t.insert(t.end(), {centre, (s + 1) % n, s});
    m->SetVertices(std::move(v));
    m->SetColors(std::move(c));
    m->SetTriangles(std::move(t));
    // Winding: (b-a)x(c-a) must point away from the axis; check one side and flip if needed.
    {
        const auto& vv = m->vertices();
        auto tt = m->triangles();
        for (size_t i = 0; i + 2 < tt.size(); i += 3) {
            const Vec3 a = vv[tt[i]], b = vv[tt[i + 1]], cc = vv[tt[i + 2]];
            const Vec3 centroid = (a + b + cc) / 3.f;
            const Vec3 out = tt[i] == centre ? Vec3(0, -1, 0) : Vec3(centroid.x, 0.3f * radius, centroid.z);
            if (glm::dot(glm::cross(b - a, cc - a), out) < 0.f) std::swap(tt[i + 1], tt[i + 2]);
        }
        m->SetTriangles(std::move(tt));
    }
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

// Moves every vertex of `m` by a small deterministic amount (rocks, drifts).
void Jitter(Mesh& m, float amount, float seed) {
    for (Vec3& p : m.MutableVertices()) {
        const float h = Hash(p.x * 3.1f + seed, p.y * 2.3f + p.z * 1.7f);
        p *= 1.f + (h - 0.5f) * amount;
    }
    m.RecalculateNormals();
    m.MarkChanged();
}

}  // namespace

namespace {

// Cars this small on screen (their bounds against the view's height) draw a coarser copy of the
// same shape: the full density is there for dents, which a distant car does not show in detail.
constexpr float kDistantCarShare = 0.2f;
// Each coarser level from this share of the first coarser level's: the second from 40 % of it,
// the coarsest from a sixth.
constexpr float kLevelShare[] = {1.f, 0.4f, 0.16f};

// The faces of a box that can show, for the coarser copies: `faces` holds a bit per face, in the
// order +x, -x, +y, -y, +z, -z; each turns outward.
void AppendBoxFaces(Mesh& into, Vec3 size, Vec4 color, Vec3 centre, unsigned faces) {
    std::vector<Vec3> v = into.vertices(), n = into.normals();
    std::vector<Vec4> c = into.colors();
    std::vector<uint32_t> t = into.triangles();
    const Vec3 h = size * 0.5f;
    for (int f = 0; f < 6; ++f) {
        if (!(faces & (1u << f))) continue;
        const int axis = f / 2;
        const float sign = f % 2 == 0 ? 1.f : -1.f;
        Vec3 out(0.f);
        out[axis] = sign;
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        const uint32_t first = static_cast<uint32_t>(v.size());
        for (auto [a, b] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}}) {
            Vec3 p = centre + out * h[axis];
            p[u] += a * h[u];
            p[w] += b * h[w];
            v.push_back(p);
            n.push_back(out);
            c.push_back(color);
        }
        for (auto [b, cc] : {std::pair{1u, 2u}, {2u, 3u}}) {
            uint32_t x = first + b, y = first + cc;
            if (glm::dot(glm::cross(v[x] - v[first], v[y] - v[first]), out) < 0.f) std::swap(x, y);
            t.insert(t.end(), {first, x, y});
        }
    }
    into.SetVertices(std::move(v));
    into.SetNormals(std::move(n));
    into.SetColors(std::move(c));
    into.SetTriangles(std::move(t));
}

// Level of detail: 0 full (for dents), 1 a quarter of the triangles, 2 a sixteenth, 3 half that.
std::shared_ptr<Mesh> CarBodyMesh(const CarModelStyle& st, int lod) {
    const float W = st.bodySize.x * 0.5f, H = st.bodySize.y, half = st.bodySize.z * 0.5f;
    const float yb = -H * 0.5f, yTop = H * 0.5f;
    const float R = st.wheelRadius;
    const float wz = half - R - 0.25f;  // wheel centres, as the car builder places them
    const float p = st.bluntness;
    auto plan = [=](float t) { return std::pow(std::max(1.f - std::pow(std::abs(t), p), 0.f), 1.f / p); };
    Loft L;
    // The coarser levels keep the steps along the lights need to sit in the ends as they do on
    // the full mesh (with fewer, the end between two steps is a chord inside the curve, and the
    // lights stand out of it wider than they are), eight at the coarsest, and eight sides round
    // (fewer would show a diamond, or a nose drawn to a point); coarsest, the ring's bottom row
    // goes (the underside is a flat face between its neighbours). Every level's steps are steps
    // of the full mesh, so its vertices lie on the full mesh's and take on its dents.
    const int stations[] = {48, 24, 12, 8}, rings[] = {32, 16, 8, 8};
    L.stations = stations[lod];
    L.ring = rings[lod];
    if (lod == 3) L.rows = {1, 2, 3, 4, 5, 6, 7, 9};
    L.zMin = -half;
    L.zMax = half;
    L.exponent = 5.f;
    L.taper = 0.08f;
    L.halfWidth = [=](float t) { return W * plan(t); };
    L.bottom = [=](float t) { return yb + 0.12f * H * Smooth((std::abs(t) - 0.8f) / 0.2f); };
    L.top = [=](float t) {
        const float drop = t > 0.f ? st.noseDrop : st.tailDrop;
        return yTop - drop * H * Smooth((std::abs(t) - 0.35f) / 0.65f);
    };
    const Vec4 paint = st.bodyColor, trim = st.trimColor, well(0.07f, 0.07f, 0.08f, 1.f);
    auto inArch = [=](const Vec3& q) {
        const float dz = std::min(std::abs(q.z - wz), std::abs(q.z + wz));
        return std::abs(q.x) > W * 0.55f && q.y < yb + H * 0.75f && std::hypot(dz, q.y - yb) < R * 1.18f;
    };
    // The arches are recessed, so the wheels sit in wells.
    L.shape = [=](const Vec3& q) { return inArch(q) ? Vec3(q.x * 0.86f, q.y, q.z) : q; };
    L.paint = [=](const Vec3& q, float t, float up) {
        if (inArch(Vec3(q.x / 0.86f, q.y, q.z))) return well;
        if (up < -0.75f) return Shade(trim, 0.8f);                                                    // underside
        if (q.y < yb + 0.16f * H) return trim;                                                        // skirts
        if (t > 0.9f && std::abs(q.x) < W * 0.42f && q.y < yb + 0.55f * H) return Shade(trim, 0.6f);  // grille
        // A soft highlight on the upper flanks and the bonnet keeps the paint bright.
        const float k = 0.92f + 0.16f * std::clamp(up, 0.f, 1.f);
        return Shade(paint, k);
    };
    auto body = BuildLoft(L);

    // Lights and bumpers, following the rounded nose and tail.
    auto endZ = [=](float x) { return half * std::pow(std::max(1.f - std::pow(std::abs(x) / W, p), 0.f), 1.f / p); };
    const Vec4 head(1.f, 0.97f, 0.82f, 1.f), tail(0.95f, 0.08f, 0.1f, 1.f), chrome(0.82f, 0.84f, 0.88f, 1.f);
    const float noseTop = yTop - st.noseDrop * H, tailTop = yTop - st.tailDrop * H;
    // The coarser copies keep only the faces that can show at their distances: a light's face
    // and top, a bumper's face, top and ends (the rest lies inside the body or under it); the
    // coarsest, under a dozen pixels across, their faces alone (a top is under a pixel there).
    constexpr unsigned kTop = 1u << 2, kFront = 1u << 4, kBack = 1u << 5, kEnds = 3u;
    auto part = [&](Vec3 size, Vec4 color, Vec3 at, unsigned faces) {
        if (lod < 2)
            primitives::Append(*body, *primitives::Box(size, color, at));
        else
            AppendBoxFaces(*body, size, color, at, lod == 3 ? faces & (kFront | kBack) : faces);
    };
    for (float side : {-1.f, 1.f}) {
        const float lx = side * (W - 0.38f);
        const float hy = std::min(noseTop - 0.12f, yb + 0.62f * H);
        part(Vec3(0.46f, 0.15f, 0.14f), head, Vec3(lx, hy, endZ(lx + side * 0.2f) - 0.03f), kFront | kTop);
        const float ty = std::min(tailTop - 0.12f, yb + 0.66f * H);
        part(Vec3(0.44f, 0.16f, 0.14f), tail, Vec3(lx, ty, -endZ(lx + side * 0.2f) + 0.03f), kBack | kTop);
    }
    for (float end : {-1.f, 1.f}) {
        const float bw = W * 1.7f;
        part(Vec3(bw, 0.2f, 0.26f), trim, Vec3(0.f, yb + 0.14f, end * (endZ(bw * 0.5f) + 0.02f)),
             (end > 0 ? kFront : kBack) | kTop | kEnds);
        if (lod < 2)  // under a pixel tall at the distances the coarser levels show
            primitives::Append(*body, *primitives::Box(Vec3(bw * 0.9f, 0.04f, 0.27f), chrome,
                                                       Vec3(0.f, yb + 0.25f, end * (endZ(bw * 0.5f) + 0.025f))));
    }
    if (st.cargoSize.z > 0.f) {
        // A box on the back: white sides with a band of the body's paint.
        const Vec3 c = st.cargoSize;
        const float z1 = -half + 0.1f, z2 = z1 + c.z;
        Loft box;
        box.stations = std::max(20 >> lod, 5);  // plain along its length; the band needs the ring's rows
        box.ring = 28;
        // Coarser, the rows the band and the flat faces need: the middle of each side (the band's
        // paint), the rows either side of it, and one on each rounded edge.
        if (lod > 0) box.rows = {0, 3, 6, 7, 8, 11, 14, 17, 20, 21, 22, 25, 28};
        box.zMin = z1;
        box.zMax = z2;
        box.exponent = 12.f;
        box.halfWidth = [=](float t) {
            return c.x * 0.5f * std::pow(std::max(1.f - std::pow(std::abs(t), 14.f), 0.f), 1.f / 14.f);
        };
        box.bottom = [=](float) { return yTop - 0.1f; };
        box.top = [=](float) { return yTop - 0.1f + c.y; };
        const Vec4 white(0.94f, 0.95f, 0.97f, 1.f);
        box.paint = [=](const Vec3& q, float, float up) {
            const float h = (q.y - (yTop - 0.1f)) / c.y;
            if (up < -0.9f) return trim;
            return (h > 0.35f && h < 0.55f) ? paint : Shade(white, 0.95f + 0.05f * up);
        };
        primitives::Append(*body, *BuildLoft(box));
    }
    body->RecalculateBounds();
    return body;
}

std::shared_ptr<Mesh> CarCabinMesh(const CarModelStyle& st, int lod) {
    const float cw = st.cabinSize.x * 0.5f, ch = st.cabinSize.y, half = st.cabinSize.z * 0.5f;
    Loft L;
    // Round the cross-section the roof spans three rows of the ring near by (with fewer, its
    // paint would bleed down the glass); far off, two rows, a flat roof between them, and of the
    // base, hidden in the body, only the rows where the glass meets the paint (the ring closes
    // across under them). The rows are rows of the full ring, so they take on its dents.
    const int stations[] = {24, 12, 6, 6};
    L.stations = stations[lod];
    L.ring = 24;
    if (lod == 1) L.rows = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24};
    if (lod == 2) L.rows = {3, 6, 8, 10, 14, 16, 18, 21, 27};
    if (lod == 3) L.rows = {2, 6, 10, 14, 18, 22, 26};
    L.zMin = -half;
    L.zMax = half;
    L.exponent = 4.f;
    L.taper = 0.22f;
    const float sink = 0.12f;  // the base sits inside the body
    auto rise = [=](float t) {
        const float rake = t > 0.f ? st.frontRake : st.rearRake;
        return Smooth((1.f - std::abs(t)) / std::max(rake, 0.02f));
    };
    L.halfWidth = [=](float t) { return cw * std::pow(std::max(1.f - std::pow(std::abs(t), 8.f), 0.f), 1.f / 8.f); };
    L.bottom = [=](float) { return -sink; };
    L.top = [=](float t) { return -sink + 0.05f + (ch + sink - 0.05f) * rise(t); };
    const Vec4 glass = st.cabinColor, paint = st.bodyColor;
    L.paint = [=](const Vec3& q, float t, float up) {
        if (up < -0.3f) return paint;
        if (up > 0.8f && rise(t) > 0.97f) return paint;  // the roof
        // Glass catches the sky toward its top edge.
        const float k = 0.85f + 0.9f * std::clamp(q.y / ch, 0.f, 1.f);
        return Vec4(std::min(glass.r * k, 1.f), std::min(glass.g * k, 1.f), std::min(glass.b * k * 1.05f, 1.f), 1.f);
    };
    return BuildLoft(L);
}

// A cylinder lying along x for a wheel far away: smooth sides of shared vertices, flat ends as
// fans without a middle vertex; `sides` false leaves only the ends (a rim inside a tyre).
void AppendWheelPart(Mesh& into, float radius, float width, Vec4 color, int segments, bool sides, float phase = 0.f) {
    std::vector<Vec3> v = into.vertices(), n = into.normals();
    std::vector<Vec4> c = into.colors();
    std::vector<uint32_t> t = into.triangles();
    const float h = width * 0.5f;
    auto ringAt = [&](float x, Vec3 normal, bool radial) {
        const uint32_t first = static_cast<uint32_t>(v.size());
        for (int i = 0; i < segments; ++i) {
            const float a = phase + 2.f * kPi * static_cast<float>(i) / static_cast<float>(segments);
            const Vec3 d(0.f, std::cos(a), std::sin(a));
            v.push_back(Vec3(x, 0.f, 0.f) + d * radius);
            n.push_back(radial ? d : normal);
            c.push_back(color);
        }
        return first;
    };
    // (b-a)x(c-a) points out of the solid, as the renderer's winding wants.
    auto face = [&](uint32_t a, uint32_t b, uint32_t cc, Vec3 out) {
        if (glm::dot(glm::cross(v[b] - v[a], v[cc] - v[a]), out) < 0.f) std::swap(b, cc);
        t.insert(t.end(), {a, b, cc});
    };
    const uint32_t seg = static_cast<uint32_t>(segments);
    if (sides) {
        const uint32_t r0 = ringAt(-h, Vec3(0.f), true), r1 = ringAt(h, Vec3(0.f), true);
        for (uint32_t i = 0; i < seg; ++i) {
            const uint32_t j = (i + 1) % seg;
            const Vec3 out = (v[r0 + i] + v[r0 + j]) * 0.5f - Vec3(-h, 0.f, 0.f);
            face(r0 + i, r1 + i, r1 + j, out);
            face(r0 + i, r1 + j, r0 + j, out);
        }
    }
    for (float side : {-1.f, 1.f}) {
        const uint32_t r = ringAt(side * h, Vec3(side, 0.f, 0.f), false);
        for (uint32_t i = 1; i + 1 < seg; ++i) face(r, r + i, r + i + 1, Vec3(side, 0.f, 0.f));
    }
    into.SetVertices(std::move(v));
    into.SetNormals(std::move(n));
    into.SetColors(std::move(c));
    into.SetTriangles(std::move(t));
}

std::shared_ptr<Mesh> WheelMesh(float radius, int lod) {
    const int tyre[] = {18, 10, 6, 4}, rim[] = {12, 8, 4, 4}, hub[] = {8, 6, 0, 0};
    const Vec4 tyreColor(0.1f, 0.1f, 0.11f, 1.f), rimColor(0.85f, 0.86f, 0.9f, 1.f);
    auto mesh = std::make_shared<Mesh>();
    if (lod >= 1) {
        // Smaller: the tyre, and the rim and hub as the discs that show beside it (their sides
        // stand out of the tyre by a hundredth of a unit or two). Coarsest, a few pixels across,
        // a square of the wheel's height with a square rim.
        const float phase = tyre[lod] == 4 ? kPi * 0.25f : 0.f, corner = tyre[lod] == 4 ? std::sqrt(2.f) : 1.f;
        AppendWheelPart(*mesh, radius * corner, 0.32f, tyreColor, tyre[lod], true, phase);
        AppendWheelPart(*mesh, radius * 0.62f * corner, 0.34f, rimColor, rim[lod], false, phase);
        if (hub[lod] > 0) AppendWheelPart(*mesh, radius * 0.24f, 0.37f, Vec4(0.35f, 0.36f, 0.4f, 1.f), hub[lod], false);
        mesh->RecalculateBounds();
        return mesh;
    }
    const Mat4 lie = glm::rotate(Mat4(1.f), -90.f * math::kDeg2Rad, Vec3(0, 0, 1));
    primitives::Append(*mesh, *primitives::Cylinder(radius, 0.32f, tyreColor, tyre[lod]), lie);
    primitives::Append(*mesh, *primitives::Cylinder(radius * 0.62f, 0.34f, rimColor, rim[lod]), lie);
    if (hub[lod] > 0)
        primitives::Append(*mesh, *primitives::Cylinder(radius * 0.24f, 0.37f, Vec4(0.35f, 0.36f, 0.4f, 1.f), hub[lod]), lie);
    mesh->RecalculateBounds();
    return mesh;
}

// For each vertex of `proxy`, the vertex of `source` it lies on (or nearest to; of those on the
// same spot, the one facing most alike, so a box's corners keep their faces), so that the proxy
// can take on the source's dents.
std::shared_ptr<const Mesh::Follow> FollowOf(const Mesh& source, const Mesh& proxy) {
    const auto& sv = source.vertices();
    const auto& sn = source.normals();
    const auto& pv = proxy.vertices();
    const auto& pn = proxy.normals();
    auto follow = std::make_shared<Mesh::Follow>();
    follow->sourceVertices = sv.size();
    if (sv.empty()) return follow;
    // Source vertices bucketed on a grid, searched outward ring by ring until the nearest is
    // certain to be found.
    constexpr float kCell = 0.1f;
    auto cellOf = [](const Vec3& p) { return glm::ivec3(glm::floor(p / kCell)); };
    auto key = [](glm::ivec3 c) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(c.x) & 0x1fffff) << 42) |
               (static_cast<uint64_t>(static_cast<uint32_t>(c.y) & 0x1fffff) << 21) | (static_cast<uint32_t>(c.z) & 0x1fffff);
    };
    std::unordered_map<uint64_t, std::vector<uint32_t>> grid;
    for (uint32_t i = 0; i < sv.size(); ++i) grid[key(cellOf(sv[i]))].push_back(i);
    const bool normals = sn.size() == sv.size() && pn.size() == pv.size();
    follow->source.resize(pv.size());
    follow->offset.resize(pv.size());
    for (size_t k = 0; k < pv.size(); ++k) {
        const Vec3 p = pv[k];
        const glm::ivec3 c = cellOf(p);
        uint32_t best = 0;
        float bestD = std::numeric_limits<float>::max(), bestFacing = -2.f;
        for (int reach = 1; reach < 64; ++reach) {
            for (int x = -reach; x <= reach; ++x)
                for (int y = -reach; y <= reach; ++y)
                    for (int z = -reach; z <= reach; ++z) {
                        if (std::max({std::abs(x), std::abs(y), std::abs(z)}) < reach && reach > 1) continue;  // searched
                        auto it = grid.find(key(c + glm::ivec3(x, y, z)));
                        if (it == grid.end()) continue;
                        for (uint32_t i : it->second) {
                            const float d = glm::distance(sv[i], p);
                            const float facing = normals ? glm::dot(sn[i], pn[k]) : 0.f;
                            if (d < bestD - 1e-5f || (d < bestD + 1e-5f && facing > bestFacing)) {
                                bestD = std::min(d, bestD);
                                bestFacing = facing;
                                best = i;
                            }
                        }
                    }
            // Everything nearer than `reach - 1` cells has been seen.
            if (bestD <= static_cast<float>(reach - 1) * kCell) break;
        }
        follow->source[k] = best;
        follow->offset[k] = p - sv[best];
    }
    return follow;
}

// The full mesh with its coarser copies for when it shows small: `make(lod)` for levels 0 to 3,
// level 1 below `share` of the view's height, each further level below its kLevelShare of that.
// The copies follow the full mesh's dents.
std::shared_ptr<Mesh> WithDistant(const std::function<std::shared_ptr<Mesh>(int)>& make, float share) {
    constexpr int kLevels = 4;
    std::shared_ptr<Mesh> level[kLevels];
    for (int i = 0; i < kLevels; ++i) level[i] = make(i);
    for (int i = kLevels - 1; i > 0; --i) {
        level[i]->name = level[0]->name;
        level[i]->SetFollow(FollowOf(*level[0], *level[i]));
        if (i + 1 < kLevels) level[i]->SetDistantProxy(level[i + 1], share * kLevelShare[i]);
    }
    level[0]->SetDistantProxy(level[1], share);
    return level[0];
}

}  // namespace

std::shared_ptr<Mesh> CarBody(const CarModelStyle& st) {
    return WithDistant([&](int lod) { return CarBodyMesh(st, lod); }, kDistantCarShare);
}

std::shared_ptr<Mesh> CarCabin(const CarModelStyle& st) {
    // Its bounds are about half the body's, a wheel's a quarter: each switches with its car.
    return WithDistant([&](int lod) { return CarCabinMesh(st, lod); }, kDistantCarShare * 0.55f);
}

std::shared_ptr<Mesh> Wheel(float radius) {
    return WithDistant([&](int lod) { return WheelMesh(radius, lod); }, kDistantCarShare * 0.25f);
}

namespace {

std::shared_ptr<Mesh> BlobShadowMesh(int seg) {
    auto m = std::make_shared<Mesh>();
    std::vector<Vec3> v{Vec3(0.f)};
    std::vector<Vec4> c{Vec4(0.f, 0.f, 0.f, 0.6f)};
    std::vector<uint32_t> t;
    for (int ring = 1; ring <= 2; ++ring) {
        const float r = ring == 1 ? 0.36f : 0.5f;
        for (int s = 0; s < seg; ++s) {
            const float a = 2.f * kPi * static_cast<float>(s) / seg;
            v.emplace_back(std::cos(a) * r, 0.f, std::sin(a) * r);
            c.emplace_back(0.f, 0.f, 0.f, ring == 1 ? 0.5f : 0.f);
        }
    }
    const uint32_t n = seg;
    for (uint32_t s = 0; s < n; ++s) {
        const uint32_t a = 1 + s, b = 1 + (s + 1) % n;
        t.insert(t.end(), {0u, b, a});
        t.insert(t.end(), {a, b, b + n, a, b + n, a + n});
    }
    // Face up: (b-a)x(c-a) along +y.
    for (size_t i = 0; i + 2 < t.size(); i += 3)
        if (glm::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]).y < 0.f) std::swap(t[i + 1], t[i + 2]);
    m->SetVertices(std::move(v));
    m->SetColors(std::move(c));
    m->SetTriangles(std::move(t));
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

}  // namespace

std::shared_ptr<Mesh> BlobShadow() {
    // Under a car, its bounds a little wider than the car's: fewer sides as the car goes coarser
    // (the soft rim hides the corners).
    const int sides[] = {24, 16, 10, 8};
    std::shared_ptr<Mesh> level[4];
    for (int i = 0; i < 4; ++i) level[i] = BlobShadowMesh(sides[i]);
    for (int i = 0; i < 3; ++i) level[i]->SetDistantProxy(level[i + 1], kDistantCarShare * 1.25f * kLevelShare[i]);
    return level[0];
}

std::shared_ptr<Mesh> Tree(Vec4 crownColor) {
    auto tree = std::make_shared<Mesh>();
    primitives::Append(*tree, *primitives::Cylinder(0.3f, 2.f, Vec4(0.4f, 0.28f, 0.18f, 1.f), 8),
                       glm::translate(Mat4(1.f), Vec3(0.f, 1.f, 0.f)));
    primitives::Append(*tree, *primitives::Sphere(1.6f, crownColor, 6, 10), glm::translate(Mat4(1.f), Vec3(0.f, 3.2f, 0.f)));
    tree->RecalculateBounds();
    return tree;
}

std::shared_ptr<Mesh> Pine(Vec4 color, bool snow) {
    auto m = std::make_shared<Mesh>();
    primitives::Append(*m, *primitives::Cylinder(0.25f, 1.6f, Vec4(0.42f, 0.28f, 0.18f, 1.f), 6),
                       glm::translate(Mat4(1.f), Vec3(0.f, 0.8f, 0.f)));
    const Vec4 tip = snow ? Vec4(0.97f, 0.98f, 1.f, 1.f) : Shade(color, 1.2f);
    const float tipFrom = snow ? 0.55f : 2.f;
    for (int i = 0; i < 3; ++i) {
        const float fi = static_cast<float>(i);
        primitives::Append(*m, *Cone(2.f - 0.45f * fi, 2.6f - 0.3f * fi, Shade(color, 0.9f + 0.1f * fi), 9, tip, tipFrom),
                           glm::translate(Mat4(1.f), Vec3(0.f, 1.3f + 1.5f * fi, 0.f)));
    }
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Rock(Vec4 color, float size) {
    auto m = primitives::Sphere(size, color, 5, 7);
    Jitter(*m, 0.45f, size);
    for (Vec3& p : m->MutableVertices()) p.y = std::max(p.y * 0.7f, -0.1f * size);
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesa(Vec4 color, Vec3 size) {
    auto m = std::make_shared<Mesh>();
    // Tiers, each a little narrower, in alternating bands of rock.
    float y = 0.f;
    const int tiers = 4;
    for (int i = 0; i < tiers; ++i) {
        const float fi = static_cast<float>(i);
        const float h = size.y / tiers * (i == tiers - 1 ? 0.7f : 1.f);
        const float k = 1.f - 0.1f * fi;
        const Vec4 band = i % 2 ? Shade(color, 0.82f) : Shade(color, 1.08f);
        primitives::Append(*m, *primitives::Box(Vec3(size.x * k, h, size.z * k), band, Vec3(0.f, y + h * 0.5f, 0.f)));
        y += h;
    }
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Drift(Vec4 color, Vec3 size) {
    auto m = primitives::Sphere(0.5f, color, 6, 10);
    Jitter(*m, 0.2f, size.x);
    for (Vec3& p : m->MutableVertices()) p = Vec3(p.x * size.x, std::max(p.y, -0.05f) * size.y * 2.f, p.z * size.z);
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Cactus(Vec4 color) {
    auto m = std::make_shared<Mesh>();
    primitives::Append(*m, *primitives::Cylinder(0.35f, 3.6f, color, 8), glm::translate(Mat4(1.f), Vec3(0.f, 1.8f, 0.f)));
    for (float side : {-1.f, 1.f}) {
        const float h = side > 0 ? 2.f : 1.5f;
        primitives::Append(*m, *primitives::Box(Vec3(0.8f, 0.4f, 0.4f), color, Vec3(side * 0.5f, h, 0.f)));
        primitives::Append(*m, *primitives::Cylinder(0.22f, 1.2f, Shade(color, 1.1f), 6),
                           glm::translate(Mat4(1.f), Vec3(side * 0.85f, h + 0.5f, 0.f)));
    }
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Building(Vec4 color, Vec4 windowColor, Vec3 size) {
    auto m = std::make_shared<Mesh>();
    primitives::Append(*m, *primitives::Box(size, color, Vec3(0.f, size.y * 0.5f, 0.f)));
    primitives::Append(
        *m, *primitives::Box(Vec3(size.x + 0.3f, 0.4f, size.z + 0.3f), Shade(color, 0.7f), Vec3(0.f, size.y + 0.2f, 0.f)));
    primitives::Append(*m, *primitives::Box(Vec3(size.x + 0.2f, 1.2f, size.z + 0.2f), Shade(color, 0.75f), Vec3(0.f, 0.6f, 0.f)));
    const Vec4 dark = Shade(windowColor, 0.35f);
    auto windowAt = [&](int row, int col) {
        return Hash(static_cast<float>(row) + size.y, static_cast<float>(col) + size.x) > 0.3f;
    };
    // Rows of windows on both long sides and on the ends.
    for (int row = 0; 2.2f + 2.6f * static_cast<float>(row) < size.y - 1.2f; ++row) {
        const float y = 2.2f + 2.6f * static_cast<float>(row) + 0.6f;
        int col = 0;
        for (float z = -size.z * 0.5f + 1.1f; z < size.z * 0.5f - 0.8f; z += 2.f, ++col)
            for (float side : {-1.f, 1.f})
                primitives::Append(*m, *primitives::Box(Vec3(0.12f, 1.3f, 1.1f), windowAt(row, col) ? windowColor : dark,
                                                        Vec3(side * size.x * 0.5f, y, z)));
        col = 0;
        for (float x = -size.x * 0.5f + 1.1f; x < size.x * 0.5f - 0.8f; x += 2.f, ++col)
            for (float end : {-1.f, 1.f})
                primitives::Append(*m, *primitives::Box(Vec3(1.1f, 1.3f, 0.12f), windowAt(row + 7, col) ? windowColor : dark,
                                                        Vec3(x, y, end * size.z * 0.5f)));
    }
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> GuardRail(float length) {
    auto m = std::make_shared<Mesh>();
    const Vec4 steel(0.78f, 0.8f, 0.84f, 1.f), post(0.5f, 0.52f, 0.56f, 1.f);
    primitives::Append(*m, *primitives::Box(Vec3(0.08f, 0.32f, length), steel, Vec3(0.f, 0.72f, 0.f)));
    primitives::Append(*m, *primitives::Box(Vec3(0.1f, 0.06f, length), Vec4(0.95f, 0.3f, 0.2f, 1.f), Vec3(0.f, 0.9f, 0.f)));
    for (float z = -length * 0.5f + 1.f; z < length * 0.5f; z += 4.f)
        primitives::Append(*m, *primitives::Box(Vec3(0.14f, 0.9f, 0.14f), post, Vec3(0.06f, 0.45f, z)));
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> LampPost(float side) {
    auto m = std::make_shared<Mesh>();
    const Vec4 pole(0.35f, 0.37f, 0.42f, 1.f);
    primitives::Append(*m, *primitives::Cylinder(0.12f, 7.f, pole, 6), glm::translate(Mat4(1.f), Vec3(0.f, 3.5f, 0.f)));
    primitives::Append(*m, *primitives::Box(Vec3(1.8f, 0.12f, 0.12f), pole, Vec3(-side * 0.9f, 7.f, 0.f)));
    primitives::Append(*m, *primitives::Box(Vec3(0.7f, 0.18f, 0.4f), Vec4(1.f, 0.95f, 0.7f, 1.f), Vec3(-side * 1.7f, 6.9f, 0.f)));
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Snowman() {
    auto m = std::make_shared<Mesh>();
    const Vec4 snow(0.97f, 0.97f, 1.f, 1.f);
    primitives::Append(*m, *primitives::Sphere(0.8f, snow, 8, 12), glm::translate(Mat4(1.f), Vec3(0, 0.8f, 0)));
    primitives::Append(*m, *primitives::Sphere(0.55f, snow, 8, 12), glm::translate(Mat4(1.f), Vec3(0, 2.f, 0)));
    primitives::Append(*m, *primitives::Box(Vec3(0.12f, 0.12f, 0.4f), Vec4(1.f, 0.5f, 0.1f, 1.f)),
                       glm::translate(Mat4(1.f), Vec3(0, 2.f, 0.6f)));
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> LaneLines(float z0, float length, float zc) {
    auto lines = std::make_shared<Mesh>();
    const Vec4 white(0.95f, 0.95f, 0.92f, 1.f);
    auto dash = primitives::Box(Vec3(0.15f, 0.02f, 3.f), white);
    for (float x : {-4.f, 0.f, 4.f})
        for (float z = z0; z < z0 + length; z += 10.f)
            primitives::Append(*lines, *dash, glm::translate(Mat4(1.f), Vec3(x, 0.01f, z - zc)));
    auto edge = primitives::Box(Vec3(0.25f, 0.02f, length), white);
    for (float x : {-road::kHalfWidth + 0.4f, road::kHalfWidth - 0.4f})
        primitives::Append(*lines, *edge, glm::translate(Mat4(1.f), Vec3(x, 0.01f, 0.f)));
    return lines;
}

std::shared_ptr<Mesh> PickUp(PickUpKind kind, Vec4 color) {
    switch (kind) {
        case PickUpKind::Speed: {
            auto m = std::make_shared<Mesh>();
            for (float z : {-0.35f, 0.35f})
                primitives::Append(*m, *primitives::Box(Vec3(1.2f, 0.25f, 0.35f), color),
                                   glm::rotate(glm::translate(Mat4(1.f), Vec3(0, 0, z)), 0.785f, Vec3(0, 1, 0)));
            m->RecalculateBounds();
            return m;
        }
        case PickUpKind::Money: {
            auto m = std::make_shared<Mesh>();
            primitives::Append(*m, *primitives::Cylinder(0.6f, 0.15f, color, 20), glm::rotate(Mat4(1.f), 1.5708f, Vec3(1, 0, 0)));
            m->RecalculateBounds();
            return m;
        }
        case PickUpKind::Explode: break;
    }
    return primitives::Sphere(0.6f, color, 8, 14);
}

}  // namespace pileup::template_meshes
