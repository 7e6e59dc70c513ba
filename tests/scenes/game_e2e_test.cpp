#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "CapturedStdout.h"
#include "TestSupport.h"
#include "WebSkip.h"
#include "car/CarActions.h"
#include "platform/core/Input.h"
#include "platform/core/Routine.h"
#include "platform/core/Screen.h"
#include "platform/gfx/Image.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/services/Ads.h"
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
    test::CaptureStdout();
    int rc = RunGame(o);
    std::string out = test::TakeCapturedStdout();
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
    test::CaptureStdout();
    const int rc = RunGame(o);
    std::string out = test::TakeCapturedStdout();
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
    PILEUP_SKIP_ON_WEB(web_skip::kNoGl);
    // A folder of its own: checkouts running their tests at once must not share a file.
    char tmpl[] = "/tmp/pileup-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    for (Vec2 size : {Vec2(360.f, 780.f), Vec2(640.f, 360.f)}) {
        const std::string png = dir + "/size-" + std::to_string(static_cast<int>(size.x)) + ".png";
        const std::string out = PlayOnce(1, static_cast<int>(size.x), static_cast<int>(size.y), png, 5);
        Image img;
        ASSERT_TRUE(LoadPng(png, img)) << out;
        EXPECT_EQ(img.width, static_cast<int>(size.x));
        EXPECT_EQ(img.height, static_cast<int>(size.y));
    }
    std::filesystem::remove_all(dir);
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

class GameDataDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Get().ResetForTests();
        Log::SetEcho(false);
        Log::Clear();
        char tmpl[] = "/tmp/pileup-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        unsetenv("DISPLAY");
    }
    void TearDown() override {
        PlayerPrefs::UseInMemory();
        Settings::Clear();
        AdsNetwork::Get().Configure(AdsOptions{});
        Engine::Get().ResetForTests();
        std::filesystem::remove_all(dir);
    }
    void WriteSettings(const std::string& json) { std::ofstream(dir + "/settings.json") << json; }
    std::string Play(AppOptions o, int* rc = nullptr) {
        o.headless = true;
        o.dataDir = dir;
        test::CaptureStdout();
        const int r = RunGame(o);
        if (rc) *rc = r;
        return test::TakeCapturedStdout();
    }
    std::string dir;
};

// With ads closing themselves off, the autoplay player closes them as a player would; it used
// to wait at the first interstitial for ever.
TEST_F(GameDataDirTest, AutoplayClosesAdsWhenTheyDoNotCloseThemselves) {
    WriteSettings(R"({"ads_auto_close": false})");
    AppOptions o;
    o.runs = 3;
    o.frames = 30000;  // a stuck run ends here instead of never
    const std::string out = Play(o);
    EXPECT_NE(out.find("pileup: 3 runs, "), std::string::npos) << out;
    EXPECT_GE(Log::Count("Interstitial Ad Kapandi"), 1) << "no interstitial was shown and closed";
    // The persistent services' routines are ended at exit, not left suspended (a leak report).
    EXPECT_EQ(Routines::Count(), 0);
}

// remote_config_url is checked like the flag: a number there once became a request to a host.
TEST_F(GameDataDirTest, ARemoteConfigUrlInSettingsThatIsNoUrlPlaysOffline) {
    WriteSettings(R"({"remote_config_url": 5})");
    AppOptions o;
    o.runs = 1;
    int rc = -1;
    const std::string out = Play(o, &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_TRUE(Log::Contains("\"remote_config_url\" is not an http, https or file URL", LogLevel::Error));
    EXPECT_TRUE(Log::Contains("no URL set"));
}

// The pileup program itself, for what only a process shows: signals and what it leaves on disk.
struct Child {
    pid_t pid = -1;
    int out = -1;
};

std::string PileupExe() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = 0;
    return (std::filesystem::path(buf).parent_path() / "pileup").string();
}

Child Start(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        const std::string exe = PileupExe();
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    c.out = fds[0];
    return c;
}

// Reads the child's output up to a line holding `text` (or its end); returns what was read.
std::string ReadUntil(const Child& c, const std::string& text) {
    std::string got;
    char buf[512];
    while (got.find(text) == std::string::npos) {
        const ssize_t n = read(c.out, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

int Wait(Child& c, std::string* rest = nullptr) {
    std::string tail = ReadUntil(c, "\x01never");
    if (rest) *rest += tail;
    close(c.out);
    int status = 0;
    waitpid(c.pid, &status, 0);
    return status;
}

TEST_F(GameDataDirTest, TermAndIntEndAHeadlessGameCleanlyWithItsPlayTimeSaved) {
    PILEUP_SKIP_ON_WEB(web_skip::kFork);
    if (!std::filesystem::exists(PileupExe())) GTEST_SKIP() << "the pileup program is not built";
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        Child c = Start({"--headless", "--runs", "1000", "--data-dir", dir});
        std::string out = ReadUntil(c, "run 1: ");
        ASSERT_NE(out.find("run 1: "), std::string::npos) << out;
        kill(c.pid, sig);
        const int status = Wait(c, &out);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(out.find("pileup: "), std::string::npos) << "the closing lines" << out;
        ASSERT_TRUE(PlayerPrefs::OpenAt(dir));
        EXPECT_GT(PlayerPrefs::GetFloat("CumulativePlaytime"), 0.f);
        PlayerPrefs::UseInMemory();
        // Everything is in the store file: the log was copied into it at exit.
        EXPECT_FALSE(std::filesystem::exists(dir + "/prefs.db-wal") && std::filesystem::file_size(dir + "/prefs.db-wal") > 0);
    }
}

TEST_F(GameDataDirTest, AnUnknownSceneLeavesNothingOnDisk) {
    PILEUP_SKIP_ON_WEB(web_skip::kFork);
    if (!std::filesystem::exists(PileupExe())) GTEST_SKIP() << "the pileup program is not built";
    const std::string where = dir + "/never";
    Child c = Start({"--headless", "--scene", "nope", "--data-dir", where});
    const int status = Wait(c);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_FALSE(std::filesystem::exists(where));
}

}  // namespace
}  // namespace pileup
