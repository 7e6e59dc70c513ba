// The camera's preset easing, shortest-way turns, arrival event and tweened moves.
#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "camera/CameraFollow.h"
#include "car/PhysicsLayers.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/gfx/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/tween/Tween.h"

namespace pileup {
namespace {

// Counts arrival events and builds the scene in MakeCamera(), which tests call themselves so they
// can choose the easing speed.
class CameraTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        arrivals = 0;
        sub = Subscription(CameraFollow::OnCameraArrivedDesiredPosition, [this] { ++arrivals; });
    }
    void TearDown() override {
        // Unsubscribed before the engine reset, since the callback captures this fixture and must
        // not be called once the test is over.
        sub.Reset();
        EngineTest::TearDown();
    }
    // Three presets: two on targetA (yaw 350 and 10), one on targetB.
    CameraFollow* MakeCamera(float smoothSpeed = 25.f) {
        targetA = GameObject::Create("A");
        targetB = GameObject::Create("B");
        targetB->transform().SetPosition(Vec3(0, 0, 100));
        World::Get().BeginBatch();
        cam = GameObject::Create("Camera");
        auto* f = cam->AddComponent<CameraFollow>();
        CameraSettings s0, s1, s2;
        s0.SetTarget(&targetA->transform());
        s0.smoothSpeed = smoothSpeed;
        s0.offset = Vec3(0, 10, -10);
        s0.defaultEulerAngles = Vec3(30, 350, 0);
        // Presets 0 and 1 share target and offset and differ only in yaw, so switching between
        // them turns the camera without moving its goal.
        s1 = s0;
        s1.defaultEulerAngles = Vec3(30, 10, 0);
        s2 = s0;
        s2.SetTarget(&targetB->transform());
        f->cameraSettings = {s0, s1, s2};
        World::Get().EndBatch();
        return f;
    }
    // Runs exactly one physics step (frames of 1/60 s, steps of 0.02 s).
    static void Step() {
        // A frame is shorter than a step, so no frame runs two steps, but some run none. Looping
        // on the counter hides that from the tests.
        const int64_t n = Time::fixedStepCount();
        while (Time::fixedStepCount() == n) Engine::Get().Frame();
    }
    Vec3 CamPos() const { return cam->transform().position(); }
    float CamYaw() const { return cam->transform().eulerAngles().y; }

    GameObject* cam = nullptr;
    GameObject* targetA = nullptr;
    GameObject* targetB = nullptr;
    int arrivals = 0;
    Subscription sub;
};

TEST_F(CameraTest, StepAngleTakesTheShorterWay) {
    // Half the signed shortest difference is added to the start and the sum is not wrapped: 350 to
    // 10 is +20, giving 360, and 0 to 270 is -90, giving -45. From 720 to 10 is +10, giving 725.
    // The ambiguous half turn from 0 to 180 goes the positive way.
    struct Case {
        float from, to, expected;
    } cases[] = {{350, 10, 360}, {10, 350, 0}, {0, 180, 90}, {90, 90, 90}, {0, 270, -45}, {720, 10, 725}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        EXPECT_FLOAT_EQ(CameraFollow::StepAngle(c.from, c.to, 0.5f), c.expected);
    }
}

TEST_F(CameraTest, FirstFrameTakesPresetZeroAndOutOfRangeIndicesAreIgnored) {
    CameraFollow* f = MakeCamera();
    // No preset is current until the first frame has run.
    EXPECT_EQ(f->CurrentCameraSettings(), nullptr);
    Frames(1);
    EXPECT_EQ(f->CurrentCameraSettingsIndex(), 0);
    EXPECT_TRUE(f->isCameraSettingChanged);
    // At the default speed of 25 a step covers half the remaining way (25 x 0.02), so 200 steps
    // settle the camera and clear the flag.
    for (int i = 0; i < 200; ++i) Step();
    EXPECT_FALSE(f->isCameraSettingChanged);
    // With three presets, 3 is one past the end and -1 is below the start. Neither may change the
    // index or mark a change as pending.
    for (int bad : {3, -1}) {
        f->SetCameraSettings(bad);
        EXPECT_EQ(f->CurrentCameraSettingsIndex(), 0);
        EXPECT_FALSE(f->isCameraSettingChanged);
    }
}

TEST_F(CameraTest, TurnsFrom350To10ThroughZero) {
    CameraFollow* f = MakeCamera();
    Frames(1);
    for (int i = 0; i < 200; ++i) Step();
    EXPECT_NEAR(CamYaw(), 350.f, 0.01f);
    f->SetCameraSettings(1);
    float turned = 0.f;
    float last = CamYaw();
    for (int i = 0; i < 100; ++i) {
        Step();
        const float yaw = CamYaw();
        // The allowed arc is 350 up to 360 and 0 up to 10, with a little slack. A turn the long
        // way would pass through 180 and fail here.
        EXPECT_TRUE(yaw >= 349.99f || yaw <= 10.01f) << "yaw " << yaw << " at step " << i;
        // Summing the size of each change also catches overshoot or swinging back, which the final
        // yaw alone would not show.
        turned += std::fabs(math::DeltaAngle(last, yaw));
        last = yaw;
    }
    EXPECT_NEAR(CamYaw(), 10.f, 0.01f);
    EXPECT_NEAR(turned, 20.f, 0.05f);  // 20 degrees in all, never the 340 the other way
}

TEST_F(CameraTest, ArrivalIsRaisedOnceOnTheFirstStepWithinOneUnit) {
    CameraFollow* f = MakeCamera(5.f);  // t = 0.1 per step
    Frames(1);
    // From the origin toward (0, 10, -10): 14.14 away; 0.9^n x 14.14 <= 1 first at n = 26.
    int arrivedAt = -1;
    // The loop runs well past the expected step so that a repeated event would show up in the
    // count.
    for (int i = 1; i <= 60; ++i) {
        Step();
        if (arrivals == 1 && arrivedAt < 0) {
            arrivedAt = i;
            EXPECT_LE(math::Distance(CamPos(), f->DesiredPosition()), 1.f);
        }
    }
    EXPECT_EQ(arrivedAt, 26);
    EXPECT_EQ(arrivals, 1);

    // Already within one unit: a preset switch arrives on the very next step, once.
    f->SetCameraSettings(1);
    Step();
    EXPECT_EQ(arrivals, 2);
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(arrivals, 2);

    // A target change arrives too, once the camera has crossed the distance.
    f->SetCameraTarget(&targetB->transform());
    EXPECT_TRUE(f->isCameraTargetChanged);
    // The goal moves 100 units, from z = -10 to z = 90. At a tenth of the remainder per step, the
    // camera comes within one unit after about 44 steps, so 200 leave ample room.
    for (int i = 0; i < 200; ++i) Step();
    EXPECT_EQ(arrivals, 3);
    EXPECT_FALSE(f->isCameraTargetChanged);
}

TEST_F(CameraTest, PresetWithoutTargetLeavesTheCameraWhereItIs) {
    CameraFollow* f = MakeCamera();
    // Cleared before the first frame, so preset 0 is taken up with nothing to follow. The change
    // then stays pending and no arrival is raised.
    f->cameraSettings[0].target.reset();
    cam->transform().SetPosition(Vec3(1, 2, 3));
    Frames(30);
    EXPECT_EQ(CamPos(), Vec3(1, 2, 3));
    EXPECT_TRUE(f->isCameraSettingChanged);
    EXPECT_EQ(arrivals, 0);
    // A destroyed target reads as none.
    f->SetCameraSettings(2);
    // Destroyed before any frame runs with preset 2, so a stale target would show as the camera
    // moving toward z = 90.
    Destroy(targetB);
    Frames(30);
    EXPECT_EQ(CamPos(), Vec3(1, 2, 3));
}

TEST_F(CameraTest, TweenedMoveStopsFollowingAndResumesOnTheNewTarget) {
    CameraFollow* f = MakeCamera();
    Frames(1);
    for (int i = 0; i < 200; ++i) Step();
    // Settling on preset 0 has already raised an arrival, so the tween is judged against this
    // count rather than zero.
    const int before = arrivals;
    bool callerDone = false;
    Tween tw = f->MoveCameraWithTween(&targetB->transform(), 0.5f, Ease::Linear);
    ASSERT_TRUE(tw);
    // The caller's callback must not displace the step that switches following back on, so both
    // are checked once the tween ends.
    tw.OnComplete([&] { callerDone = true; });
    EXPECT_TRUE(Log::Contains("Move Camera With Tween", LogLevel::Info));
    EXPECT_FALSE(f->enabled());
    EXPECT_EQ(f->CurrentCameraSettings()->Target(), &targetB->transform());
    EXPECT_FALSE(f->isCameraTargetChanged);

    const Vec3 from = CamPos();
    RealSeconds(0.25);
    // The goal is targetB plus the offset, (0, 10, 90). Starting from z = -10, the halfway point
    // is z = 40.
    const Vec3 half = (from + Vec3(0, 10, 90)) * 0.5f;
    EXPECT_NEAR(CamPos().z, half.z, 2.f);  // linear, driven by the tween alone
    // Together the two waits make 0.55 s, a few frames beyond the 0.5 s tween.
    RealSeconds(0.3);
    EXPECT_TRUE(callerDone);
    EXPECT_TRUE(f->enabled());
    EXPECT_NEAR(math::Distance(CamPos(), Vec3(0, 10, 90)), 0.f, 1e-3f);
    EXPECT_EQ(arrivals, before);  // a tweened move raises no arrival

    // Following resumes toward the same target: moving it moves the camera.
    targetB->transform().SetPosition(Vec3(0, 0, 110));
    for (int i = 0; i < 200; ++i) Step();
    // The target at z = 110 plus the offset of -10 gives 100.
    EXPECT_NEAR(CamPos().z, 100.f, 0.01f);
}

TEST_F(CameraTest, BlockingSceneryHidesItsVisualWhileInsideTheView) {
    // Scenery: a static box whose first child is its visual; one on the blocking layer, one not.
    auto scenery = [](const char* name, int layer, Vec3 at) {
        GameObject* g = GameObject::Create(name);
        g->SetLayer(layer);
        g->transform().SetPosition(at);
        g->AddComponent<BoxCollider>()->SetSize(Vec3(2.f));
        // The visual child is returned, not the root, because the checks read the child's own
        // active flag.
        return GameObject::Create("Visual", &g->transform());
    };
    GameObject* tree = scenery("Tree", layers::kScenery, Vec3(0, 0, 10));
    GameObject* car = scenery("Car", layers::kCivilian, Vec3(3, 0, 10));
    World::Get().BeginBatch();
    GameObject* view = GameObject::Create("View");
    auto* body = view->AddComponent<Rigidbody>();
    // A kinematic body ignores gravity, so the view stays where the test puts it.
    body->SetIsKinematic(true);
    auto* box = view->AddComponent<BoxCollider>();
    // Along z the box reaches 2 either way and the scenery spans 9 to 11: no overlap from z = 0,
    // full overlap from z = 10. Its 10 unit width also takes in the car at x = 3, so only the
    // layer can spare the car's visual.
    box->SetSize(Vec3(10.f, 4.f, 4.f));
    box->SetIsTrigger(true);
    view->AddComponent<CameraBlockPreventer>();
    World::Get().EndBatch();
    Frames(3);
    EXPECT_TRUE(tree->activeSelf());

    view->transform().SetPosition(Vec3(0, 0, 10));
    // Overlaps are found by the physics step, so moving the transform needs steps, not just
    // frames, before the result shows.
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_FALSE(tree->activeSelf());
    EXPECT_TRUE(car->activeSelf());  // not blocking scenery

    view->transform().SetPosition(Vec3(0, 0, 40));
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_TRUE(tree->activeSelf());
}

TEST_F(CameraTest, BillboardTurnsWithTheMainCamera) {
    World::Get().BeginBatch();
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->AddComponent<Camera>();
    GameObject* label = GameObject::Create("Label");
    label->AddComponent<Billboard>();
    World::Get().EndBatch();
    camGo->transform().SetEulerAngles(Vec3(30.f, 45.f, 0.f));
    Frames(1);
    EXPECT_LT(math::Angle(label->transform().rotation(), camGo->transform().rotation()), 0.01f);
    // A second orientation shows that the label keeps following and did not just copy the camera
    // once.
    camGo->transform().SetEulerAngles(Vec3(60.f, 200.f, 0.f));
    Frames(1);
    EXPECT_LT(math::Angle(label->transform().rotation(), camGo->transform().rotation()), 0.01f);
}

}  // namespace
}  // namespace pileup
