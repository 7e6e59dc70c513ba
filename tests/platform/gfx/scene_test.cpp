// Scene components and the scene renderer, through the engine loop.
#include "GfxTest.h"
#include "TestSupport.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Time.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/Light.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/ParticleSystem.h"
#include "platform/gfx/Primitives.h"
#include "platform/gfx/SceneRenderer.h"

namespace pileup::test {

using SceneComponents = pileup::testing::EngineTest;

// Two filters share one box so that a write through the first can be checked against both the
// model and the second filter. Testing mesh for truth or calling sharedMesh() leaves the sharing
// alone; reaching through mesh-> is what splits off a private copy.
TEST_F(SceneComponents, MeshCopiesASharedMeshOnFirstUseOnly) {
    auto model = primitives::Box(Vec3(1.f));
    auto* a = GameObject::Create("a")->AddComponent<MeshFilter>();
    auto* b = GameObject::Create("b")->AddComponent<MeshFilter>();
    a->SetSharedMesh(model);
    b->SetSharedMesh(model);
    EXPECT_TRUE(static_cast<bool>(a->mesh));  // testing for a mesh copies nothing
    EXPECT_EQ(a->sharedMesh(), model);
    EXPECT_FALSE(a->HasOwnMesh());

    // The first -> makes the copy and the second has to reach that same copy, so the vertex write
    // and MarkChanged() land on one mesh.
    a->mesh->MutableVertices()[0].x = 42.f;
    a->mesh->MarkChanged();
    EXPECT_NE(a->sharedMesh(), model);
    EXPECT_TRUE(a->HasOwnMesh());
    // 42 lies far outside a box one unit wide, so the model could hold it only if the write had
    // gone through to the shared mesh.
    EXPECT_NE(model->vertices()[0].x, 42.f);
    EXPECT_EQ(b->sharedMesh(), model);
    std::shared_ptr<Mesh> again = a->mesh();
    EXPECT_EQ(again, a->sharedMesh());  // one copy, kept
    EXPECT_EQ(again->vertices()[0].x, 42.f);

    auto own = primitives::Box(Vec3(2.f));
    b->mesh = own;  // given as its own: no copy
    EXPECT_EQ(b->mesh(), own);
    // Going back to a shared mesh ends the filter's ownership. The local pointer still holds the
    // other box, so that box outlives the switch.
    b->SetSharedMesh(model);
    EXPECT_FALSE(b->HasOwnMesh());

    auto* empty = GameObject::Create("c")->AddComponent<MeshFilter>();
    EXPECT_FALSE(static_cast<bool>(empty->mesh));
    // With nothing to copy, the call has to give null instead of making an empty mesh.
    EXPECT_EQ(empty->mesh(), nullptr);
}

TEST_F(SceneComponents, OnlyEnabledComponentsOnActiveObjectsAreListed) {
    auto* go = GameObject::Create("car");
    auto* mr = go->AddComponent<MeshRenderer>();
    auto* cam = go->AddComponent<Camera>();
    auto* light = go->AddComponent<Light>();
    // The lambda looks at the list afresh on each call and compares addresses only.
    auto listed = [&] {
        auto& v = MeshRenderer::Active();
        return std::find(v.begin(), v.end(), mr) != v.end();
    };
    EXPECT_TRUE(listed());
    EXPECT_EQ(Camera::main(), cam);
    EXPECT_EQ(Light::main(), light);
    mr->SetEnabled(false);
    EXPECT_FALSE(listed());
    mr->SetEnabled(true);
    // The renderer was enabled again just before, so the inactive object is the only thing that
    // can take it off the list here.
    go->SetActive(false);
    EXPECT_FALSE(listed());
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Light::main(), nullptr);
    go->SetActive(true);
    EXPECT_TRUE(listed());
    Destroy(go);
    // A destroyed object goes at the end of a frame, so one frame has to run first. The checks
    // then ask for empty lists, because mr and cam no longer point at live components.
    Frames(1);
    EXPECT_TRUE(MeshRenderer::Active().empty());
    EXPECT_TRUE(Camera::Active().empty());
}

TEST_F(SceneComponents, MainCameraPrefersTheTag) {
    auto* first = GameObject::Create("first")->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), first);
    auto* tagged = GameObject::Create("tagged");
    tagged->tag = "MainCamera";
    auto* main = tagged->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), main);
    // The tag wins only among enabled cameras: with the tagged one off, the choice falls back to
    // the untagged one.
    main->SetEnabled(false);
    EXPECT_EQ(Camera::main(), first);
}

TEST_F(SceneComponents, LightingComesFromTheMainLightAndRenderSettings) {
    // These settings are static and outlive a test, so they are reset here before the first check
    // and again at the end, where the fog mode would otherwise reach later tests.
    RenderSettings::Reset();
    EXPECT_EQ(RenderSettings::Current().lightIntensity, 0.f);  // no light: ambient only
    auto* sun = GameObject::Create("sun");
    sun->transform().SetEulerAngles(Vec3(90.f, 0.f, 0.f));  // straight down
    auto* light = sun->AddComponent<Light>();
    light->intensity = 0.7f;
    RenderSettings::fogMode = FogMode::Exponential;
    Lighting l = RenderSettings::Current();
    // The direction goes through a rotation and picks up rounding, hence the tolerance; the
    // intensity below is passed on unchanged and can be compared exactly.
    EXPECT_NEAR(l.lightDirection.y, -1.f, 1e-5f);
    EXPECT_EQ(l.lightIntensity, 0.7f);
    EXPECT_EQ(l.fogMode, FogMode::Exponential);
    RenderSettings::Reset();
}

TEST_F(SceneComponents, ParticleSystemsFollowTheirObjectOnGameTime) {
    auto* go = GameObject::Create("blast");
    go->transform().SetPosition(Vec3(3, 0, 7));
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->settings.burstCount = 5;
    // Equal minimum and maximum take the chance out: speed 0 keeps particles where they were born,
    // and a lifetime of 1 makes a burst die together.
    ps->settings.speedMin = ps->settings.speedMax = 0.f;
    ps->settings.lifetimeMin = ps->settings.lifetimeMax = 1.f;
    ParticleEffect* asEffect = ps;  // how game code may hold it
    asEffect->Play();
    // Play() emits its burst at once, with no frame in between. The assert also guards the index
    // into particles() below.
    ASSERT_EQ(ps->particleCount(), 5);
    EXPECT_EQ(ps->particles()[0].position, Vec3(3, 0, 7));

    go->transform().SetPosition(Vec3(-2, 1, 0));
    asEffect->Burst(1);
    // The first burst fills indices 0 to 4, so index 5 is the new particle. It is born where the
    // object stands now, not where the effect was started.
    EXPECT_EQ(ps->particles()[5].position, Vec3(-2, 1, 0));

    Time::SetTimeScale(0.f);  // frozen: nobody ages
    // The 90 frames further down are enough to end every particle at normal speed, so 120 would
    // certainly do it if any game time passed here.
    Frames(120);
    EXPECT_EQ(ps->particleCount(), 6);
    Time::SetTimeScale(1.f);
    Frames(90);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());

    // The component is already on, so setting this flag emits nothing by itself. The object has to
    // go off and on again before it plays.
    ps->playOnAwake = true;
    go->SetActive(false);
    go->SetActive(true);  // comes on: plays
    EXPECT_EQ(ps->particleCount(), 5);
    go->SetActive(false);  // goes off: cleared
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(SceneComponents, ParticlesStandStillWhileNothingShowsTheFrames) {
    auto* ps = GameObject::Create("smoke")->AddComponent<ParticleSystem>();
    ps->settings.burstCount = 3;
    ps->settings.lifetimeMin = ps->settings.lifetimeMax = 0.5f;
    ps->Play();
    Engine::Get().framesShown = false;
    Frames(60);
    EXPECT_EQ(ps->particleCount(), 3);  // never aged: nobody would see them
    Engine::Get().framesShown = true;
    // The same 60 frames that left all three particles alive now end them, so the flag alone makes
    // the difference.
    Frames(60);
    EXPECT_EQ(ps->particleCount(), 0);
    // A test reset shows frames again.
    Engine::Get().framesShown = false;
    Engine::Get().ResetForTests();
    EXPECT_TRUE(Engine::Get().framesShown);
}

// The renderer on a scene, driven by Engine frames.
class SceneRenderTest : public GfxTest {
protected:
    void SetUp() override {
        // Objects left by an earlier test would be drawn and counted too, so the engine is emptied
        // before the scene is built.
        Engine::Get().ResetForTests();
        GfxTest::SetUp();
        // A skip inside the base SetUp returns only from that function. Without this check the
        // lines below would go on to use a renderer that may not exist.
        if (IsSkipped()) return;
        scene = std::make_unique<SceneRenderer>(*renderer);
        scene->SetTarget(target.get());
        // Once attached, the scene is drawn by Engine::Frame(), so the tests only advance the
        // engine and then read the picture back.
        scene->Attach();
        auto* camObj = GameObject::Create("Main Camera");
        camObj->tag = "MainCamera";
        cam = camObj->AddComponent<Camera>();
        cam->backgroundColor = kClear;
        auto* cube = GameObject::Create("cube");
        // Four units ahead of the camera the cube covers the middle of the picture and leaves the
        // corners clear. Being unlit, it shows its colour unchanged, so pixels can be compared
        // with plain red.
        cube->transform().SetPosition(Vec3(0, 0, 4));
        cube->AddComponent<MeshFilter>()->SetSharedMesh(primitives::Box(Vec3(1.f)));
        cubeRenderer = cube->AddComponent<MeshRenderer>();
        cubeRenderer->color = Vec4(1, 0, 0, 1);
        cubeRenderer->unlit = true;
    }
    void TearDown() override {
        // The scene renderer was built on the fixture's renderer and target, so it goes first,
        // before the base class tears those down. After a skipped SetUp it is null and the reset
        // does nothing.
        scene.reset();
        Engine::Get().ResetForTests();
        GfxTest::TearDown();
    }
    std::unique_ptr<SceneRenderer> scene;
    // Both pointers only borrow components that belong to their game objects; they are not valid
    // after the object is destroyed or the engine is reset.
    Camera* cam = nullptr;
    MeshRenderer* cubeRenderer = nullptr;
};

TEST_F(SceneRenderTest, DrawsActiveRenderersThroughTheMainCamera) {
    Engine::Get().Frame();
    Image img = scene->ReadFrame();
    EXPECT_TRUE(IsColor(img, kSize / 2, kSize / 2, Vec4(1, 0, 0, 1)));
    EXPECT_TRUE(IsColor(img, 0, 0, kClear));
    EXPECT_EQ(scene->drawnLastFrame(), 1);

    cubeRenderer->color = Vec4(0, 1, 0, 1);
    Engine::Get().Frame();
    EXPECT_TRUE(IsColor(scene->ReadFrame(), kSize / 2, kSize / 2, Vec4(0, 1, 0, 1)));

    cubeRenderer->SetEnabled(false);
    Engine::Get().Frame();
    EXPECT_TRUE(IsColor(scene->ReadFrame(), kSize / 2, kSize / 2, kClear));
    EXPECT_EQ(scene->drawnLastFrame(), 0);

    // Turning the camera away culls the cube before it reaches the GPU.
    cubeRenderer->SetEnabled(true);
    // Half a turn about y points the camera down -z, which puts the cube at z = 4 behind it.
    cam->transform().SetEulerAngles(Vec3(0, 180, 0));
    Engine::Get().Frame();
    EXPECT_EQ(scene->culledLastFrame(), 1);
    EXPECT_EQ(scene->drawnLastFrame(), 0);
}

// The measuring filter leaves out what it refuses and nothing else, and an empty one draws all.
TEST_F(SceneRenderTest, DrawFilterLeavesOutTheMeshesItRefusesAndTheOverlays) {
    auto* other = GameObject::Create("other");
    // This box spans x 0.95 to 1.45 and the cube -0.5 to 0.5, so they do not overlap on screen.
    // With the cube left out, the centre has to show the background.
    other->transform().SetPosition(Vec3(1.2f, 0, 4));
    other->AddComponent<MeshFilter>()->SetSharedMesh(primitives::Box(Vec3(0.5f)));
    auto* otherRenderer = other->AddComponent<MeshRenderer>();
    otherRenderer->color = Vec4(0, 1, 0, 1);
    otherRenderer->unlit = true;
    int overlayRuns = 0;
    scene->AddOverlay([&](Draw2D& ui) {
        // The count tells an overlay that never ran from one that ran but left no visible pixels.
        ++overlayRuns;
        ui.FillRect(Rect{0, 0, 10, 10}, Vec4(1, 1, 1, 1));
    });
    SceneRenderer::DrawFilter noCube;
    // Returning true keeps a mesh. The renderer is recognised by its address.
    noCube.meshes = [&](MeshRenderer& mr) { return &mr != cubeRenderer; };
    noCube.overlays = false;
    scene->SetDrawFilter(noCube);
    Engine::Get().Frame();
    Image img = scene->ReadFrame();
    EXPECT_EQ(scene->drawnLastFrame(), 1);
    EXPECT_TRUE(IsColor(img, kSize / 2, kSize / 2, kClear));
    EXPECT_TRUE(IsColor(img, 3, 3, kClear));
    EXPECT_EQ(overlayRuns, 0);

    scene->SetDrawFilter({});
    Engine::Get().Frame();
    img = scene->ReadFrame();
    EXPECT_EQ(scene->drawnLastFrame(), 2);
    EXPECT_TRUE(IsColor(img, kSize / 2, kSize / 2, Vec4(1, 0, 0, 1)));
    EXPECT_TRUE(IsColor(img, 3, 3, Vec4(1, 1, 1, 1)));
    // The count is still 0 from the filtered frame, so 1 means exactly one run in the frame after
    // the filter was cleared.
    EXPECT_EQ(overlayRuns, 1);
}

TEST_F(SceneRenderTest, OverlaysDrawOnTopInOrderAndCapturesWriteAPng) {
    std::vector<int> order;
    // The overlay with order 2 is added before the one with order 1, so the expected {1, 2} can
    // come only from sorting by that number, not from the order of adding.
    scene->AddOverlay(
        [&](Draw2D& ui) {
            order.push_back(2);
            ui.FillRect(Rect{0, 0, 20, 20}, Vec4(1, 1, 1, 1));
        },
        2);
    int id = scene->AddOverlay(
        [&](Draw2D& ui) {
            order.push_back(1);
            ui.FillRect(Rect{kSize / 2.f - 5, kSize / 2.f - 5, 10, 10}, Vec4(0, 0, 1, 1));  // over the cube
        },
        1);
    std::string path = ::testing::TempDir() + "pileup-scene-capture.png";
    // This only asks for a capture. The file is written during the next frame, so the results are
    // read after Frame().
    scene->CaptureNextFrame(path);
    Engine::Get().Frame();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    ASSERT_TRUE(scene->captureDone());
    ASSERT_TRUE(scene->captureOk()) << scene->captureError();
    Image png;
    ASSERT_TRUE(LoadPng(path, png));
    EXPECT_EQ(png.width, kSize);
    EXPECT_TRUE(IsColor(png, kSize / 2, kSize / 2, Vec4(0, 0, 1, 1)));
    EXPECT_TRUE(IsColor(png, 5, 5, Vec4(1, 1, 1, 1)));
    // 20 pixels right of the centre is past the blue square, which reaches 5, but still on the red
    // cube.
    EXPECT_TRUE(IsColor(png, kSize / 2 + 20, kSize / 2, Vec4(1, 0, 0, 1)));
    std::remove(path.c_str());

    scene->RemoveOverlay(id);
    order.clear();
    // The folder does not exist, so writing fails. The frame still runs its remaining overlay, and
    // captureOk() has to report this capture, not the earlier good one.
    scene->CaptureNextFrame("/nonexistent/dir/shot.png");
    Engine::Get().Frame();
    EXPECT_EQ(order, (std::vector<int>{2}));
    EXPECT_FALSE(scene->captureOk());
    EXPECT_TRUE(Log::Contains("Screenshot failed", LogLevel::Error));
}

TEST_F(SceneRenderTest, WithoutACameraOnlyTheOverlaysShow) {
    Destroy(cam->gameObject());
    Engine::Get().Frame();  // gone at the end of this frame
    Engine::Get().Frame();
    Image img = scene->ReadFrame();
    // The clear colour belonged to the destroyed camera, so the picture is opaque black. The cube
    // is still active but has no view to be drawn through.
    EXPECT_TRUE(IsColor(img, kSize / 2, kSize / 2, Vec4(0, 0, 0, 1)));
}

}  // namespace pileup::test
