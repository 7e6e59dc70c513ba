/*
 * Checks how the three singleton bases treat a second copy and how delayed calls behave on their
 * host component. Copies are made directly or by loading a scene twice, then a frame runs so that
 * pending destruction completes before survivors are counted. The delay tests queue callbacks that
 * change local variables and step frames or real seconds to see when, or whether, they run.
 */
#include "TestSupport.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Singleton.h"

namespace pileup {
namespace {

class Solo : public Utility::Singleton<Solo> {
public:
    void Awake() override {
        Singleton::Awake();
        ++createdWork;  // concrete creation work still runs on a duplicate, once
    }
    // Static, so it carries over between tests and has to be zeroed before counting.
    static inline int createdWork = 0;
};
class Keeper : public Utility::PersistentSingleton<Keeper> {};
class Latest : public Utility::StaticInstance<Latest> {};
class Host : public Component {};

using SingletonTest = testing::EngineTest;

TEST_F(SingletonTest, DuplicateRemovesItselfAndFirstStays) {
    Solo::createdWork = 0;
    auto* first = GameObject::Create("first")->AddComponent<Solo>();
    auto* dupObj = GameObject::Create("dup");
    dupObj->AddComponent<Solo>();
    // A Ref compares equal to null once its object is destroyed, while the raw pointer would
    // dangle after the frame.
    Ref<GameObject> dup(dupObj);
    EXPECT_EQ(Solo::createdWork, 2);
    EXPECT_TRUE(dup != nullptr);  // gone only at the end of the frame
    Frames(1);
    EXPECT_TRUE(dup == nullptr);
    EXPECT_EQ(Solo::instance.get(), first);
}

TEST_F(SingletonTest, SceneLocalCopyReplacedAfterUnloadPersistentOneSurvives) {
    SceneManager::Register(2, "a", [] {
        GameObject::Create("solo")->AddComponent<Solo>();
        GameObject::Create("keeper")->AddComponent<Keeper>();
    });
    SceneManager::LoadScene(2);
    ASSERT_NE(Solo::instance, nullptr);
    // Ids are kept instead of pointers, because the first Solo is gone after the reload and its
    // address could be reused.
    uint64_t firstSolo = Solo::instance->InstanceId();
    uint64_t firstKeeper = Keeper::instance->InstanceId();
    Frames(1);
    SceneManager::LoadScene(2);  // entered again
    Frames(1);
    EXPECT_NE(Solo::instance, nullptr);
    EXPECT_NE(Solo::instance->InstanceId(), firstSolo);      // the new scene's copy registered
    EXPECT_EQ(Keeper::instance->InstanceId(), firstKeeper);  // the survivor stays the instance
    EXPECT_EQ(FindObjectsOfType<Keeper>().size(), 1u);       // the second copy removed itself
}

TEST_F(SingletonTest, StaticInstanceLatestWins) {
    GameObject::Create("a")->AddComponent<Latest>();
    auto* b = GameObject::Create("b")->AddComponent<Latest>();
    Frames(1);
    EXPECT_EQ(Latest::instance.get(), b);
    // Both copies remain: this base only redirects the instance and removes nobody.
    EXPECT_EQ(FindObjectsOfType<Latest>().size(), 2u);
}

using DelayTest = testing::EngineTest;

TEST_F(DelayTest, ZeroDelayRunsOnALaterFrameNeverInsideTheCall) {
    auto* host = GameObject::Create("h")->AddComponent<Host>();
    int calls = 0;
    Utility::Delay::InvokeDelay(
        host, [&] { ++calls; }, 0.f);
    // A negative delay is treated like zero: it neither runs at once nor gets lost.
    Utility::Delay::InvokeDelay(
        host, [&] { ++calls; }, -1.f);
    EXPECT_EQ(calls, 0);
    Frames(1);
    EXPECT_EQ(calls, 2);
}

TEST_F(DelayTest, RealTimeWaitIgnoresTimeScale) {
    for (float scale : {1.f, 0.5f, 0.f}) {
        // Starts each scale from a fresh engine state, so no host, pending call or time scale
        // carries over.
        SetUp();
        auto* host = GameObject::Create("h")->AddComponent<Host>();
        Time::SetTimeScale(scale);
        // A negative value means not fired yet, as the clock does not go below zero.
        double firedAt = -1;
        double t0 = Time::unscaledTimeAsDouble();
        Utility::Delay::InvokeDelay(
            host, [&] { firedAt = Time::unscaledTimeAsDouble(); }, 2.f);
        // The checks at 1.9 and 2.1 seconds bracket the 2-second delay. At scale 0 game time
        // stands still, so the call can only come from the unscaled clock.
        RealSeconds(1.9);
        EXPECT_LT(firedAt, 0) << scale;
        RealSeconds(0.2);
        ASSERT_GE(firedAt, 0) << scale;
        // The wait is tested once per frame, so it may end up to one frame of 1/60 s late.
        EXPECT_NEAR(firedAt - t0, 2.0, 1.0 / 60 + 1e-6) << scale;
    }
}

TEST_F(DelayTest, PendingCallDiesWithItsHost) {
    auto* host = GameObject::Create("h")->AddComponent<Host>();
    auto* host2 = GameObject::Create("h2")->AddComponent<Host>();
    auto* host3 = GameObject::Create("h3")->AddComponent<Host>();
    int calls = 0;
    Utility::Delay::InvokeDelay(
        host, [&] { ++calls; }, 0.5f);
    Utility::Delay::InvokeDelay(
        host2, [&] { ++calls; }, 0.5f);
    Utility::Delay::InvokeDelay(
        host3, [&] { ++calls; }, 0.5f);
    // Lets the waits get under way before they are cut off in three ways: deactivating the host,
    // destroying it, and stopping its coroutines.
    Frames(1);
    host->gameObject()->SetActive(false);
    Destroy(host2->gameObject());
    host3->StopAllCoroutines();
    RealSeconds(1.0);
    // Switching the host back on must not revive the dropped call, so another full second is
    // allowed for it to show.
    host->gameObject()->SetActive(true);
    RealSeconds(1.0);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace pileup
