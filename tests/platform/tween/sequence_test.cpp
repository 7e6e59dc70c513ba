/*
 * Builds timelines of tweens, intervals and callbacks, runs them at 60 frames per second and
 * checks on which frame each item starts, ends or fires. Items are placed with Append, Join,
 * Insert and Prepend before the first frame, since a running sequence refuses changes. Callbacks
 * log the frame number, so an expected value is the item's time in seconds times 60. The lambdas
 * capture test locals by reference, so those locals have to outlive the frames that are run.
 */
#include <string>
#include <vector>

#include "TweenFixture.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace pileup {
namespace {

using testing::FakeImage;
using testing::TweenTest;

// Gives each test a panel with four child elements scaled to zero. Tests that close the panel
// first set the scales to one themselves.
class SequenceTest : public TweenTest {
protected:
    // A panel with four elements at scale zero, the way end-of-run panels start.
    std::vector<GameObject*> elements;
    GameObject* panel = nullptr;
    void SetUp() override {
        TweenTest::SetUp();
        panel = Make("panel");
        elements.clear();
        for (int i = 0; i < 4; ++i) {
            GameObject* e = GameObject::Create("element" + std::to_string(i), &panel->transform());
            e->transform().SetLocalScale(Vec3(0));
            elements.push_back(e);
        }
    }
    // Frame number at the moment of the call. The tests compare it with fixed numbers, so it has
    // to count from zero at the start of each test.
    int Frame() const { return static_cast<int>(Time::frameCount()); }
};

// Element k pops in during [k g, k g + d]: the open half of a panel.
TEST_F(SequenceTest, PanelOpensElementByElement) {
    const float d = 0.2f, g = 0.2f;
    std::vector<int> startFrame(4, -1), endFrame(4, -1);
    Sequence s = Tweens::NewSequence();
    for (int k = 1; k <= 4; ++k) {
        int i = k - 1;
        // Element k starts at k * 0.2 s, so the first begins at 0.2 s and leaves a gap at the
        // front. The index i is captured by value because it is gone when the callbacks run.
        s.Insert(static_cast<float>(k) * g, Tweens::Scale(elements[i]->transform(), 1.f, d)
                                                .SetEase(Ease::OutBack)
                                                .OnStart([&, i] { startFrame[i] = Frame(); })
                                                .OnComplete([&, i] { endFrame[i] = Frame(); }));
    }
    int doneFrame = -1;
    s.OnComplete([&] { doneFrame = Frame(); });
    // The last element starts at 4 * 0.2 = 0.8 s and lasts 0.2 s, so the timeline is 1 s long.
    EXPECT_FLOAT_EQ(s.Duration(), 1.f);

    Frames(12);
    // Frame 12 is the very moment the first element starts, so its scale is still about 0.
    EXPECT_LT(elements[0]->transform().localScale().x, 1e-3f);
    // One frame in, progress is 1/12 and out-back already gives about 0.35, while the second
    // element has 11 frames to wait.
    Frames(1);
    EXPECT_GT(elements[0]->transform().localScale().x, 0.1f);
    EXPECT_EQ(elements[1]->transform().localScale(), Vec3(0));
    Frames(60);
    EXPECT_EQ(startFrame, (std::vector<int>{12, 24, 36, 48}));  // 0.2 s apart at 60 fps
    EXPECT_EQ(endFrame, (std::vector<int>{24, 36, 48, 60}));
    EXPECT_EQ(doneFrame, 60);
    for (GameObject* e : elements) EXPECT_EQ(e->transform().localScale(), Vec3(1));
}

// The close half: last element first, 1.5 times faster, then the panel hides itself; the
// sequence's own completion comes after the hiding step.
TEST_F(SequenceTest, PanelClosesInReverseThenDeactivates) {
    for (GameObject* e : elements) e->transform().SetLocalScale(Vec3(1));
    const float d = 0.2f / 1.5f, g = 0.2f / 1.5f;
    std::vector<int> order;
    Sequence s = Tweens::NewSequence();
    for (int k = 1; k <= 4; ++k) {
        // Turns the slot number into a reversed index: k = 1 gives element 3 and k = 4 gives
        // element 0.
        int i = 4 - k;
        s.Insert(static_cast<float>(k) * g,
                 Tweens::Scale(elements[i]->transform(), 0.f, d).SetEase(Ease::InBack).OnStart([&, i] { order.push_back(i); }));
    }
    // Appended after the inserts, so it lands at the end of the last tween, 0.667 s, once that
    // element has reached zero.
    s.AppendCallback([&] { panel->SetActive(false); });
    bool hiddenAtComplete = false;
    int doneFrame = -1;
    s.OnComplete([&] {
        // Read inside the completion callback, because a check after the frames could not tell
        // which of the two steps came first.
        hiddenAtComplete = !panel->activeSelf();
        doneFrame = Frame();
    });
    Frames(60);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(doneFrame, 40);  // 4 g + d = 0.667 s
    EXPECT_TRUE(hiddenAtComplete);
    for (GameObject* e : elements) EXPECT_EQ(e->transform().localScale(), Vec3(0));
}

// Fade in, a joined pop-in, a callback after both, and a fade out appended after the callback.
TEST_F(SequenceTest, AppendJoinAndCallbackRunAtTheirTimes) {
    auto* img = panel->AddComponent<FakeImage>();
    img->alpha = 0.f;
    Transform& t = elements[0]->transform();
    std::vector<std::string> log;
    Sequence s = Tweens::NewSequence();
    // The fade runs from 0 to 0.2 s. Join starts the scale at the fade's start, and its 0.3 s
    // pushes the end to 0.3 s. The callback therefore sits at 0.3 s (frame 18) and the second fade
    // runs from 0.3 to 0.5 s (frame 30).
    s.Append(Tweens::Fade(*img, 1.f, 0.2f).OnComplete([&] { log.push_back("faded in @" + std::to_string(Frame())); }))
        .Join(Tweens::Scale(t, 1.f, 0.3f).SetEase(Ease::OutBack).OnComplete([&] {
            log.push_back("scaled @" + std::to_string(Frame()));
        }))
        .AppendCallback([&] {
            // Both tweens have landed exactly by now, and the fade out placed at this same time
            // has not yet touched alpha.
            EXPECT_EQ(img->alpha, 1.f);
            EXPECT_EQ(t.localScale(), Vec3(1));
            log.push_back("callback @" + std::to_string(Frame()));
        })
        .Append(Tweens::Fade(*img, 0.f, 0.2f))
        .OnComplete([&] { log.push_back("done @" + std::to_string(Frame())); });
    EXPECT_FLOAT_EQ(s.Duration(), 0.5f);
    Frames(6);
    EXPECT_GT(img->alpha, 0.f);
    EXPECT_GT(t.localScale().x, 0.f);  // joined: both run from the start
    Frames(60);
    EXPECT_EQ(log, (std::vector<std::string>{"faded in @12", "scaled @18", "callback @18", "done @30"}));
    EXPECT_EQ(img->alpha, 0.f);
}

// Children read their start values when the timeline reaches them: a pulse out and back.
TEST_F(SequenceTest, ChildrenStartFromWhereThePreviousLeftOff) {
    Transform& bar = panel->transform();
    float peak = 0.f;
    Sequence s = Tweens::NewSequence();
    // Had the second tween read its start when it was created, it would run from 1 to 1 and the
    // bar would jump back instead of easing.
    s.Append(Tweens::ScaleX(bar, 1.2f, 0.2f)).Append(Tweens::ScaleX(bar, 1.f, 0.2f)).OnUpdate([&] {
        peak = std::max(peak, bar.localScale().x);
    });
    Frames(12);
    EXPECT_EQ(bar.localScale().x, 1.2f);
    // One step into the way back, the scale has left 1.2 but not fallen far, which rules out a
    // jump to the end value.
    Frames(1);
    EXPECT_LT(bar.localScale().x, 1.2f);
    EXPECT_GT(bar.localScale().x, 1.1f);
    Frames(11);
    EXPECT_EQ(bar.localScale(), Vec3(1));
    // Exactly 1.2 is seen only if the update callback runs after the first tween's final write on
    // frame 12.
    EXPECT_EQ(peak, 1.2f);
    EXPECT_TRUE(s.IsComplete());
}

TEST_F(SequenceTest, IntervalsAndInsertedCallbacks) {
    std::vector<std::string> log;
    // Makes a callback that logs a label with the frame it ran on. The label pointer is copied,
    // which is fine for the string literals passed here.
    auto mark = [&](const char* what) { return [&log, this, what] { log.push_back(what + std::to_string(Frame())); }; };
    Sequence s = Tweens::NewSequence();
    // The order of calls matters. A is placed at 0.5 s, then the prepended 0.25 s moves it to 0.75
    // s, frame 45. B is inserted after that, so its 0.1 s is not moved and it fires on frame 6.
    s.AppendInterval(0.5f).AppendCallback(mark("A@")).PrependInterval(0.25f).InsertCallback(0.1f, mark("B@"));
    // No tween yet: Join goes to the last tween start, 0, moved by the prepended interval.
    s.Join(Tweens::MoveX(panel->transform(), 1.f, 0.25f).OnStart(mark("move@")));
    s.OnComplete(mark("done@"));
    // The joined move runs from 0.25 to 0.5 s, inside the existing 0.75 s, so it does not lengthen
    // the timeline.
    EXPECT_FLOAT_EQ(s.Duration(), 0.75f);
    Frames(60);
    EXPECT_EQ(log, (std::vector<std::string>{"B@6", "move@15", "A@45", "done@45"}));
}

TEST_F(SequenceTest, CannotChangeOnceStartedNorTakeAStartedTween) {
    Tween running = Tweens::MoveX(panel->transform(), 1.f, 1.f);
    Sequence s = Tweens::NewSequence();
    s.Append(Tweens::ScaleX(panel->transform(), 2.f, 0.5f));
    // Starts both the sequence and the separate tween, which makes the two calls tested below too
    // late.
    Frames(1);
    s.Append(Tweens::MoveY(panel->transform(), 1.f, 0.5f));
    EXPECT_TRUE(Log::Contains("cannot change a sequence", LogLevel::Warning));
    // The refused append leaves the timeline at the length of its first tween.
    EXPECT_FLOAT_EQ(s.Duration(), 0.5f);

    Log::Clear();
    Sequence other = Tweens::NewSequence();
    other.Append(running);
    EXPECT_TRUE(Log::Contains("before it has started", LogLevel::Warning));
    EXPECT_FLOAT_EQ(other.Duration(), 0.f);
    EXPECT_TRUE(running.IsPlaying());  // still runs on its own
}

// A panel with no elements closes at once: the empty timeline completes on the next frame.
TEST_F(SequenceTest, EmptySequenceCompletesOnTheNextFrame) {
    int done = 0;
    // The handle is a temporary; the sequence keeps running without it. Its callback sits at time
    // 0 and fires on the first frame, not during the building calls.
    Tweens::NewSequence().AppendCallback([&] { panel->SetActive(false); }).OnComplete([&] { ++done; });
    Frames(1);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(SequenceTest, KillFromInsideStopsLaterItems) {
    Sequence s = Tweens::NewSequence();
    int later = 0, completed = 0;
    // Two callbacks share 0.1 s and run in the order they were inserted. The kill in the first
    // must stop the second within the same frame, as well as the tween at 0.2 s and the
    // completion.
    s.InsertCallback(0.1f, [&] { s.Kill(); })
        .InsertCallback(0.1f, [&] { ++later; })
        .Insert(0.2f, Tweens::MoveX(panel->transform(), 1.f, 0.1f))
        .OnComplete([&] { ++completed; });
    // 30 frames are 0.5 s, well past the timeline's end at 0.3 s, so anything that survived the
    // kill would have shown.
    Frames(30);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(panel->transform().position().x, 0.f);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(SequenceTest, CompleteRunsEverythingToTheEnd) {
    int callbacks = 0, completed = 0;
    Sequence s = Tweens::NewSequence();
    s.Append(Tweens::MoveX(panel->transform(), 2.f, 1.f))
        .AppendCallback([&] { ++callbacks; })
        .Append(Tweens::Scale(elements[0]->transform(), 1.f, 1.f))
        .OnComplete([&] { ++completed; });
    Frames(3);
    // Acts at once, with no frame in between: the running tween ends, the callback fires, and the
    // second tween, not yet started, is taken to its end too.
    s.Complete();
    EXPECT_EQ(panel->transform().position().x, 2.f);
    EXPECT_EQ(elements[0]->transform().localScale(), Vec3(1));
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(completed, 1);
    // 2 s more, the whole natural length, to show that nothing fires a second time.
    Frames(120);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(completed, 1);
}

TEST_F(SequenceTest, RealTimeSequenceIgnoresTheTimeScale) {
    int realDone = 0, gameDone = 0;
    // SetUpdate is called on the sequence, not on the move inside it; the child follows the clock
    // of its sequence.
    Tweens::NewSequence().Append(Tweens::MoveX(panel->transform(), 1.f, 0.5f)).SetUpdate(true).OnComplete([&] { ++realDone; });
    Tweens::NewSequence().Append(Tweens::MoveY(panel->transform(), 1.f, 0.5f)).OnComplete([&] { ++gameDone; });
    Time::SetTimeScale(0.f);
    Frames(30);
    EXPECT_EQ(realDone, 1);
    EXPECT_EQ(gameDone, 0);
    EXPECT_EQ(panel->transform().position(), Vec3(1, 0, 0));
}

// A child whose target is destroyed drops out; the rest of the timeline goes on.
TEST_F(SequenceTest, DestroyedChildTargetDropsOutQuietly) {
    int childDone = 0, callback = 0, done = 0;
    Sequence s = Tweens::NewSequence();
    s.Append(Tweens::Scale(elements[0]->transform(), 1.f, 0.5f).OnComplete([&] { ++childDone; }))
        .Join(Tweens::Scale(elements[1]->transform(), 1.f, 0.5f))
        .AppendCallback([&] { ++callback; })
        .OnComplete([&] { ++done; });
    Frames(10);
    // Frame 10 is 0.167 s into the 0.5 s tween. The timeline keeps its length, so the callback
    // still comes at 0.5 s.
    Destroy(elements[0]);
    Frames(60);
    EXPECT_EQ(childDone, 0);
    EXPECT_EQ(callback, 1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(elements[1]->transform().localScale(), Vec3(1));
}

TEST_F(SequenceTest, SequencesNest) {
    std::vector<std::string> log;
    Sequence inner = Tweens::NewSequence();
    inner.AppendInterval(0.1f).AppendCallback([&] { log.push_back("inner@" + std::to_string(Frame())); });
    Sequence outer = Tweens::NewSequence();
    // The inner sequence takes part like a tween of 0.1 s. Its callback at its own 0.1 s falls at
    // 0.2 + 0.1 = 0.3 s, frame 18, where the outer callback also sits and runs after it.
    outer.AppendInterval(0.2f).Append(inner).AppendCallback([&] { log.push_back("outer@" + std::to_string(Frame())); });
    EXPECT_FLOAT_EQ(outer.Duration(), 0.3f);
    Frames(30);
    EXPECT_EQ(log, (std::vector<std::string>{"inner@18", "outer@18"}));
}

}  // namespace
}  // namespace pileup
