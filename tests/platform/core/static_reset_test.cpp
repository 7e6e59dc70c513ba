// Class-level values: kept across scene loads, back to their start-up values after a test reset.
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/StaticReset.h"

namespace pileup {
namespace {

// The values stand before staticReset because static inline members initialise in declaration
// order, so each already holds its start-up value when staticReset is built from it.
struct Tunables {
    static inline float speed = 2.5f;
    static inline bool flag = true;
    static inline std::string key = "Stored Key";
    static inline std::vector<int> list{4, 5};
    static inline Ref<GameObject> holder;
    static inline Event<int> channel;
    static inline int custom = 0;
    static inline const StaticReset staticReset{speed, flag, key, list, holder, channel};
    // Sets 7 and not the start-up 0, so a test can tell that this function ran. The member custom
    // is left out of the list above.
    static inline const StaticReset customReset{[] { custom = 7; }};
};

// Moves each value off its start, so a reset that missed one would show.
void Change() {
    Tunables::speed = 9.f;
    Tunables::flag = false;
    Tunables::key = "other";
    Tunables::list.push_back(6);
    Tunables::holder = GameObject::Create("held");
    Tunables::channel.Subscribe([](int) {});
    Tunables::custom = 1;
}

using StaticResetTest = testing::EngineTest;

TEST_F(StaticResetTest, ValuesLiveAcrossSceneLoads) {
    SceneManager::Register(2, "Empty", [] {});
    Change();
    // Keeps the held object out of the scene's clean-up, so the holder check depends on the value
    // living on alone.
    DontDestroyOnLoad(Tunables::holder.get());
    SceneManager::LoadScene(2);
    Frames(2);
    EXPECT_EQ(Tunables::speed, 9.f);
    EXPECT_FALSE(Tunables::flag);
    EXPECT_EQ(Tunables::key, "other");
    EXPECT_EQ(Tunables::list.size(), 3u);
    EXPECT_NE(Tunables::holder, nullptr);
    EXPECT_EQ(Tunables::channel.listenerCount(), 1u);
}

TEST_F(StaticResetTest, ResetForTestsPutsEachBackToItsStartUpValueNotZero) {
    Change();
    Engine::Get().ResetForTests();
    EXPECT_EQ(Tunables::speed, 2.5f);
    EXPECT_TRUE(Tunables::flag);
    EXPECT_EQ(Tunables::key, "Stored Key");
    EXPECT_EQ(Tunables::list, (std::vector<int>{4, 5}));
    EXPECT_EQ(Tunables::holder, nullptr);
    EXPECT_EQ(Tunables::channel.listenerCount(), 0u);
    EXPECT_EQ(Tunables::custom, 7) << "a reset of its own runs too";
}

TEST_F(StaticResetTest, ASubscriptionOutlivingTheResetCannotDropANewListener) {
    // Held by pointer so it can be destroyed after the new listener has joined. If the reset let
    // the old token match the new listener's, the destructor would remove that listener and heard
    // would stay 0 instead of reaching 3.
    auto stale = std::make_unique<Subscription>(Tunables::channel, [](int) {});
    Engine::Get().ResetForTests();
    int heard = 0;
    Subscription fresh(Tunables::channel, [&heard](int v) { heard += v; });
    stale.reset();  // unsubscribes a token the reset already dropped
    Tunables::channel.Raise(3);
    EXPECT_EQ(heard, 3);
}

}  // namespace
}  // namespace pileup
