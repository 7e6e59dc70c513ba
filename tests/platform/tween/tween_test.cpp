/*
 * Starts single tweens on transforms, a fake image or plain floats, steps frames of 1/60 s and
 * checks the values written, the callbacks made and the state of the handles. A tween reads its
 * start value when it begins, writes eased values each step, then lands exactly on its target and
 * completes once. Handles outlive their tweens, and calls on a finished one do nothing. Callbacks
 * capture test locals by reference and may start, kill or complete tweens during the step. Final
 * values are compared exactly, halfway values with a tolerance.
 */
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "TweenFixture.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace pileup {
namespace {

using testing::FakeImage;
using testing::TweenTest;

TEST_F(TweenTest, MoveReachesItsEndAtItsDurationAndCompletesOnce) {
    GameObject* go = Make();
    int completed = 0;
    Tween t = Tweens::Move(go->transform(), Vec3(3, 0, -6), 0.5f).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    EXPECT_EQ(Tweens::ActiveCount(), 1);

    Frames(15);  // halfway
    EXPECT_NEAR(go->transform().position().x, 1.5f, 1e-4f);
    EXPECT_NEAR(go->transform().position().z, -3.f, 1e-4f);
    // 29 frames are still short of 0.5 s, so the tween must not have completed; the 30th frame is
    // the one that ends it.
    Frames(14);
    EXPECT_TRUE(t.IsActive());
    EXPECT_EQ(completed, 0);
    Frames(1);  // 30 frames = 0.5 s
    // Exact comparison: the last step has to write the target itself and not a value interpolated
    // close to it.
    EXPECT_EQ(go->transform().position(), Vec3(3, 0, -6));
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(t.IsActive());
    EXPECT_TRUE(t.IsComplete());
    Frames(30);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

// Every kind of target ends on its value and leaves the rest of the pose alone.
TEST_F(TweenTest, TargetsEndOnTheirValues) {
    // One row of the table: start creates the tween under test and check looks at the result. The
    // float goes to start by reference because the tween writes to it, and to check by value.
    struct Case {
        const char* name;
        std::function<Tween(GameObject*, FakeImage*, float&)> start;
        std::function<void(GameObject*, FakeImage*, float)> check;
    };
    auto P = [](GameObject* g) -> Transform& { return g->transform(); };
    const Case cases[] = {
        {"MoveX", [&](GameObject* g, FakeImage*, float&) { return Tweens::MoveX(P(g), 4.f, 0.25f); },
         [](GameObject* g, FakeImage*, float) { EXPECT_EQ(g->transform().position(), Vec3(4, 2, 3)); }},
        {"MoveY", [&](GameObject* g, FakeImage*, float&) { return Tweens::MoveY(P(g), -1.f, 0.25f); },
         [](GameObject* g, FakeImage*, float) { EXPECT_EQ(g->transform().position(), Vec3(1, -1, 3)); }},
        {"MoveZ", [&](GameObject* g, FakeImage*, float&) { return Tweens::MoveZ(P(g), 9.f, 0.25f); },
         [](GameObject* g, FakeImage*, float) { EXPECT_EQ(g->transform().position(), Vec3(1, 2, 9)); }},
        {"ScaleUniform", [&](GameObject* g, FakeImage*, float&) { return Tweens::Scale(P(g), 0.f, 0.25f); },
         [](GameObject* g, FakeImage*, float) { EXPECT_EQ(g->transform().localScale(), Vec3(0)); }},
        {"ScaleVec", [&](GameObject* g, FakeImage*, float&) { return Tweens::Scale(P(g), Vec3(1, 2, 3), 0.25f); },
         [](GameObject* g, FakeImage*, float) { EXPECT_EQ(g->transform().localScale(), Vec3(1, 2, 3)); }},
        {"ScaleX", [&](GameObject* g, FakeImage*, float&) { return Tweens::ScaleX(P(g), 1.2f, 0.25f); },
         [](GameObject* g, FakeImage*, float) { EXPECT_EQ(g->transform().localScale(), Vec3(1.2f, 1, 1)); }},
        {"Fade", [](GameObject*, FakeImage* img, float&) { return Tweens::Fade(*img, 0.6f, 0.25f); },
         [](GameObject*, FakeImage* img, float) { EXPECT_EQ(img->alpha, 0.6f); }},
        {"ToGetterSetter",
         [](GameObject*, FakeImage*, float& v) { return Tweens::To([&v] { return v; }, [&v](float x) { v = x; }, 7.5f, 0.25f); },
         [](GameObject*, FakeImage*, float v) { EXPECT_EQ(v, 7.5f); }},
        {"FloatFromTo",
         [](GameObject*, FakeImage*, float& v) { return Tweens::Float(0.1f, 0.7f, 0.25f, [&v](float x) { v = x; }); },
         [](GameObject*, FakeImage*, float v) { EXPECT_EQ(v, 0.7f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs the set-up again for each row, so that rows do not build on the objects and tweens
        // of the row before.
        SetUp();
        GameObject* g = Make();
        // Three different coordinates, so a write to the wrong axis, or to more than one axis,
        // shows up in the check.
        g->transform().SetPosition(Vec3(1, 2, 3));
        auto* img = g->AddComponent<FakeImage>();
        float value = 2.f;
        // Out-back runs past the target on the way, so the exact end value also shows that no
        // overshoot remains. The 0.25 s end on frame 15, before value goes out of scope.
        Tween t = c.start(g, img, value).SetEase(Ease::OutBack);
        Frames(15);
        EXPECT_TRUE(t.IsComplete());
        c.check(g, img, value);
    }
}

TEST_F(TweenTest, LocalMovesFollowTheParent) {
    GameObject* parent = Make("parent");
    parent->transform().SetPosition(Vec3(10, 0, 0));
    GameObject* child = GameObject::Create("child", &parent->transform());
    // Child and parent move at the same time. The child's tween works in local space, so its world
    // position also picks up the parent's move along z: (10, 2, 5).
    Tweens::LocalMoveY(child->transform(), 2.f, 0.1f);
    Tweens::LocalMove(parent->transform(), Vec3(10, 0, 5), 0.1f);
    Frames(6);
    EXPECT_EQ(child->transform().localPosition(), Vec3(0, 2, 0));
    EXPECT_EQ(child->transform().position(), Vec3(10, 2, 5));
    // World moves land on world positions under a moved parent.
    Tweens::Move(child->transform(), Vec3(0, 0, 0), 0.1f);
    Frames(6);
    EXPECT_EQ(child->transform().position(), Vec3(0, 0, 0));
    // The world target 0 under a parent at (10, 0, 5) means a local position of 0 - (10, 0, 5) =
    // (-10, 0, -5).
    EXPECT_EQ(child->transform().localPosition(), Vec3(-10, 0, -5));
}

// The start value is read when the tween starts, after its delay, not when it is created.
TEST_F(TweenTest, DelayWaitsAndStartValueIsReadAtTheStart) {
    GameObject* go = Make();
    int started = 0;
    // The delay of 0.5 s is 30 frames: the 20 and 9 run below stay short of it, and the next one
    // starts the tween.
    Tweens::MoveX(go->transform(), 10.f, 0.5f).SetDelay(0.5f).SetEase(Ease::Linear).OnStart([&] { ++started; });
    Frames(20);
    go->transform().SetPosition(Vec3(6, 0, 0));  // moved during the delay
    Frames(9);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(go->transform().position().x, 6.f);
    Frames(1);  // the delay ends at 0.5 s
    EXPECT_EQ(started, 1);
    Frames(15);
    // Halfway from 6 to 10 is 8. A start value read at creation would have been 0 and given 5
    // here.
    EXPECT_NEAR(go->transform().position().x, 8.f, 1e-3f);
    Frames(15);
    EXPECT_EQ(go->transform().position().x, 10.f);
}

TEST_F(TweenTest, GameTimeFollowsTheTimeScaleRealTimeDoesNot) {
    GameObject* a = Make("game");
    GameObject* b = Make("real");
    Tween game = Tweens::MoveX(a->transform(), 1.f, 0.5f).SetEase(Ease::Linear);
    Tween real = Tweens::MoveX(b->transform(), 1.f, 0.5f).SetEase(Ease::Linear).SetUpdate(true);
    Frames(6);
    // After 6 frames, 0.1 s of the 0.5 s has passed, which leaves the 0.4 s used in the half-speed
    // part.
    float frozenAt = a->transform().position().x;
    EXPECT_GT(frozenAt, 0.f);

    Time::SetTimeScale(0.f);
    Frames(60);
    EXPECT_EQ(a->transform().position().x, frozenAt);
    // A time scale of 0 is not a pause: the tween stands still but still counts as playing.
    EXPECT_TRUE(game.IsPlaying());
    EXPECT_TRUE(real.IsComplete());
    EXPECT_EQ(b->transform().position().x, 1.f);

    // Half speed: the remaining 0.4 s of game time take 0.8 s.
    Time::SetTimeScale(0.5f);
    // 0.8 s are 48 frames, so the tween is still active after 47 and completes on the next.
    Frames(47);
    EXPECT_TRUE(game.IsActive());
    Frames(1);
    EXPECT_TRUE(game.IsComplete());
}

TEST_F(TweenTest, KillStopsWithoutCompletingAndKillCompleteJumpsToTheEnd) {
    GameObject* go = Make();
    int completeA = 0, completeB = 0, updatesA = 0;
    Tween a = Tweens::MoveX(go->transform(), 10.f, 1.f).OnUpdate([&] { ++updatesA; }).OnComplete([&] { ++completeA; });
    Tween b = Tweens::ScaleY(go->transform(), 3.f, 1.f).OnComplete([&] { ++completeB; });
    Frames(10);
    float x = go->transform().position().x;
    // A plain kill leaves the value where it is, with no jump back to the start or on to the end.
    a.Kill();
    int updatesAtKill = updatesA;
    // With true, the end value is written and the completion callback runs before the call
    // returns, as the next two checks show.
    b.Kill(true);
    EXPECT_EQ(go->transform().localScale().y, 3.f);
    EXPECT_EQ(completeB, 1);
    Frames(60);
    EXPECT_EQ(go->transform().position().x, x);
    EXPECT_EQ(updatesA, updatesAtKill);
    EXPECT_EQ(completeA, 0);
    EXPECT_EQ(completeB, 1);
    EXPECT_FALSE(a.IsActive());
    EXPECT_FALSE(a.IsComplete());
    a.Kill(true);  // a dead handle ignores calls
    b.Kill(true);
    EXPECT_EQ(completeA, 0);
    EXPECT_EQ(completeB, 1);
    // A default-made handle refers to no tween; it answers as inactive and accepts a kill without
    // effect.
    EXPECT_FALSE(Tween().IsActive());
    Tween().Kill(true);
}

TEST_F(TweenTest, KillByTargetTakesOnlyThatTargetsTweens) {
    GameObject* a = Make("a");
    GameObject* b = Make("b");
    auto* img = a->AddComponent<FakeImage>();
    struct Owner : Component {};
    auto* owner = b->AddComponent<Owner>();
    float v = 0.f;
    Tween moveA = Tweens::MoveX(a->transform(), 5.f, 1.f);
    Tween scaleA = Tweens::Scale(a->transform(), 2.f, 1.f);
    Tween fadeA = Tweens::Fade(*img, 0.f, 1.f);
    Tween moveB = Tweens::MoveX(b->transform(), 5.f, 1.f);
    // A float tween has no object of its own to be found by. SetLink ties it to the owner, so that
    // Kill(owner) can reach it.
    Tween linked = Tweens::Float(0.f, 1.f, 1.f, [&v](float x) { v = x; }).SetLink(owner);
    Frames(2);
    EXPECT_TRUE(Tweens::IsTweening(a->transform()));
    // Two, the move and the scale. The fade belongs to the image component and survives, although
    // both sit on the same game object.
    EXPECT_EQ(Tweens::Kill(a->transform()), 2);
    EXPECT_FALSE(Tweens::IsTweening(a->transform()));
    EXPECT_TRUE(fadeA.IsActive());
    EXPECT_EQ(Tweens::Kill(*img), 1);
    EXPECT_EQ(Tweens::Kill(owner), 1);
    EXPECT_FALSE(linked.IsActive());
    EXPECT_TRUE(moveB.IsActive());
    // A game object stands for its transform too.
    EXPECT_EQ(Tweens::Kill(b, true), 1);
    EXPECT_EQ(b->transform().position().x, 5.f);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

// Destroying the object under a running tween ends the tween quietly: no callbacks, no writes.
TEST_F(TweenTest, DestroyingTheTargetMidTweenIsSafe) {
    GameObject* go = Make();
    auto* img = go->AddComponent<FakeImage>();
    struct Owner : Component {
        float value = 0.f;
    };
    GameObject* holder = Make("holder");
    auto* owner = holder->AddComponent<Owner>();
    int callbacks = 0;
    Tween move = Tweens::Move(go->transform(), Vec3(5), 1.f).OnUpdate([&] { ++callbacks; }).OnComplete([&] { ++callbacks; });
    Tween fade = Tweens::Fade(*img, 0.f, 1.f).OnComplete([&] { ++callbacks; });
    // Captures the owner; the link keeps it from running once the owner is gone.
    Tween count = Tweens::Float(0.f, 100.f, 1.f, [owner](float x) { owner->value = x; }).SetLink(owner);
    Frames(10);
    // Counted before the destruction, because the move's update callback has already run on the
    // frames so far.
    int before = callbacks;
    Destroy(go);
    Destroy(owner);
    Frames(1);  // destruction happens at the end of this frame
    // 2 s, twice the tweens' length, so a tween that went on after its target was gone would have
    // made its callbacks by now.
    Frames(120);
    EXPECT_FALSE(move.IsActive());
    EXPECT_FALSE(fade.IsActive());
    EXPECT_FALSE(count.IsActive());
    EXPECT_FALSE(move.IsComplete());
    EXPECT_LE(callbacks, before + 1);  // at most the update of the frame it was destroyed in
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    // Killing by a handle or through a stale pointer afterwards does nothing.
    move.Kill(true);
    count.Complete();
}

// Completion callbacks can start, kill and complete other tweens, and themselves.
TEST_F(TweenTest, CallbacksMayStartAndKillTweens) {
    GameObject* go = Make();
    // The coin-text pulse: up to 1.2 over 0.123 s, then back to exactly 1.
    go->transform().SetLocalScale(Vec3(1));
    int pulses = 0;
    // 0.123 s are 7.38 frames, so each way ends on its 8th frame. The second tween starts from its
    // creator's callback and takes its first step on the next frame, which makes 16.
    Tweens::Scale(go->transform(), 1.2f, 0.123f).OnComplete([&] {
        EXPECT_EQ(go->transform().localScale(), Vec3(1.2f));
        Tweens::Scale(go->transform(), 1.f, 0.123f).OnComplete([&] { ++pulses; });
    });
    EXPECT_EQ(FramesUntil([&] { return pulses == 1; }), 16);  // 8 frames each way at 60 fps
    EXPECT_EQ(go->transform().localScale(), Vec3(1));

    GameObject* other = Make("other");
    Tween victim = Tweens::MoveY(other->transform(), 5.f, 1.f);
    // Declared before it is assigned, so that the update callback can capture the handle and kill
    // its own tween through it.
    Tween selfKiller;
    int updates = 0;
    selfKiller = Tweens::MoveX(go->transform(), 5.f, 1.f).OnUpdate([&] {
        if (++updates == 3) selfKiller.Kill();
    });
    Tween completer = Tweens::MoveZ(go->transform(), 5.f, 1.f);
    int completedOnce = 0;
    // Completes itself from its own update on its first step. The callback must still run only
    // once, although the step was in progress.
    completer.OnUpdate([&] { completer.Complete(); }).OnComplete([&] { ++completedOnce; });
    // 0.05 s are three frames. The expected count of 3 updates relies on selfKiller getting its
    // third update before this completion kills what is left.
    Tweens::Float(0.f, 1.f, 0.05f, [](float) {}).OnComplete([&] {
        victim.Kill();
        Tweens::KillAll();  // kills the others, not this one: it has completed already
    });
    Frames(10);
    EXPECT_EQ(updates, 3);
    EXPECT_FALSE(victim.IsActive());
    EXPECT_EQ(completedOnce, 1);
    EXPECT_EQ(go->transform().position().z, 5.f);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

// Completion callbacks add up and run in order: a component's own step first, the caller's after.
TEST_F(TweenTest, CompletionCallbacksRunInOrderAdded) {
    std::vector<std::string> order;
    // The callback captures t while t is still being initialised. That works because the callback
    // first runs during a later frame, when the handle has been assigned.
    Tween t = Tweens::Float(0.f, 1.f, 0.1f, [](float) {}).OnComplete([&] {
        order.push_back("own");
        // Added while the completion callbacks are already running. It joins the end of the same
        // round, after the caller's, and is not dropped.
        t.OnComplete([&] { order.push_back("added late"); });
    });
    t.OnComplete([&] { order.push_back("caller"); });
    Frames(10);
    EXPECT_EQ(order, (std::vector<std::string>{"own", "caller", "added late"}));
}

// A tween created inside a callback starts on the next frame; one created in a frame before the
// tween phase gets that frame's step.
TEST_F(TweenTest, TweensCreatedInCallbacksStartNextFrame) {
    std::vector<float> values;
    // A duration of 0 completes on the first step, which gives a callback in the middle of frame
    // 1.
    Tweens::Float(0.f, 1.f, 0.f, [](float) {}).OnComplete([&] {
        Tweens::Float(0.f, 1.f, 1.f, [&](float v) { values.push_back(v); }).SetEase(Ease::Linear);
    });
    Frames(1);
    // The inner tween was created during frame 1 and must not be stepped in it. Its first value
    // comes on frame 2 and is 1/60 of the way.
    EXPECT_TRUE(values.empty());
    Frames(1);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NEAR(values[0], 1.f / 60.f, 1e-5f);
}

TEST_F(TweenTest, LoopsRestartAndYoyo) {
    GameObject* go = Make();
    int completed = 0;
    // Each loop lasts 15 frames, one out and one back. Completion belongs to the tween as a whole
    // and comes after the second loop, on frame 30.
    Tweens::MoveX(go->transform(), 1.f, 0.25f).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo).OnComplete([&] { ++completed; });
    Frames(15);  // end of the first loop (0.25 s) and on the way back
    EXPECT_NEAR(go->transform().position().x, 1.f, 1e-3f);
    EXPECT_EQ(FramesUntil([&] { return completed == 1; }), 15);
    EXPECT_EQ(go->transform().position().x, 0.f);  // a yoyo pair ends where it began

    GameObject* r = Make("restart");
    std::vector<float> xs;
    // Three loops of 6 frames, 18 in all. Each restart shows as a value lower than the one before
    // it, and three loops have two such restarts.
    Tweens::MoveX(r->transform(), 1.f, 0.1f).SetEase(Ease::Linear).SetLoops(3).OnUpdate([&] {
        xs.push_back(r->transform().position().x);
    });
    Frames(18);
    EXPECT_EQ(r->transform().position().x, 1.f);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    int drops = 0;
    // The comparison adds 1 for each fall in the recorded positions.
    for (size_t i = 1; i < xs.size(); ++i) drops += xs[i] < xs[i - 1];
    EXPECT_EQ(drops, 2);  // jumped back to the start twice

    GameObject* f = Make("forever");
    Tween forever = Tweens::MoveX(f->transform(), 1.f, 0.1f).SetLoops(-1);
    // 10 s, or 100 loops of 0.1 s, without reaching an end.
    Frames(600);
    EXPECT_TRUE(forever.IsPlaying());
    // An endless tween has no last loop to run to, so completing it puts the value on the target.
    forever.Complete();
    EXPECT_EQ(f->transform().position().x, 1.f);
}

TEST_F(TweenTest, OutBackOvershootsOnTheWay) {
    GameObject* go = Make();
    go->transform().SetLocalScale(Vec3(0));
    float peak = 0.f;
    Tweens::Scale(go->transform(), 1.f, 0.3f).SetEase(Ease::OutBack).OnUpdate([&] {
        // The scale runs from 0 to 1, so it equals the eased progress, and anything above 1 is
        // overshoot. The 18 steps pass close enough to the curve's peak of about 1.1 to exceed
        // 1.05.
        peak = std::max(peak, go->transform().localScale().x);
    });
    Frames(20);
    EXPECT_GT(peak, 1.05f);
    EXPECT_EQ(go->transform().localScale(), Vec3(1));
}

TEST_F(TweenTest, PauseHoldsAndPlayResumes) {
    GameObject* go = Make();
    Tween t = Tweens::MoveX(go->transform(), 1.f, 0.5f).SetEase(Ease::Linear);
    Frames(15);
    t.Pause();
    // A paused tween is not playing but is still active, so its handle stays usable and Play can
    // resume it.
    EXPECT_FALSE(t.IsPlaying());
    EXPECT_TRUE(t.IsActive());
    // Longer than the whole tween, to show that paused time is not counted; after Play the
    // remaining 15 frames are still needed.
    Frames(60);
    EXPECT_NEAR(go->transform().position().x, 0.5f, 1e-4f);
    t.Play();
    Frames(15);
    EXPECT_EQ(go->transform().position().x, 1.f);
}

TEST_F(TweenTest, BadDurationsAreReportedAndTreatedAsZero) {
    GameObject* go = Make();
    int completed = 0;
    // A negative duration and one that is not a number are handled alike: the tween is kept with
    // duration 0, so it lands on its target and completes on the next frame.
    Tweens::MoveX(go->transform(), 4.f, -1.f).OnComplete([&] { ++completed; });
    Tweens::MoveY(go->transform(), 4.f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(Log::Contains("Tween duration", LogLevel::Warning));
    Frames(1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(go->transform().position(), Vec3(4, 4, 0));
}

// Tests start from a clean slate: the engine reset drops tweens of the previous test.
TEST_F(TweenTest, EngineResetDropsEveryTween) {
    int calls = 0;
    Tweens::Float(0.f, 1.f, 1.f, [&](float) { ++calls; });
    Engine::Get().ResetForTests();
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    // If the tween had survived the reset, its setter would have been called on these frames.
    Frames(5);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace pileup
