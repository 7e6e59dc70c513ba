/*
 * Checks a mesh's normals, bounds, shared vertex arrays, draw proxies and clones. For local
 * recomputes the usual pattern is to move some vertices, copy the mesh, run the local pass on one
 * and the full pass on the other, then compare. Copying after the move gives both the same
 * positions to work from. The later tests hold on to arrays and proxies and watch which calls
 * replace or drop them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "platform/core/MathTypes.h"
#include "platform/core/Mesh.h"

namespace pileup {
namespace {

// One quad facing the viewer at -z (clockwise seen from there) and one bad triangle index.
Mesh Quad() {
    Mesh m;
    m.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    // Triangle (0, 1, 2) has the cross product (0, 1, 0) x (1, 1, 0) = (0, 0, -1), so this order
    // gives normals toward -z. Index 9 lies past the four vertices, so its triangle must add
    // nothing.
    m.SetTriangles({0, 1, 2, 0, 2, 3, 0, 1, 9});
    return m;
}

TEST(Mesh, NormalsBoundsAndChangeCount) {
    Mesh m = Quad();
    uint64_t before = m.ChangeCount();
    m.RecalculateNormals();
    EXPECT_GT(m.ChangeCount(), before);
    ASSERT_EQ(m.normals().size(), 4u);
    for (const auto& n : m.normals()) {
        EXPECT_NEAR(n.z, -1.f, 1e-6f);  // outward, toward the viewer
        EXPECT_NEAR(glm::length(n), 1.f, 1e-6f);
    }
    // RecalculateBounds has not been called yet, so the earlier calls must already have filled the
    // box. Extents are half sizes: a side of length 1 gives 0.5.
    EXPECT_EQ(m.bounds().center, Vec3(0.5f, 0.5f, 0.f));
    EXPECT_EQ(m.bounds().extents, Vec3(0.5f, 0.5f, 0.f));
    // Editing in place and recalculating follows the new shape.
    m.MutableVertices()[2].z = -1.f;
    m.RecalculateBounds();
    EXPECT_EQ(m.bounds().Min().z, -1.f);
    // A vertex no triangle uses gets a unit normal rather than NaN.
    Mesh lone;
    lone.SetVertices({{0, 0, 0}});
    lone.RecalculateNormals();
    EXPECT_EQ(lone.normals()[0], Vec3(0.f, 1.f, 0.f));
}

// A bumpy grid panel, like a car body face, with computed normals.
Mesh Panel(int nx, int nz) {
    Mesh m;
    std::vector<Vec3> v;
    for (int z = 0; z < nz; ++z)
        for (int x = 0; x < nx; ++x)
            v.emplace_back(static_cast<float>(x) * 0.1f, 0.05f * std::sin(static_cast<float>(x * 3 + z)),
                           static_cast<float>(z) * 0.1f);
    std::vector<uint32_t> t;
    for (int z = 0; z + 1 < nz; ++z)
        for (int x = 0; x + 1 < nx; ++x) {
            // Rows are nx apart. With nx = 10, the cell at x = 4, z = 4 has a = 44, b = 45, c =
            // 54, d = 55 and gives (44, 54, 45) and (45, 54, 55), both wound to face up, toward
            // +y.
            const uint32_t a = static_cast<uint32_t>(z * nx + x), b = a + 1, c = a + static_cast<uint32_t>(nx), d = c + 1;
            t.insert(t.end(), {a, c, b, b, c, d});
        }
    m.SetVertices(std::move(v));
    m.SetTriangles(std::move(t));
    // Comes last, as it needs both positions and triangles. Panels therefore start with normals,
    // so the local passes below have old values to update.
    m.RecalculateNormals();
    return m;
}

void ExpectSameNormals(const Mesh& a, const Mesh& b) {
    // Sizes are compared first because the loop indexes both arrays with one counter. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.normals().size(), b.normals().size());
    for (size_t i = 0; i < a.normals().size(); ++i)
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(a.normals()[i][k], b.normals()[i][k], 1e-6f) << "vertex " << i << " axis " << k;
}

TEST(Mesh, NormalsAroundMovedVerticesMatchAFullRecompute) {
    struct Row {
        const char* what;
        std::vector<uint32_t> moved;
    } rows[] = {
        {"a dent in the middle", {44, 45, 46, 54, 55, 56, 64, 65, 66}},
        {"a corner and an edge", {0, 1, 10, 9, 19}},
        {"one vertex", {55}},
        {"an index past the end is ignored", {33, 1000}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Mesh local = Panel(10, 10);
        for (uint32_t i : r.moved)
            if (i < local.vertices().size()) local.MutableVertices()[i] += Vec3(0.01f * static_cast<float>(i % 3), -0.2f, 0.03f);
        Mesh full = local;
        const uint64_t before = local.ChangeCount();
        // Neighbours need new normals too, since they share faces with what moved. Moving only 55
        // also changes the normals of 45, 46, 54, 56, 64 and 65.
        local.RecalculateNormalsAround(r.moved);
        full.RecalculateNormals();
        EXPECT_GT(local.ChangeCount(), before);
        ExpectSameNormals(local, full);
        // A second, overlapping dent on the same mesh.
        for (uint32_t i : {45u, 46u, 47u}) local.MutableVertices()[i].y += 0.3f;
        full = local;
        // This pass starts from normals that the first local pass left, so a vertex it missed or
        // left stale can show up here.
        local.RecalculateNormalsAround({45, 46, 47});
        full.RecalculateNormals();
        ExpectSameNormals(local, full);
    }
}

TEST(Mesh, NormalsAroundOddTrianglesAndCopies) {
    // A repeated index counts the face twice, a bad index is skipped, a lone vertex stays up.
    Mesh odd;
    odd.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {5, 5, 5}});
    // The faces are (0, 1, 2), (0, 2, 3), the repeated (0, 0, 1), which has no area, and (2, 3,
    // 9), whose last index is past the five vertices.
    odd.SetTriangles({0, 1, 2, 0, 2, 3, 0, 0, 1, 2, 3, 9});
    odd.RecalculateNormals();
    odd.MutableVertices()[2].z = -0.5f;
    odd.MutableVertices()[4].x = 7.f;
    Mesh full = odd;
    odd.RecalculateNormalsAround({2, 4});
    full.RecalculateNormals();
    ExpectSameNormals(odd, full);
    EXPECT_EQ(odd.normals()[4], Vec3(0.f, 1.f, 0.f));

    // A copy shares the per-vertex triangle lists until its own topology changes.
    auto a = std::make_shared<Mesh>(Panel(6, 6));
    auto b = a->Clone();
    // The copy is left with one triangle, so lists built for the panel's faces no longer fit it,
    // while the original still needs them.
    b->SetTriangles({0, 6, 1});
    b->MutableVertices()[1].y = 1.f;
    b->RecalculateNormalsAround({1});
    Mesh bFull = *b;
    bFull.RecalculateNormals();
    // Only vertex 1 is compared. The full pass also resets vertices that lost their faces, which a
    // pass around vertex 1 is not asked to reach.
    EXPECT_NEAR(glm::length(b->normals()[1] - bFull.normals()[1]), 0.f, 1e-6f);
    a->MutableVertices()[7].y = 1.f;
    Mesh aFull = *a;
    a->RecalculateNormalsAround({7});
    aFull.RecalculateNormals();
    ExpectSameNormals(*a, aFull);

    // With no normals yet, every vertex gets one.
    Mesh bare;
    bare.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    bare.SetTriangles({0, 1, 2});
    // Only vertex 0 is named, yet vertex 2 is checked below: with no old normals to keep, a
    // partial update would leave gaps.
    bare.RecalculateNormalsAround({0});
    ASSERT_EQ(bare.normals().size(), 3u);
    EXPECT_NEAR(bare.normals()[2].z, -1.f, 1e-6f);
}

// Many dents of one mesh in a row, each pass given only the vertices it moved: normals and
// bounds stay those of a full recompute (pushes in, out past the box, and back onto a face).
TEST(Mesh, ManyLocalPassesStayWithTheFullRecompute) {
    Mesh m = Panel(12, 9);
    // The local bounds pass updates an existing box, so the run starts from a full one.
    m.RecalculateBounds();
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps, and the seed is fixed, so each run makes the same dents.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const int n = m.vertexCount();
    for (int dent = 0; dent < 300; ++dent) {
        SCOPED_TRACE(dent);
        // A real copy, taken before the move: RecalculateBoundsAround needs the old positions to
        // tell which vertices have left a face of the box.
        const std::vector<Vec3> before = m.vertices();
        const int centre = static_cast<int>(next() % static_cast<uint32_t>(n));
        std::vector<uint32_t> moved;
        for (int i = 0; i < n; ++i)
            if (glm::length(before[static_cast<size_t>(i)] - before[static_cast<size_t>(centre)]) < 0.25f)
                moved.push_back(static_cast<uint32_t>(i));
        // Cast to int before taking 3 away, or small values would wrap. The step runs from -0.15
        // to 0.15 and can be 0, a dent that moves nothing.
        const float step = static_cast<float>(static_cast<int>(next() % 7u) - 3) * 0.05f;
        for (uint32_t i : moved) {
            // Dents 4, 9, 14 and so on set y to exactly 0, so many vertices share one height and a
            // face of the box can have several vertices on it.
            Vec3& v = m.MutableVertices()[i];
            // Every fifth dent puts the vertices back where they were: onto the old faces.
            v = dent % 5 == 4 ? Vec3(v.x, 0.f, v.z) : v + Vec3(0.f, step, step * 0.5f);
        }
        Mesh full = m;
        m.RecalculateNormalsAround(moved);
        m.RecalculateBoundsAround(moved, before);
        full.RecalculateNormals();
        full.RecalculateBounds();
        ExpectSameNormals(m, full);
        // Exact equality, unlike the normals. ASSERT ends the test at the first bad dent, since
        // later ones would build on a wrong box.
        ASSERT_EQ(m.bounds().center, full.bounds().center);
        ASSERT_EQ(m.bounds().extents, full.bounds().extents);
    }
}

TEST(Mesh, BoundsAroundMovedVertices) {
    struct Row {
        const char* what;
        std::vector<uint32_t> moved;
        Vec3 by;
    } rows[] = {
        {"inside the box", {5}, {0.f, 0.f, 0.01f}},
        {"past a face", {5}, {0.f, -2.f, 0.f}},
        {"the only vertex on a face, inward", {0}, {0.5f, 0.f, 0.f}},
        {"every vertex on a face, inward", {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}, {0.05f, 0.f, 0.f}},
        {"nothing", {}, {1.f, 1.f, 1.f}},
        {"an index past the end", {500}, {1.f, 1.f, 1.f}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Mesh m = Panel(10, 10);
        m.MutableVertices()[0].x = -1.f;  // alone on the low x face
        m.RecalculateBounds();
        m.RecalculateBoundsAround({}, m.vertices());  // counts the faces
        const std::vector<Vec3> before = m.vertices();
        for (uint32_t i : r.moved)
            if (i < before.size()) m.MutableVertices()[i] += r.by;
        Mesh full = m;
        // The list goes in unfiltered, so 500 reaches the mesh although the loop above skipped it.
        // In the row that moves the whole column, vertex 0 goes from x = -1 to -0.95, and that
        // becomes the new low side.
        m.RecalculateBoundsAround(r.moved, before);
        full.RecalculateBounds();
        EXPECT_EQ(m.bounds().center, full.bounds().center);
        EXPECT_EQ(m.bounds().extents, full.bounds().extents);
    }
}

TEST(Mesh, SharedVerticesHoldUntilTheMeshChanges) {
    auto model = std::make_shared<Mesh>(Panel(4, 4));
    const auto first = model->SharedVertices();
    EXPECT_EQ(*first, model->vertices());
    // Compares the pointers, where the line above compares the contents: an unchanged mesh must
    // not build a second array.
    EXPECT_EQ(model->SharedVertices(), first) << "unchanged: the same array";
    auto copy = model->Clone();
    EXPECT_EQ(copy->SharedVertices(), first) << "an unchanged copy hands out the model's array";
    copy->MutableVertices()[3].y += 0.2f;
    // Follows the direct write, so that the next SharedVertices gives a new array with the edit
    // and not the one handed out before.
    copy->MarkChanged();
    const auto dented = copy->SharedVertices();
    EXPECT_NE(dented, first);
    EXPECT_EQ(*dented, copy->vertices());
    EXPECT_EQ(*first, model->vertices()) << "the first array never changes";
    EXPECT_EQ(model->SharedVertices(), first);
    std::vector<Vec3> fewer(model->vertices().begin(), model->vertices().begin() + 5);
    // Replacing the vertices needs no MarkChanged here. The array held in first keeps its 16
    // entries while the model moves on to 5.
    model->SetVertices(fewer);
    EXPECT_EQ(*model->SharedVertices(), fewer);
    EXPECT_EQ(first->size(), 16u) << "held arrays outlive the change";
}

TEST(Mesh, ADrawProxyHoldsUntilTheMeshChanges) {
    auto grid = std::make_shared<Mesh>(Panel(4, 4));
    auto box = std::make_shared<Mesh>(Quad());
    EXPECT_EQ(grid->DrawProxy(), nullptr);
    grid->SetDrawProxy(box);
    grid->MarkDynamic();
    grid->name = "renamed";
    EXPECT_EQ(grid->DrawProxy(), box) << "naming and hints change no vertex";
    auto copy = grid->Clone();
    EXPECT_EQ(copy->DrawProxy(), box) << "an undented copy still looks the same";
    copy->MutableVertices()[3].y += 0.2f;
    copy->MarkChanged();
    EXPECT_EQ(copy->DrawProxy(), nullptr) << "a dent shows the real mesh";
    EXPECT_EQ(grid->DrawProxy(), box) << "the model is not dented";
    // No vertex moves here, but new normals count as a change, and that is enough to drop the
    // proxy.
    grid->RecalculateNormals();
    EXPECT_EQ(grid->DrawProxy(), nullptr);
}

TEST(Mesh, ClonesShareNothing) {
    auto a = std::make_shared<Mesh>(Quad());
    auto b = a->Clone();
    // Written straight through the copy's array with no MarkChanged: the original's vertex must
    // stay at the origin all the same.
    b->MutableVertices()[0] = Vec3(5.f);
    EXPECT_EQ(a->vertices()[0], Vec3(0.f));
}

}  // namespace
}  // namespace pileup
