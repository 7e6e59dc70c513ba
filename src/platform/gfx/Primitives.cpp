/*
 * Builds simple shapes as vertex, normal, colour and index lists, and merges one mesh into
 * another. Each shape fills a Builder with vertices, indexes them clockwise as seen from outside,
 * and hands the lists to a new Mesh through Make. Vertices are shared where shading should be
 * smooth and repeated where a face needs its own normal.
 */
#include "platform/gfx/Primitives.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

namespace pileup::primitives {

namespace {
constexpr float kTau = 6.28318530718f;

// Collects one shape. The lists v, n and c grow together in Add, so an index in t refers to the
// same vertex in each of them.
struct Builder {
    std::vector<glm::vec3> v, n;
    std::vector<glm::vec4> c;
    std::vector<uint32_t> t;
    uint32_t Add(Vec3 p, Vec3 nn, Vec4 col) {
        v.push_back(p);
        n.push_back(nn);
        c.push_back(col);
        return static_cast<uint32_t>(v.size() - 1);
    }
    // Quad a b c d with u x v = outward normal: clockwise seen from outside.
    void Quad(Vec3 center, Vec3 u, Vec3 w, Vec4 col) {
        // u and w are half edges, so the quad spans twice each. Swapping them flips both the
        // normal and the winding, which is how Box turns its opposite faces.
        Vec3 nn = glm::normalize(glm::cross(u, w));
        uint32_t a = Add(center - u - w, nn, col), b = Add(center + u - w, nn, col);
        uint32_t cc = Add(center + u + w, nn, col), d = Add(center - u + w, nn, col);
        t.insert(t.end(), {a, b, cc, a, cc, d});
    }
    // Moves the lists out, so a Builder is good for one mesh.
    std::shared_ptr<Mesh> Make(const char* name) {
        auto m = std::make_shared<Mesh>();
        m->name = name;
        m->SetVertices(std::move(v));
        m->SetNormals(std::move(n));
        m->SetColors(std::move(c));
        m->SetTriangles(std::move(t));
        return m;
    }
};
}  // namespace

std::shared_ptr<Mesh> Box(Vec3 size, Vec4 color, Vec3 center) {
    Builder b;
    Vec3 h = size * 0.5f;
    Vec3 X(h.x, 0, 0), Y(0, h.y, 0), Z(0, 0, h.z);
    // Each pair is ordered so that its cross product points outward: Y x Z is +X here, Z x Y is -X
    // on the next line.
    b.Quad(center + X, Y, Z, color);
    b.Quad(center - X, Z, Y, color);
    b.Quad(center + Y, Z, X, color);
    b.Quad(center - Y, X, Z, color);
    b.Quad(center + Z, X, Y, color);
    b.Quad(center - Z, Y, X, color);
    return b.Make("Box");
}

std::shared_ptr<Mesh> Plane(Vec2 size, Vec4 color, int cells) {
    // At least one cell, which also keeps the divisions below from dividing by zero. Two cells
    // give 3 x 3 vertices and 8 triangles.
    cells = std::max(cells, 1);
    Builder b;
    Vec3 up(0, 1, 0);
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x) {
            float fx = static_cast<float>(x) / static_cast<float>(cells) - 0.5f;
            float fz = static_cast<float>(z) / static_cast<float>(cells) - 0.5f;
            b.Add(Vec3(fx * size.x, 0.f, fz * size.y), up, color);
        }
    const uint32_t row = static_cast<uint32_t>(cells + 1);
    for (uint32_t z = 0; z < static_cast<uint32_t>(cells); ++z)
        for (uint32_t x = 0; x < static_cast<uint32_t>(cells); ++x) {
            uint32_t a = z * row + x, bb = a + 1, c = a + row + 1, d = a + row;
            // z x x = +y: a -> (a + z step) -> (a + z + x) is clockwise seen from above.
            b.t.insert(b.t.end(), {a, d, c, a, c, bb});
        }
    return b.Make("Plane");
}

std::shared_ptr<Mesh> Disc(float radius, Vec4 color, int segments, float inner) {
    segments = std::max(segments, 3);
    Builder b;
    Vec3 up(0, 1, 0);
    for (int i = 0; i < segments; ++i) {
        float a0 = kTau * static_cast<float>(i) / static_cast<float>(segments);
        float a1 = kTau * static_cast<float>(i + 1) / static_cast<float>(segments);
        // Neighbouring segments repeat the vertices on their common edge instead of sharing them.
        Vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
        uint32_t o0 = b.Add(d0 * radius, up, color), o1 = b.Add(d1 * radius, up, color);
        if (inner > 0.f) {
            uint32_t i0 = b.Add(d0 * inner, up, color), i1 = b.Add(d1 * inner, up, color);
            b.t.insert(b.t.end(), {i0, i1, o1, i0, o1, o0});
        } else {
            uint32_t c = b.Add(Vec3(0.f), up, color);
            b.t.insert(b.t.end(), {c, o1, o0});
        }
    }
    return b.Make("Disc");
}

std::shared_ptr<Mesh> Cylinder(float radius, float height, Vec4 color, int segments) {
    segments = std::max(segments, 3);
    Builder b;
    float h = height * 0.5f;
    for (int i = 0; i < segments; ++i) {
        // A segment adds ten vertices: four for the side with radial normals, so the wall shades
        // round, and three for each cap with a vertical normal, so the rim stays sharp.
        float a0 = kTau * static_cast<float>(i) / static_cast<float>(segments);
        float a1 = kTau * static_cast<float>(i + 1) / static_cast<float>(segments);
        Vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
        uint32_t b0 = b.Add(d0 * radius + Vec3(0, -h, 0), d0, color), b1 = b.Add(d1 * radius + Vec3(0, -h, 0), d1, color);
        uint32_t t0 = b.Add(d0 * radius + Vec3(0, h, 0), d0, color), t1 = b.Add(d1 * radius + Vec3(0, h, 0), d1, color);
        b.t.insert(b.t.end(), {b0, t0, t1, b0, t1, b1});
        uint32_t ct = b.Add(Vec3(0, h, 0), Vec3(0, 1, 0), color);
        uint32_t e0 = b.Add(d0 * radius + Vec3(0, h, 0), Vec3(0, 1, 0), color);
        uint32_t e1 = b.Add(d1 * radius + Vec3(0, h, 0), Vec3(0, 1, 0), color);
        b.t.insert(b.t.end(), {ct, e1, e0});
        uint32_t cb = b.Add(Vec3(0, -h, 0), Vec3(0, -1, 0), color);
        uint32_t f0 = b.Add(d0 * radius + Vec3(0, -h, 0), Vec3(0, -1, 0), color);
        uint32_t f1 = b.Add(d1 * radius + Vec3(0, -h, 0), Vec3(0, -1, 0), color);
        b.t.insert(b.t.end(), {cb, f0, f1});
    }
    return b.Make("Cylinder");
}

// Lays out a grid of rings + 1 rows by segments + 1 columns, 13 x 25 = 325 vertices by default.
// The last column repeats the first, so the index loop needs no wrap-around.
std::shared_ptr<Mesh> Sphere(float radius, Vec4 color, int rings, int segments) {
    rings = std::max(rings, 2);
    segments = std::max(segments, 3);
    Builder b;
    for (int r = 0; r <= rings; ++r) {
        float phi = 3.14159265f * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            float th = kTau * static_cast<float>(s) / static_cast<float>(segments);
            Vec3 d(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
            b.Add(d * radius, d, color);
        }
    }
    const uint32_t row = static_cast<uint32_t>(segments + 1);
    for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            uint32_t a = r * row + s, bb = a + 1, c = a + row + 1, d = a + row;
            // At each pole a row shrinks to one point, so one of the two triangles there has no
            // area and draws nothing.
            b.t.insert(b.t.end(), {a, bb, c, a, c, d});
        }
    return b.Make("Sphere");
}

// Works on copies and writes them back at the end, so `part` may be the same mesh as `into`.
void Append(Mesh& into, const Mesh& part, const Mat4& m) {
    std::vector<glm::vec3> v = into.vertices(), n = into.normals();
    std::vector<glm::vec4> c = into.colors();
    std::vector<uint32_t> t = into.triangles();
    // Short normal or colour lists are padded with up and white first, or the part's entries would
    // land on the wrong vertices.
    n.resize(v.size(), glm::vec3(0, 1, 0));
    c.resize(v.size(), glm::vec4(1.f));
    const uint32_t base = static_cast<uint32_t>(v.size());
    // The inverse transpose keeps normals perpendicular under uneven scale; it needs a matrix that
    // can be inverted.
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
    for (size_t i = 0; i < part.vertices().size(); ++i) {
        v.push_back(Vec3(m * Vec4(part.vertices()[i], 1.f)));
        n.push_back(i < part.normals().size() ? glm::normalize(nm * part.normals()[i]) : glm::vec3(0, 1, 0));
        c.push_back(i < part.colors().size() ? part.colors()[i] : glm::vec4(1.f));
    }
    // Part indices count from 0, so they shift by the vertices already there: with 8 present,
    // index 2 becomes 10.
    for (uint32_t i : part.triangles()) t.push_back(base + i);
    into.SetVertices(std::move(v));
    into.SetNormals(std::move(n));
    into.SetColors(std::move(c));
    into.SetTriangles(std::move(t));
}

}  // namespace pileup::primitives
