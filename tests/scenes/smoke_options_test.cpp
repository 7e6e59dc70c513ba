/*
 * Checks the program from its start-up down to its shipped data. The scene test runs the smoke
 * scenes for a fixed number of frames, then reads the order of object hooks from the event log
 * they leave in Smoke(). The option test feeds ParseOptions a table of command lines, comparing
 * result and error text, then looks at the parsed values of two good ones. The last test registers
 * the scenes and has the designer data checked as a whole.
 */
#include <algorithm>

#include "TestSupport.h"
#include "platform/core/SceneManager.h"
#include "scenes/AppOptions.h"
#include "scenes/GameScenes.h"
#include "scenes/SmokeScenes.h"

namespace pileup {
namespace {

using SmokeTest = testing::EngineTest;

// Gives the index of the first matching event, so hooks that repeat every frame are judged by
// their first call. A missing event gives -1, which sorts before every real index; a less-than
// check therefore needs its left side shown to exist separately.
int At(const std::vector<std::string>& v, const std::string& e) {
    auto it = std::find(v.begin(), v.end(), e);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

TEST_F(SmokeTest, StartupLoaderGameplayAndTheHookOrderAcrossLoads) {
    RegisterSmokeScenes();
    SceneManager::LoadScene(0);
    // Has to be long enough for both scene changes, since nothing here waits for a load to finish.
    Frames(300);
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 2);
    EXPECT_EQ(Smoke().scenesLoaded, 3);
    const auto& ev = Smoke().events;
    // The persistent service survives both loads; the splash goes with scene 0.
    EXPECT_EQ(At(ev, "1:Services.OnDestroy"), -1);
    EXPECT_EQ(At(ev, "2:Services.OnDestroy"), -1);
    EXPECT_LT(At(ev, "0:Splash.OnDisable"), At(ev, "0:Splash.OnDestroy"));
    EXPECT_GE(At(ev, "0:Splash.OnDestroy"), 0);
    // In the gameplay scene: all created hooks before any first-frame hook, first frame before
    // the first update, after-update hooks after the updates, nothing on the inactive object.
    int lastAwake = std::max({At(ev, "2:GameController.Awake"), At(ev, "2:Box0.Awake"), At(ev, "2:Box2.Awake")});
    // The minimum falls to -1 if any of the three Start events is missing, so the assertion below
    // covers all three at once.
    int firstStart = std::min({At(ev, "2:GameController.Start"), At(ev, "2:Box0.Start"), At(ev, "2:Box2.Start")});
    ASSERT_GE(firstStart, 0);
    EXPECT_LT(lastAwake, firstStart);
    // Crosses two objects on purpose: Box2 must have started before Box0 updates, which would fail
    // if each object ran its Start and Update together. The LateUpdate check below works the same
    // way.
    EXPECT_LT(At(ev, "2:Box2.Start"), At(ev, "2:Box0.Update"));
    EXPECT_LT(At(ev, "2:Box2.Update"), At(ev, "2:Box0.LateUpdate"));
    for (auto& e : ev) EXPECT_EQ(e.find("Hidden."), std::string::npos) << e;
    // The loader scene went when the gameplay scene came in.
    EXPECT_LT(At(ev, "1:Loader.OnDestroy"), At(ev, "2:GameController.Awake"));
}

TEST(AppOptions, FlagsAndOneLineErrors) {
    struct Case {
        std::vector<const char*> args;
        ParseResult result;
        std::string message;  // part of the error line
    };
    // Covers both spellings of a value, as the next argument and after an equals sign. The sizes
    // refused include a zero, negative, missing or huge side, a capital X and a third number.
    const Case cases[] = {
        {{"--headless", "--frames", "10", "--seed", "7", "--data-dir", "/tmp/x"}, ParseResult::Ok, ""},
        {{"--screenshot", "shot.png", "--frames=3"}, ParseResult::Ok, ""},
        {{"--help"}, ParseResult::Help, ""},
        {{"--bogus"}, ParseResult::Error, "unknown flag '--bogus'"},
        {{"--frames"}, ParseResult::Error, "--frames needs a number"},
        {{"--frames", "-1"}, ParseResult::Error, "--frames needs a whole number"},
        {{"--seed", "abc"}, ParseResult::Error, "--seed"},
        {{"--runs", "0"}, ParseResult::Error, "--runs"},
        {{"--screenshot", "shot.jpg"}, ParseResult::Error, "--screenshot needs a .png"},
        {{"--headless=1"}, ParseResult::Error, "--headless takes no value"},
        {{"--remote-config", "ftp://x"}, ParseResult::Error, "--remote-config"},
        {{"--size", "1080x2340"}, ParseResult::Ok, ""},
        {{"--size=1280x720"}, ParseResult::Ok, ""},
        {{"--size"}, ParseResult::Error, "--size needs WIDTHxHEIGHT"},
        {{"--size", "1080"}, ParseResult::Error, "--size needs WIDTHxHEIGHT in pixels"},
        {{"--size", "0x960"}, ParseResult::Error, "--size needs WIDTHxHEIGHT in pixels"},
        {{"--size", "540x"}, ParseResult::Error, "--size"},
        {{"--size", "540x-960"}, ParseResult::Error, "--size"},
        {{"--size", "540X960"}, ParseResult::Error, "--size"},
        {{"--size", "99999x960"}, ParseResult::Error, "--size"},
        {{"--size", "540x960x2"}, ParseResult::Error, "--size"},
        {{"--headless", "--audio-out", "run.wav"}, ParseResult::Ok, ""},
        {{"--audio-out", "run.mp3"}, ParseResult::Error, "--audio-out needs a .wav"},
        {{"--audio-out"}, ParseResult::Error, "--audio-out needs a file name"},
    };
    for (auto& c : cases) {
        // The program name goes first, as in a real argv, so the flags under test begin at index
        // 1.
        std::vector<const char*> argv{"pileup"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Fresh options for each case, so a flag set by one command line cannot carry over into
        // the next.
        AppOptions o;
        std::string msg;
        ParseResult r = ParseOptions(static_cast<int>(argv.size()), argv.data(), o, msg);
        EXPECT_EQ(r, c.result) << c.args[0];
        // An empty message means the text is not checked. Otherwise it need only occur somewhere
        // in the error, which must stay on a single line.
        if (!c.message.empty()) {
            EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
            EXPECT_EQ(msg.find('\n'), std::string::npos);
        }
    }
    AppOptions o;
    std::string msg;
    const char* argv[] = {"pileup", "--realtime", "--frames", "600", "--scene", "drive-test"};
    ASSERT_EQ(ParseOptions(6, argv, o, msg), ParseResult::Ok);
    // No --headless was passed, yet this command line must still turn it on.
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(*o.frames, 600);
    EXPECT_EQ(o.scene, "drive-test");
    EXPECT_EQ(o.width, 540);  // the default screen
    EXPECT_EQ(o.height, 960);
    const char* sized[] = {"pileup", "--size", "1536x2048"};
    // Parses into the same options as before, so only the size, which this command line sets, is
    // checked afterwards.
    ASSERT_EQ(ParseOptions(3, sized, o, msg), ParseResult::Ok);
    EXPECT_EQ(o.width, 1536);
    EXPECT_EQ(o.height, 2048);
}

}  // namespace
}  // namespace pileup

namespace pileup {
namespace {

TEST(GameContent, TheShippedDesignerDataIsValid) {
    RegisterAllScenes({});
    std::string error;
    EXPECT_TRUE(CheckContent(error)) << error;
}

}  // namespace
}  // namespace pileup
