#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "car/CarActions.h"
#include "platform/core/Input.h"
#include "platform/core/Screen.h"
#include "platform/gfx/Image.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/services/Settings.h"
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
    o.width = 540;  // the autoplay aims on the screen: what a seed earns depends on its size
    o.height = 960;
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
    Engine::Get().ResetForTests();
    std::filesystem::remove_all(dir);
}

// One headless run in a fresh data dir; answers what it printed.
std::string PlayOnce(uint32_t seed, int width, int height, const std::string& screenshot = "", int frames = -1,
                     const std::string& settingsJson = "") {
    Engine::Get().ResetForTests();
    Log::SetEcho(false);
    char tmpl[] = "/tmp/pileup-e2e-XXXXXX";
    EXPECT_NE(mkdtemp(tmpl), nullptr);
    if (!settingsJson.empty()) std::ofstream(std::string(tmpl) + "/settings.json") << settingsJson;
    unsetenv("DISPLAY");
    AppOptions o;
    o.headless = true;
    o.seed = seed;
    o.dataDir = tmpl;
    o.width = width;
    o.height = height;
    if (frames >= 0)
        o.frames = frames;
    else
        o.runs = 1;
    o.screenshot = screenshot;
    ::testing::internal::CaptureStdout();
    const int rc = RunGame(o);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    PlayerPrefs::UseInMemory();
    Engine::Get().ResetForTests();
    std::filesystem::remove_all(tmpl);
    return out;
}

std::string RunLine(const std::string& out) {
    const auto at = out.find("run 1: ");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

// Runs are compared at one fixed size: the same seed and size play the same run.
TEST(GameEndToEnd, TheSameSeedAndSizePlayTheSameRun) {
    const std::string first = RunLine(PlayOnce(5, 720, 1560));
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(RunLine(PlayOnce(5, 720, 1560)), first);
    EXPECT_EQ(Input::screenSize(), Vec2(720.f, 1560.f));  // the size the run laid out for
    Input::SetScreenSize(Vec2(540.f, 960.f));
}

TEST(GameEndToEnd, ScreenshotsHaveTheAskedSize) {
    for (Vec2 size : {Vec2(360.f, 780.f), Vec2(640.f, 360.f)}) {
        const std::string png = "/tmp/pileup-size-test-" + std::to_string(static_cast<int>(size.x)) + ".png";
        const std::string out = PlayOnce(1, static_cast<int>(size.x), static_cast<int>(size.y), png, 5);
        Image img;
        ASSERT_TRUE(LoadPng(png, img)) << out;
        EXPECT_EQ(img.width, static_cast<int>(size.x));
        EXPECT_EQ(img.height, static_cast<int>(size.y));
        std::filesystem::remove(png);
    }
    Input::SetScreenSize(Vec2(540.f, 960.f));
}

// The "safe_area" setting tries a notched phone on the desktop; a bad one is reported and ignored.
TEST(GameEndToEnd, TheSafeAreaSettingSetsTheScreensInsets) {
    PlayOnce(1, 1080, 2340, "", 3, R"({"safe_area": "132 0 102 0"})");
    EXPECT_EQ(Screen::safeAreaInsets(), (ScreenInsets{0.f, 102.f, 0.f, 132.f}));
    EXPECT_EQ(Screen::safeArea().max, Vec2(1080.f, 2208.f));
    Screen::SetSafeAreaInsets({});
    Log::Clear();
    PlayOnce(1, 540, 960, "", 3, R"({"safe_area": "a notch"})");
    EXPECT_EQ(Screen::safeAreaInsets(), ScreenInsets{});
    Settings::Clear();
    Input::SetScreenSize(Vec2(540.f, 960.f));
}

}  // namespace
}  // namespace pileup
