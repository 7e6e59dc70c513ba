#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "WebSkip.h"
#include "car/CarActions.h"
#include "platform/prefs/PlayerPrefs.h"
#include "scenes/GameApp.h"
#include "services/ABTestManager.h"

namespace pileup {
namespace {

// The whole game, headless: start-up, loader, two runs played by the autoplay player.
TEST(GameEndToEnd, TwoRunsPayCoinsAdvanceTheLevelAndPersist) {
    PILEUP_SKIP_ON_WEB(web_skip::kCapture);
    Engine::Get().ResetForTests();
    Log::SetEcho(false);
    char tmpl[] = "/tmp/pileup-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    unsetenv("DISPLAY");

    AppOptions o;
    o.headless = true;
    o.runs = 2;
    o.seed = 3;
    o.dataDir = dir;
    ::testing::internal::CaptureStdout();
    int rc = RunGame(o);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("run 1: "), std::string::npos) << out;
    EXPECT_NE(out.find("run 2: "), std::string::npos) << out;
    EXPECT_NE(out.find("2 runs finished"), std::string::npos) << out;

    // What the runs earned was written through to the store in the data dir.
    ASSERT_TRUE(PlayerPrefs::OpenAt(dir));
    EXPECT_GT(PlayerPrefs::GetFloat("Coin") + PlayerPrefs::GetInt("Stat Money") + PlayerPrefs::GetInt("Stat Explode"), 0.f);
    // The level reached (passed or not, by the designer's targets) is the one the last line shows.
    ASSERT_TRUE(PlayerPrefs::HasKey("CurrentLevel"));
    std::string level = "level " + std::to_string(PlayerPrefs::GetInt("CurrentLevel") + 1) + ",";
    EXPECT_NE(out.find(level, out.find("run 2: ")), std::string::npos) << out;
    EXPECT_EQ(PlayerPrefs::GetInt("Is Tutorial Complete"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir + "/analytics-a.jsonl") || std::filesystem::exists(dir + "/analytics-b.jsonl"));

    PlayerPrefs::UseInMemory();
    CarActions::isTouchingScreen = false;
    ABTestManager::ResetToInitial();
    Engine::Get().ResetForTests();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pileup
