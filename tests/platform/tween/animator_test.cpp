/*
 * Drives an Animator frame by frame at 60 frames per second and checks which state it is in, how
 * far it has played and what its samplers received. The fixture builds a canvas with an enter clip
 * and an exit clip, and the samplers log each phase into vectors that the tests read back. Time
 * moves only through Frames(n), so the expected counts are clip lengths times 60. A trigger set
 * between frames acts during a later update, so tests must step before looking for the new state.
 */
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/tween/Animator.h"

namespace pileup {
namespace {

class AnimatorTest : public testing::EngineTest {
protected:
    GameObject* canvas = nullptr;
    Animator* anim = nullptr;
    // Phases passed to the two samplers in call order; front() is the first sample of a state and
    // back() the latest.
    std::vector<float> enterPhases, exitPhases;
    // The loading screen: an enter clip, then "Exit" on the "OnExit" trigger.
    void SetUp() override {
        EngineTest::SetUp();
        enterPhases.clear();
        exitPhases.clear();
        canvas = GameObject::Create("canvas");
        anim = canvas->AddComponent<Animator>();
        // The samplers capture this, so they write into the fixture's vectors. The lengths of 0.5
        // s and 0.25 s are 30 and 15 frames, and the frame counts in the tests depend on them.
        anim->AddState("Enter", 0.5f, false, [this](float p) { enterPhases.push_back(p); })
            .AddState("Exit", 0.25f, false, [this](float p) { exitPhases.push_back(p); })
            .AddAnyStateTransition("Exit", "OnExit");
    }
    float Normalized() const { return anim->GetCurrentAnimatorStateInfo(0).normalizedTime; }
};

TEST_F(AnimatorTest, NormalisedTimeGrowsPastOneAndTheSamplerHoldsAtTheEnd) {
    Frames(15);
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Enter"));
    EXPECT_NEAR(Normalized(), 0.5f, 1e-4f);
    Frames(15);
    EXPECT_NEAR(Normalized(), 1.f, 1e-4f);
    Frames(30);
    // 60 frames are 1 s, twice the 0.5 s clip, so the time reads 2 while the sampler is still
    // given exactly 1.
    EXPECT_NEAR(Normalized(), 2.f, 1e-4f);
    EXPECT_EQ(enterPhases.back(), 1.f);
    EXPECT_FALSE(anim->GetCurrentAnimatorStateInfo(0).IsName("Exit"));
}

// The loading routine: wait for the enter clip to play through, trigger "OnExit", wait for
// "Exit" to play through.
TEST_F(AnimatorTest, LoadingScreenTriggerLeadsToExit) {
    int frames = 0;
    // The limit of 600 frames turns an animator that never gets there into a failed count instead
    // of an endless loop.
    while (!(Normalized() > 1.f) && frames < 600) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(frames, 31);  // 0.5 s at 60 fps, and "above 1" needs one more step
    anim->SetTrigger("OnExit");
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Enter"));  // takes effect on the next update
    Frames(1);
    AnimatorStateInfo info = anim->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("Exit"));
    // The update that takes the transition does not also advance the new state, so Exit starts at
    // exactly 0.
    EXPECT_EQ(info.normalizedTime, 0.f);
    EXPECT_FALSE(anim->IsTriggerSet("OnExit"));  // consumed
    frames = 0;
    while (!(anim->GetCurrentAnimatorStateInfo(0).IsName("Exit") && Normalized() > 1.f) && frames < 600) {
        Frames(1);
        ++frames;
    }
    // Exit lasts 15 frames from 0 and reaches 1 on the 15th; being above 1 takes the 16th.
    EXPECT_EQ(frames, 16);
    EXPECT_EQ(exitPhases.front(), 0.f);
    EXPECT_EQ(exitPhases.back(), 1.f);
}

// Showing the canvas again replays the enter state from the start, with no leftover trigger.
TEST_F(AnimatorTest, EnablingPlaysTheEntryStateAgain) {
    Frames(20);
    anim->SetTrigger("OnExit");
    Frames(5);
    canvas->SetActive(false);
    // Set while the canvas is inactive. Enabling must drop it, or the entry state would leave for
    // Exit on the next update.
    anim->SetTrigger("OnExit");
    Frames(5);
    canvas->SetActive(true);
    AnimatorStateInfo info = anim->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("Enter"));
    EXPECT_EQ(info.normalizedTime, 0.f);
    EXPECT_FALSE(anim->IsTriggerSet("OnExit"));
    // A few updates give a leftover trigger the chance to fire, which the check straight after
    // enabling could not show.
    Frames(3);
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Enter"));
}

TEST_F(AnimatorTest, GameTimeByDefaultUnscaledOnRequest) {
    Frames(6);
    float at = Normalized();
    Time::SetTimeScale(0.f);
    Frames(30);
    // Exact equality holds because a time scale of 0 adds nothing at all to the state's time.
    EXPECT_EQ(Normalized(), at);
    anim->updateMode = AnimatorUpdateMode::UnscaledTime;
    Frames(30);
    // 30 unscaled frames are 0.5 s, one full length of Enter. The 30 frozen frames before the
    // switch are not caught up.
    EXPECT_NEAR(Normalized(), at + 1.f, 1e-4f);
}

TEST_F(AnimatorTest, ExitTimeTransitionsAndLoopingStates) {
    GameObject* go = GameObject::Create("spinner");
    auto* a = go->AddComponent<Animator>();
    std::vector<float> spin;
    a->AddState("Intro", 0.25f)
        .AddState("Spin", 0.5f, true, [&](float p) { spin.push_back(p); })
        .AddState("Outro", 0.25f)
        .AddExitTimeTransition("Intro", "Spin")
        .AddTransition("Spin", "Outro", "Done", 1.f);  // waits for the end of a play as well
    Frames(15);                                        // Intro reaches 1 on frame 15
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Spin"));
    Frames(45);  // 0.75 s into Spin
    AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.loop);
    EXPECT_NEAR(info.normalizedTime, 1.5f, 1e-4f);  // a looping state counts its plays
    EXPECT_NEAR(spin.back(), 0.5f, 1e-4f);          // while its sampler wraps
    // Spin stands at 1.5 plays, already past the exit time of 1, so the next update leaves. The
    // exit time is compared with the growing play count; the wrapped phase of 0.5 would not pass
    // it.
    a->SetTrigger("Done");
    Frames(1);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Outro"));
}

TEST_F(AnimatorTest, TriggerWithExitTimeWaitsForIt) {
    GameObject* go = GameObject::Create("gate");
    auto* a = go->AddComponent<Animator>();
    a->AddState("A", 1.f).AddState("B", 1.f).AddTransition("A", "B", "Go", 0.5f);
    a->SetTrigger("Go");
    // The exit time is 0.5 of a 1 s clip, which is frame 30. At frame 29 the trigger is still
    // pending, neither consumed nor lost.
    Frames(29);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("A"));
    EXPECT_TRUE(a->IsTriggerSet("Go"));
    Frames(1);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("B"));
}

TEST_F(AnimatorTest, PlayAndBadInput) {
    // Play acts at once, with no frame in between, and its second argument is the normalised time
    // to start from.
    anim->Play("Exit", 0.5f);
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Exit"));
    EXPECT_FLOAT_EQ(Normalized(), 0.5f);
    anim->Play("Nowhere");
    EXPECT_TRUE(Log::Contains("no state 'Nowhere'", LogLevel::Warning));
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Exit"));

    AnimatorStateInfo other = anim->GetCurrentAnimatorStateInfo(1);
    EXPECT_TRUE(Log::Contains("only layer 0", LogLevel::Warning));
    EXPECT_FALSE(other.IsName(""));
    EXPECT_EQ(other.normalizedTime, 0.f);

    anim->AddState("Enter", 1.f);
    EXPECT_TRUE(Log::Contains("used twice", LogLevel::Error));
    anim->AddTransition("Enter", "Missing", "X");
    EXPECT_TRUE(Log::Contains("missing state", LogLevel::Error));
    // The bad length is reported but the state is still added with length 0, which is why Play can
    // enter it below.
    anim->AddState("Bad", -2.f);
    EXPECT_TRUE(Log::Contains("length of 0 or more", LogLevel::Error));
    anim->Play("Bad");
    Frames(1);
    EXPECT_GT(Normalized(), 1.f);  // a zero-length clip has played through after one step
}

}  // namespace
}  // namespace pileup
