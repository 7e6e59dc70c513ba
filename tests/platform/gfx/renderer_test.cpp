// The 3D path: camera convention, culling, lighting, uploads, instancing, fog, blending.
#include <glm/gtc/matrix_transform.hpp>

#include <set>

#include "GfxTest.h"
#include "platform/gfx/Primitives.h"

namespace pileup::test {

namespace {
Mat4 At(Vec3 p, Quat q = Quat(1.f, 0.f, 0.f, 0.f), Vec3 s = Vec3(1.f)) {
    return glm::scale(glm::translate(Mat4(1.f), p) * glm::mat4_cast(q), s);
}
std::shared_ptr<Mesh> Triangle(Vec3 a, Vec3 b, Vec3 c) {
    auto m = std::make_shared<Mesh>();
    m->SetVertices({a, b, c});
    m->SetTriangles({0, 1, 2});
    m->RecalculateNormals();
    return m;
}
}  // namespace

using RendererTest = GfxTest;

TEST_F(RendererTest, LitCubeCoversTheCentreAndShadesItsFaces) {
    BeginFrame();
    auto cube = primitives::Box(Vec3(1.f), Vec4(0.9f, 0.6f, 0.3f, 1.f));
    renderer->Submit(cube, At(Vec3(0.f, 0.f, 3.f), math::Euler(25.f, 35.f, 0.f)));
    Image img = EndFrame();
    EXPECT_FALSE(IsColor(img, kSize / 2, kSize / 2, kClear));
    for (auto [x, y] : {std::pair{0, 0}, {kSize - 1, 0}, {0, kSize - 1}, {kSize - 1, kSize - 1}})
        EXPECT_TRUE(IsColor(img, x, y, kClear)) << x << "," << y;
    // Three faces in view, lit from different angles: more than one shade.
    std::set<uint32_t> shades;
    for (int y = 64; y < 192; y += 4)
        for (int x = 64; x < 192; x += 4)
            if (!IsColor(img, x, y, kClear)) {
                const uint8_t* p = img.at(x, y);
                shades.insert(static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]));
            }
    EXPECT_GE(shades.size(), 2u);
    EXPECT_EQ(renderer->stats().drawCalls, 1);
}

TEST_F(RendererTest, LeftHandedFrameAppearsAsExpected) {
    // Looking along +z: +x is to the right and +y is up on screen.
    struct Case {
        Vec3 camEuler;
        Vec3 boxAt;
        int quadrantX;  // -1 left half, 0 centre, +1 right half
        int quadrantY;  // -1 top half, 0 centre, +1 bottom half
    } cases[] = {
        {{0, 0, 0}, {1.5f, 0, 5}, +1, 0},   {{0, 0, 0}, {-1.5f, 0, 5}, -1, 0},
        {{0, 0, 0}, {0, 1.5f, 5}, 0, -1},   {{0, 90, 0}, {5, 0, 0}, 0, 0},  // a positive yaw turns the view toward +x
        {{0, 90, 0}, {5, 0, -1.5f}, +1, 0},                                 // ... with -z then on the right
        {{30, 0, 0}, {0, -3, 5}, 0, 0},                                     // a positive pitch looks down
    };
    auto cube = primitives::Box(Vec3(0.6f), Vec4(1.f));
    for (const Case& c : cases) {
        renderer->Begin(*target);
        renderer->Clear(kClear);
        CameraView cam;
        cam.rotation = math::Euler(c.camEuler);
        renderer->SetCamera(cam);
        renderer->Submit(cube, At(c.boxAt), Vec4(1.f), true);
        Image img = EndFrame();
        long sx = 0, sy = 0, n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (!IsColor(img, x, y, kClear)) sx += x, sy += y, ++n;
        ASSERT_GT(n, 0) << c.boxAt.x << "," << c.boxAt.y << "," << c.boxAt.z;
        float cx = static_cast<float>(sx) / n - kSize / 2.f, cy = static_cast<float>(sy) / n - kSize / 2.f;
        auto side = [](float v) { return v > 20.f ? 1 : v < -20.f ? -1 : 0; };
        EXPECT_EQ(side(cx), c.quadrantX) << "box " << c.boxAt.x << "," << c.boxAt.y << "," << c.boxAt.z;
        EXPECT_EQ(side(cy), c.quadrantY) << "box " << c.boxAt.x << "," << c.boxAt.y << "," << c.boxAt.z;
        // The projection helper agrees with the picture (its y counts from the bottom).
        Vec3 sp = cam.WorldToScreenPoint(c.boxAt, Vec2(kSize));
        EXPECT_NEAR(sp.x - kSize / 2.f, cx, 3.f);
        EXPECT_NEAR(kSize / 2.f - sp.y, cy, 3.f);
        EXPECT_GT(sp.z, 0.f);
        Vec3 dir = cam.ScreenPointToDirection(Vec2(sp.x, sp.y), Vec2(kSize));
        EXPECT_NEAR(glm::dot(dir, glm::normalize(c.boxAt)), 1.f, 1e-4f);
    }
}

TEST_F(RendererTest, ClockwiseTrianglesFaceTheViewerAndMirroringKeepsThem) {
    // Seen from the camera (looking along +z) a -> b -> c runs clockwise.
    Vec3 a(0, 0, 3), b(0, 1, 3), c(1, 0, 3);
    struct Case {
        std::shared_ptr<Mesh> mesh;
        Vec3 scale;
        bool visible;
    } cases[] = {
        {Triangle(a, b, c), Vec3(1.f), true},
        {Triangle(a, c, b), Vec3(1.f), false},
        {Triangle(a, b, c), Vec3(-1.f, 1.f, 1.f), true},  // mirrored by the model matrix
        {Triangle(a, c, b), Vec3(-1.f, 1.f, 1.f), false},
    };
    for (const Case& cs : cases) {
        BeginFrame();
        renderer->Submit(cs.mesh, At(Vec3(0.f), Quat(1.f, 0.f, 0.f, 0.f), cs.scale));
        Image img = EndFrame();
        EXPECT_EQ(CountNotClear(img, 0, 0, kSize, kSize) > 0, cs.visible) << "scale x " << cs.scale.x;
    }
    // The normal the mesh computes for the visible winding points back at the camera.
    EXPECT_LT(cases[0].mesh->normals()[0].z, 0.f);
}

TEST_F(RendererTest, ChangedMeshesAreUploadedAgainAndOnlyThen) {
    for (bool dynamic : {false, true}) {
        auto mesh = primitives::Box(Vec3(0.8f), Vec4(1.f), Vec3(-0.8f, 0.f, 4.f));
        if (dynamic) mesh->MarkDynamic();
        BeginFrame();
        renderer->Submit(mesh, Mat4(1.f));
        Image before = EndFrame();
        EXPECT_EQ(renderer->stats().uploads, 1);
        ASSERT_GT(CountNotClear(before, 0, 0, kSize / 2, kSize), 0);

        // Moved without telling: the GPU copy stays as it was.
        for (auto& v : mesh->MutableVertices()) v.x += 1.6f;
        BeginFrame();
        renderer->Submit(mesh, Mat4(1.f));
        Image stale = EndFrame();
        EXPECT_EQ(renderer->stats().uploads, 0);
        EXPECT_EQ(stale.pixels, before.pixels);

        mesh->MarkChanged();
        BeginFrame();
        renderer->Submit(mesh, Mat4(1.f));
        Image after = EndFrame();
        EXPECT_EQ(renderer->stats().uploads, 1);
        EXPECT_EQ(CountNotClear(after, 0, 0, kSize / 2 - 8, kSize), 0) << "dynamic " << dynamic;
        EXPECT_GT(CountNotClear(after, kSize / 2 + 8, 0, kSize, kSize), 0) << "dynamic " << dynamic;

        // A different vertex count goes through too.
        primitives::Append(*mesh, *primitives::Box(Vec3(0.5f), Vec4(1.f), Vec3(0.f, 1.2f, 4.f)));
        BeginFrame();
        renderer->Submit(mesh, Mat4(1.f));
        Image grown = EndFrame();
        EXPECT_GT(CountNotClear(grown, 0, 0, kSize, kSize), CountNotClear(after, 0, 0, kSize, kSize));
    }
}

TEST_F(RendererTest, GpuCopiesGoWithTheirMeshes) {
    auto a = primitives::Box(Vec3(1.f));
    auto b = primitives::Box(Vec3(1.f));
    BeginFrame();
    renderer->Submit(a, At(Vec3(-1, 0, 5)));
    renderer->Submit(b, At(Vec3(1, 0, 5)));
    EndFrame();
    EXPECT_EQ(renderer->gpuMeshCount(), 2);
    a.reset();
    BeginFrame();
    EndFrame();
    EXPECT_EQ(renderer->gpuMeshCount(), 1);
    renderer->Release(b.get());
    EXPECT_EQ(renderer->gpuMeshCount(), 0);
    BeginFrame();
    renderer->Submit(b, At(Vec3(1, 0, 5)));
    EndFrame();
    EXPECT_EQ(renderer->stats().uploads, 1);
}

TEST_F(RendererTest, IdenticalMeshesShareOneDrawCall) {
    auto shared = primitives::Box(Vec3(0.2f));
    BeginFrame();
    for (int i = 0; i < 300; ++i)
        renderer->Submit(shared, At(Vec3((i % 20 - 10) * 0.4f, (i / 20 - 7) * 0.4f, 8.f)),
                         i % 2 ? Vec4(1, 0, 0, 1) : Vec4(0, 1, 0, 1), true);
    Image img = EndFrame();
    EXPECT_EQ(renderer->stats().drawCalls, 1);
    EXPECT_EQ(renderer->stats().instances, 300);
    // Each instance keeps its own tint.
    bool red = false, green = false;
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        red |= img.pixels[i] > 240 && img.pixels[i + 1] < 10;
        green |= img.pixels[i + 1] > 240 && img.pixels[i] < 10;
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(green);

    std::vector<std::shared_ptr<Mesh>> own;
    for (int i = 0; i < 50; ++i) own.push_back(primitives::Box(Vec3(0.2f)));
    BeginFrame();
    for (int i = 0; i < 50; ++i) renderer->Submit(own[static_cast<size_t>(i)], At(Vec3(0, 0, 5.f + i)));
    EndFrame();
    EXPECT_EQ(renderer->stats().drawCalls, 50);
}

// A frame of many triangles goes to the GPU in up to three parts when the hand-over is on
// (a frame of fewer than two parts' worth in one), and draws the same picture however it went:
// overlapping lit, tinted and see-through meshes, the see-through ones last.
TEST_F(RendererTest, AFrameHandedOverInPartsDrawsTheSamePicture) {
    // Meshes of their own, a draw call each, so the parts can end between any two of them.
    std::vector<std::shared_ptr<Mesh>> meshes;
    for (int i = 0; i < 60; ++i)
        meshes.push_back(i % 3 ? primitives::Sphere(0.3f, Vec4(1.f), 12, 16) : primitives::Box(Vec3(0.5f)));
    auto draw = [&](int handOver) {
        renderer->SetHandOver(handOver);
        BeginFrame();
        for (int i = 0; i < 60; ++i) {
            const Vec3 at((i % 10 - 4.5f) * 0.35f, (i / 10 - 2.5f) * 0.35f, 4.f + 0.05f * static_cast<float>(i % 7));
            renderer->Submit(meshes[static_cast<size_t>(i)], At(at, math::Euler(10.f * i, 20.f, 0.f)),
                             Vec4(0.3f + 0.01f * i, 0.8f, 0.5f, i % 5 == 0 ? 0.5f : 1.f));
        }
        return EndFrame();
    };
    const Image whole = draw(0);
    EXPECT_EQ(renderer->stats().handOvers, 0);
    const int triangles = renderer->stats().triangles;
    ASSERT_GT(triangles, 10000);
    struct Case {
        int handOver, parts;
    } cases[] = {{triangles / 2 + 1, 1}, {triangles / 2, 2}, {triangles / 3, 3}, {100, 3}, {1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handOver);
        const Image parts = draw(c.handOver);
        EXPECT_EQ(renderer->stats().handOvers, c.parts - 1);
        EXPECT_EQ(renderer->stats().triangles, triangles);
        EXPECT_EQ(parts.pixels, whole.pixels);
    }
    renderer->SetHandOver(0);
}

TEST_F(RendererTest, AMeshIsDrawnAsItsProxyUntilItChanges) {
    auto sphere = primitives::Sphere(0.5f, Vec4(1.f), 12, 16);
    auto box = primitives::Box(Vec3(1.f));
    sphere->SetDrawProxy(box);
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        if (changed) sphere->MarkChanged();
        BeginFrame();
        renderer->Submit(sphere, At(Vec3(0, 0, 4)));
        EndFrame();
        EXPECT_EQ(renderer->stats().triangles, static_cast<int>((changed ? sphere : box)->triangles().size() / 3));
    }
}

// Coarser copies stand in as a mesh shows smaller (its bounds against the view's height), the
// object's scale counted; a changed mesh (a dented car) and its copies show themselves at any
// distance, while an unchanged copy keeps the stand-ins. Out of view, nothing is drawn.
TEST_F(RendererTest, SmallOnScreenAMeshIsDrawnAsItsDistantProxies) {
    auto full = primitives::Sphere(0.5f, Vec4(1.f), 24, 32);
    auto mid = primitives::Sphere(0.5f, Vec4(1.f), 8, 12);
    auto far = primitives::Box(Vec3(1.f));
    mid->SetDistantProxy(far, 0.04f);
    full->SetDistantProxy(mid, 0.1f);
    auto copy = full->Clone();
    auto tris = [](const std::shared_ptr<Mesh>& m) { return static_cast<int>(m->triangles().size() / 3); };
    // The bounds span 1.73 units: a share of the view's height of 1.5 / distance at 60 degrees.
    struct Case {
        const char* what;
        std::shared_ptr<Mesh> mesh;
        float z, scale;
        int triangles;
    } cases[] = {
        {"near", full, 4.f, 1.f, tris(full)},      {"middle", full, 20.f, 1.f, tris(mid)},
        {"far", full, 60.f, 1.f, tris(far)},       {"far but large", full, 60.f, 3.f, tris(mid)},
        {"copy, far", copy, 60.f, 1.f, tris(far)}, {"behind", full, -60.f, 1.f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BeginFrame();
        renderer->Submit(c.mesh, At(Vec3(0, 0, c.z), Quat(1.f, 0.f, 0.f, 0.f), Vec3(c.scale)));
        EndFrame();
        EXPECT_EQ(renderer->stats().triangles, c.triangles);
    }
    copy->MarkChanged();  // a dent on the copy: the copy shows itself, the original keeps its stand-ins
    for (auto [mesh, triangles] : {std::pair{copy, tris(full)}, {full, tris(far)}}) {
        BeginFrame();
        renderer->Submit(mesh, At(Vec3(0, 0, 60.f)));
        EndFrame();
        EXPECT_EQ(renderer->stats().triangles, triangles);
    }
}

// A dented mesh far away draws a copy of its proxy that takes on the dent, where the proxy says
// which source vertex each of its vertices moves with; a copy kept until the next dent, and the
// full mesh where the proxy cannot follow (no map, or one made for other vertices).
TEST_F(RendererTest, AFarDentedMeshDrawsItsProxyWithTheDent) {
    auto full = primitives::Sphere(0.5f, Vec4(1.f), 24, 32);
    auto far = primitives::Box(Vec3(1.f));
    // Every corner of the box moves with the sphere's first vertex.
    auto follow = std::make_shared<Mesh::Follow>();
    follow->sourceVertices = full->vertices().size();
    for (const Vec3& p : far->vertices()) {
        follow->source.push_back(0);
        follow->offset.push_back(p - full->vertices()[0]);
    }
    far->SetFollow(follow);
    full->SetDistantProxy(far, 0.1f);
    auto car = full->Clone();
    auto tris = [](const std::shared_ptr<Mesh>& m) { return static_cast<int>(m->triangles().size() / 3); };
    // Left of the centre line, right of it, in columns of the picture.
    auto sides = [&](const Image& img) {
        return std::pair{CountNotClear(img, 0, 0, kSize / 2, kSize), CountNotClear(img, kSize / 2, 0, kSize, kSize)};
    };
    // Near enough that the box covers pixels, far enough for the proxy (a share of 1.5 / 25).
    const Mat4 at = At(Vec3(0.f, 0.f, 25.f));
    BeginFrame();
    renderer->Submit(car, at);
    const auto [left0, right0] = sides(EndFrame());
    EXPECT_EQ(renderer->stats().triangles, tris(far));
    ASSERT_GT(left0 + right0, 20);

    car->MutableVertices()[0] += Vec3(1.5f, 0.f, 0.f);  // the dent pushes the whole box right
    car->MarkChanged();
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        BeginFrame();
        renderer->Submit(car, at);
        const auto [left, right] = sides(EndFrame());
        EXPECT_EQ(renderer->stats().triangles, tris(far));
        EXPECT_EQ(left, 0);
        EXPECT_GT(right, left0 + right0 / 2);
        EXPECT_EQ(renderer->stats().uploads, frame == 0 ? 1 : 0);  // the dented copy, made once
    }
    BeginFrame();
    renderer->Submit(full, at);  // the undented original keeps the shared proxy
    EXPECT_EQ(sides(EndFrame()), (std::pair{left0, right0}));

    // A map for a mesh of another vertex count cannot follow: the full dented mesh draws.
    follow->sourceVertices += 1;
    car->MarkChanged();
    BeginFrame();
    renderer->Submit(car, at);
    EndFrame();
    EXPECT_EQ(renderer->stats().triangles, tris(full));
}

TEST_F(RendererTest, FogFadesDistantThingsIntoTheFogColour) {
    auto cube = primitives::Box(Vec3(1.f), Vec4(1.f, 0.f, 0.f, 1.f));
    Lighting l;
    l.fogMode = FogMode::Linear;
    l.fogColor = Vec3(0.f, 1.f, 0.f);
    l.fogStart = 10.f;
    l.fogEnd = 20.f;
    struct Case {
        float z;
        FogMode mode;
        bool fogged;
    } cases[] = {{4.f, FogMode::Linear, false},
                 {30.f, FogMode::Linear, true},
                 {30.f, FogMode::Off, false},
                 {200.f, FogMode::Exponential, true}};
    for (const Case& c : cases) {
        BeginFrame();
        l.fogMode = c.mode;
        l.fogDensity = 0.05f;
        renderer->SetLighting(l);
        renderer->Submit(cube, At(Vec3(0, 0, c.z)), Vec4(1.f), true);
        Image img = EndFrame();
        EXPECT_EQ(IsColor(img, kSize / 2, kSize / 2, Vec4(0, 1, 0, 1), 3), c.fogged) << c.z;
    }
}

// The sky goes behind the ground; where the scene says an opaque ground covers the view, the
// sky is skipped there and the picture stays the same: over the horizon it still shows, and
// past the ground's edge too.
TEST_F(RendererTest, TheSkySkipsWhatTheGroundCoversAndNothingElse) {
    auto ground = primitives::Plane(Vec2(400.f), Vec4(0.3f, 0.6f, 0.2f, 1.f), 4);
    struct View {
        float pitch;  // degrees down from the horizon
        float x;      // along the ground, from its centre
        bool skyShows;
    } views[] = {{80.f, 0.f, false}, {10.f, 0.f, true}, {60.f, 199.f, true}};
    for (const View& v : views) {
        SCOPED_TRACE(::testing::Message() << "pitch " << v.pitch << " at " << v.x);
        Image pictures[2];
        int draws[2] = {0, 0};
        for (int covered = 0; covered < 2; ++covered) {
            renderer->Begin(*target);
            renderer->Clear(kClear);
            CameraView cam;
            cam.position = Vec3(v.x, 5.f, 0.f);
            cam.rotation = glm::angleAxis(v.pitch * math::kDeg2Rad, Vec3(1.f, 0.f, 0.f));
            renderer->SetCamera(cam);
            Lighting l;
            l.fogMode = FogMode::Off;
            l.sky = true;
            if (covered) l.groundCover = Vec4(-200.f, -200.f, 200.f, 200.f);
            renderer->SetLighting(l);
            renderer->Submit(ground, At(Vec3(0.f)), Vec4(1.f), true);
            pictures[covered] = EndFrame();
            draws[covered] = renderer->stats().drawCalls;
        }
        ASSERT_EQ(pictures[0].pixels.size(), pictures[1].pixels.size());
        EXPECT_TRUE(pictures[0].pixels == pictures[1].pixels);
        EXPECT_EQ(draws[1], v.skyShows ? draws[0] : draws[0] - 1);
        EXPECT_EQ(CountNotClear(pictures[1], 0, 0, kSize, kSize), kSize * kSize);  // the sky or the ground everywhere
    }
}

TEST_F(RendererTest, TranslucentTintsBlendOverWhatIsBehind) {
    auto back = primitives::Box(Vec3(4.f, 4.f, 0.1f), Vec4(0, 0, 1, 1));
    auto front = primitives::Box(Vec3(1.f), Vec4(1, 0, 0, 1));
    BeginFrame();
    renderer->Submit(front, At(Vec3(0, 0, 3)), Vec4(1, 1, 1, 0.5f), true);  // submitted first, drawn after
    renderer->Submit(back, At(Vec3(0, 0, 6)), Vec4(1.f), true);
    Image img = EndFrame();
    const uint8_t* p = img.at(kSize / 2, kSize / 2);
    EXPECT_NEAR(p[0], 128, 3);
    EXPECT_NEAR(p[2], 127, 3);
}

TEST_F(RendererTest, BadMeshesAreSkippedWithOneError) {
    Log::Clear();
    auto bad = std::make_shared<Mesh>();
    bad->name = "broken";
    bad->SetVertices({Vec3(0, 0, 3), Vec3(0, 1, 3), Vec3(1, 0, 3)});
    bad->SetTriangles({0, 1, 7});
    auto empty = std::make_shared<Mesh>();
    BeginFrame();
    renderer->Submit(bad, Mat4(1.f));
    renderer->Submit(empty, Mat4(1.f));
    renderer->Submit(nullptr, Mat4(1.f));
    Image img = EndFrame();
    EXPECT_EQ(CountNotClear(img, 0, 0, kSize, kSize), 0);
    EXPECT_TRUE(Log::Contains("broken", LogLevel::Error));
}

}  // namespace pileup::test
