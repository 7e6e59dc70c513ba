// Every class-level game value is back to its start-up value after Engine::ResetForTests, so
// nothing one test sets leaks into the next.
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "camera/CameraFollow.h"
#include "car/CarActions.h"
#include "car/PedalPathMovement.h"
#include "car/PlayerInputController.h"
#include "flow/RunStates.h"
#include "platform/core/GameObject.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/services/AntiCheat.h"
#include "progression/Levels.h"
#include "progression/PlayerStats.h"
#include "progression/Resource.h"
#include "progression/Tutorial.h"
#include "scenes/SmokeScenes.h"
#include "services/ABTestManager.h"
#include "services/AnalyticsEventsManager.h"
#include "car/CollectablesActions.h"
#include "traffic/TrafficManager.h"
#include "ui/MainCanvasController.h"

namespace pileup {
namespace {

// Puts PlayerPrefs in memory after the base set-up, so the levels and stats these tests change
// start from an empty store and not from a player's saved one.
class GameStaticsTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        PlayerPrefs::UseInMemory();
    }
};

// One class-level value under test. `change` must leave it at something `isDefault` rejects, and
// `isDefault` compares with the start-up value written out in the row, so a new default in the
// game has to be entered here too: minSpeed is set to 0 and must come back as 2.
struct Case {
    const char* name;
    std::function<void()> change;
    std::function<bool()> isDefault;
};

TEST_F(GameStaticsTest, ValuesGoBackToTheirStartUpValues) {
    const Case cases[] = {
        {"isTouchingScreen", [] { CarActions::isTouchingScreen = true; }, [] { return !CarActions::isTouchingScreen; }},
        {"minSpeed", [] { CarMovement::minSpeed = 0.f; }, [] { return CarMovement::minSpeed == 2.f; }},
        {"steeringValue", [] { PlayerInputController::steeringValue = 1.f; },
         [] { return PlayerInputController::steeringValue == 0.f; }},
        {"sessionPlaytime", [] { AnalyticsEventsManager::sessionPlaytime = 12.f; },
         [] { return AnalyticsEventsManager::sessionPlaytime == 0.f; }},
        {"tutorial_pp", [] { Tutorial::tutorial_pp = std::string("another key"); },
         [] { return Tutorial::tutorial_pp == "Is Tutorial Complete"; }},
        {"costCoef", [] { ABTestManager::costCoef = 1.5f; }, [] { return ABTestManager::costCoef == 1.17f; }},
        {"explosionStatCoef", [] { ABTestManager::explosionStatCoef = 2.f; },
         [] { return ABTestManager::explosionStatCoef == 1.f; }},
        {"extraMoneyCoef", [] { ABTestManager::extraMoneyCoef = 0.5f; }, [] { return ABTestManager::extraMoneyCoef == 1.f; }},
        {"trafficStatCoef", [] { ABTestManager::trafficStatCoef = 3.f; }, [] { return ABTestManager::trafficStatCoef == 1.f; }},
        {"isLatestVersion", [] { ABTestManager::isLatestVersion = false; }, [] { return ABTestManager::isLatestVersion == true; }},
        {"gameStartAdCooldownDuration", [] { ABTestManager::gameStartAdCooldownDuration = 9.f; },
         [] { return ABTestManager::gameStartAdCooldownDuration == 3.f; }},
        {"adCooldownDuration", [] { ABTestManager::adCooldownDuration = 33.f; },
         [] { return ABTestManager::adCooldownDuration == 40.f; }},
        {"civilianList", [] { TrafficManager::civilianList.push_back(&GameObject::Create("civ")->transform()); },
         [] { return TrafficManager::civilianList.empty(); }},
        {"level reached", [] { LevelsSO::Asset().currentLevel = 4; }, [] { return LevelsSO::Asset().currentLevel == 0; }},
        {"stat level", [] { PlayerStatsDatabase::Asset()[PlayerStatTypes::Money].level = 3; },
         [] { return PlayerStatsDatabase::Asset()[PlayerStatTypes::Money].level == 0; }},
        {"smoke report", [] { Smoke().scenesLoaded = 5; }, [] { return Smoke().scenesLoaded == 0 && Smoke().events.empty(); }},
        {"cheat detections", [] { CheatDetector::Report(CheatKind::SpeedHack); },
         [] { return CheatDetector::Count(CheatKind::SpeedHack) == 0; }},
    };
    // Proves that each row really moves its value away from the default. Without this pass, a row
    // that assigned the default would also pass the check after the reset and prove nothing.
    for (const Case& c : cases) {
        c.change();
        EXPECT_FALSE(c.isDefault()) << c.name << " did not change";
    }
    // One reset has to undo all the changes together, so the rows are checked in a second loop and
    // not one by one.
    Engine::Get().ResetForTests();
    for (const Case& c : cases) EXPECT_TRUE(c.isDefault()) << c.name;
}

TEST_F(GameStaticsTest, EventChannelsLoseEveryListener) {
    // The channels take different arguments (none, one float or three floats), so they cannot
    // share one array directly. Each row hides its channel behind two plain functions, one that
    // adds a listener and one that counts them.
    struct Channel {
        const char* name;
        std::function<void()> listen;
        std::function<size_t()> listeners;
    };
    const Channel channels[] = {
        {"OnShowEarnedMoneyLabel", [] { EarnFeedbackState::OnShowEarnedMoneyLabel.Subscribe([] {}); },
         [] { return EarnFeedbackState::OnShowEarnedMoneyLabel.listenerCount(); }},
        {"OnStartUIClose", [] { MainCanvasController::OnStartUIClose.Subscribe([] {}); },
         [] { return MainCanvasController::OnStartUIClose.listenerCount(); }},
        {"OnStatMoneySet", [] { PlayerStatsDatabase::OnStatMoneySet.Subscribe([] {}); },
         [] { return PlayerStatsDatabase::OnStatMoneySet.listenerCount(); }},
        {"OnStatExplodeSet", [] { PlayerStatsDatabase::OnStatExplodeSet.Subscribe([] {}); },
         [] { return PlayerStatsDatabase::OnStatExplodeSet.listenerCount(); }},
        {"OnStatTrafficSet", [] { PlayerStatsDatabase::OnStatTrafficSet.Subscribe([] {}); },
         [] { return PlayerStatsDatabase::OnStatTrafficSet.listenerCount(); }},
        {"OnCoinSet", [] { ResourceSystem::ResourceActions::OnCoinSet.Subscribe([] {}); },
         [] { return ResourceSystem::ResourceActions::OnCoinSet.listenerCount(); }},
        {"OnMoneyBoostCollect", [] { CollectablesActions::OnMoneyBoostCollect.Subscribe([](float) {}); },
         [] { return CollectablesActions::OnMoneyBoostCollect.listenerCount(); }},
        {"OnExplodeBoostCollect", [] { CollectablesActions::OnExplodeBoostCollect.Subscribe([](float) {}); },
         [] { return CollectablesActions::OnExplodeBoostCollect.listenerCount(); }},
        {"OnSpeedBoostCollect", [] { CollectablesActions::OnSpeedBoostCollect.Subscribe([](float, float, float) {}); },
         [] { return CollectablesActions::OnSpeedBoostCollect.listenerCount(); }},
        {"OnCameraArrivedDesiredPosition", [] { CameraFollow::OnCameraArrivedDesiredPosition.Subscribe([] {}); },
         [] { return CameraFollow::OnCameraArrivedDesiredPosition.listenerCount(); }},
    };
    for (const Channel& c : channels) {
        c.listen();
        // More than zero is enough here: a listener that was already present does not matter, but
        // an empty channel would make the zero count after the reset meaningless.
        EXPECT_GT(c.listeners(), 0u) << c.name;
    }
    Engine::Get().ResetForTests();
    for (const Channel& c : channels) EXPECT_EQ(c.listeners(), 0u) << c.name;
}

TEST_F(GameStaticsTest, SingleInstancesAreForgotten) {
    auto* wallet = GameObject::Create("Wallet")->AddComponent<ResourceSystem::ResourceManager>();
    auto* input = GameObject::Create("Input")->AddComponent<PlayerInputController>();
    // Both instances must point at the new components first; otherwise the null checks below would
    // pass even if the reset did nothing. After the reset the raw pointers `wallet` and `input`
    // are not used again.
    ASSERT_EQ(ResourceSystem::ResourceManager::instance.get(), wallet);
    ASSERT_EQ(PlayerInputController::inputController.get(), input);
    Engine::Get().ResetForTests();
    EXPECT_EQ(ResourceSystem::ResourceManager::instance, nullptr);
    EXPECT_EQ(PlayerInputController::inputController, nullptr);
}

// A new class-level value that forgets to register leaks from one test into the next: every
// mutable `static inline` member of the game names itself in a StaticReset of its own header
// (a reference holds no value of its own: its target registers).
TEST(GameStaticsSource, EveryClassLevelValueRegistersItsReset) {
    namespace fs = std::filesystem;
    // Captures the member's name: the first word followed by `=`, `{` or `;`. For `static inline
    // float minSpeed = 2.f;` it skips `float`, which is followed by another word, and takes
    // `minSpeed`. The lookahead drops constants, and since the match cannot cross `(` or `&`,
    // functions and references drop out as well.
    const std::regex member(R"(static\s+inline\s+(?!const\b|constexpr\b)[^;(&]*?\b(\w+)\s*(=|\{|;))");
    // Captures what stands between the braces of a StaticReset, up to the first closing brace.
    const std::regex registration(R"(StaticReset\s+\w+\s*\{([^}]*)\})");
    int members = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(PILEUP_SOURCE_DIR) / "src")) {
        const std::string path = entry.path().string();
        // Only headers outside src/platform are scanned, so a value declared in a .cpp file is not
        // seen here.
        if (!entry.is_regular_file() || entry.path().extension() != ".h" || path.find("/src/platform/") != std::string::npos)
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        // Collected afresh for each header, so a registration in another header does not count.
        // The comma added after each block keeps the last name of one from fusing with the first
        // of the next, which would defeat the whole-word search.
        std::string registered;
        for (std::sregex_iterator it(source.begin(), source.end(), registration), end; it != end; ++it)
            registered += (*it)[1].str() + ",";
        for (std::sregex_iterator it(source.begin(), source.end(), member), end; it != end; ++it) {
            const std::string name = (*it)[1].str();
            ++members;
            // A name counts as registered when it stands as a whole word in a collected block, or
            // in a reset that begins with the lambda `[]`, before that lambda's first semicolon.
            // Whole words matter: `level` is not satisfied by `levelCount`. The name holds only
            // word characters, so it goes into the pattern unescaped.
            const bool found = std::regex_search(registered, std::regex("\\b" + name + "\\b")) ||
                               std::regex_search(source, std::regex("StaticReset\\s+\\w+\\s*\\{\\[\\][^;]*\\b" + name + "\\b"));
            EXPECT_TRUE(found) << name << " in " << path << " has no StaticReset";
        }
    }
    // Guards against an empty scan: if the directory or the member pattern stopped matching, the
    // loops would check nothing and the test would still pass. The figure is a lower bound, so
    // adding values does not require raising it.
    EXPECT_GE(members, 20) << "the scan finds the game's class-level values";
}

}  // namespace
}  // namespace pileup
