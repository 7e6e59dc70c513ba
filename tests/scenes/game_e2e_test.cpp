#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "TestSupport.h"
#include "car/CarActions.h"
#include "platform/prefs/PlayerPrefs.h"
#include "scenes/GameApp.h"
#include "services/ABTestManager.h"

namespace pileup {
namespace {

// The whole game, headless: start-up, loader, two runs played by the autoplay player.
TEST(GameEndToEnd, TwoRunsPayCoinsAdvanceTheLevelAndPersist) {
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
    // Each run line in its fixed form; what the panel showed is what reached the wallet.
    const std::regex line(R"(run (\d+): (passed|missed|lost), earned \$(\d+) of \$(\d+), paid (\d+), coins [0-9.E+-]+, level \d+, )"
                          R"(upgrades bought \d+, blown up (\d+), drive (\d+\.\d) s, cooling (\d+\.\d) s, run (\d+\.\d) s)");
    int lines = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it, ++lines) {
        const std::smatch& m = *it;
        SCOPED_TRACE(m.str());
        EXPECT_EQ(std::stoi(m[1]), lines + 1);
        const int earned = std::stoi(m[3]), target = std::stoi(m[4]), paid = std::stoi(m[5]);
        if (m[2] == "lost") {
            EXPECT_EQ(paid, 0);
        } else {
            EXPECT_EQ(paid, earned);
            EXPECT_EQ(m[2] == "passed", earned >= target);
            EXPECT_GT(std::stod(m[8]), 0.0);  // cooling was timed
        }
        EXPECT_GT(std::stod(m[7]), 0.0);
        EXPECT_GT(std::stod(m[9]), std::stod(m[7]) + std::stod(m[8]));
    }
    EXPECT_EQ(lines, 2) << out;
    EXPECT_TRUE(std::regex_search(
        out,
        std::regex(R"(\npileup: 2 runs, [0-2] passed, median run \d+\.\d s, median cooling \d+\.\d s, blast hit [0-2] of 2\n)")))
        << out;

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
