// A whole autoplay run rendered to a WAV file and measured as a listener would hear it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "WebSkip.h"
#include "car/CarActions.h"
#include "platform/audio/SoundAnalysis.h"
#include "platform/prefs/PlayerPrefs.h"
#include "scenes/GameApp.h"
#include "services/ABTestManager.h"

namespace pileup {
namespace {

// The run, its WAV file and the analysis form one chain: a fixed seed drives the game, the file it
// writes is read back, and the limits are checked on that file rather than on the mixer's state.
TEST(GameSound, AWholeRunStaysUnderTheCeilingAndItsFirstCrashStandsOut) {
    PILEUP_SKIP_ON_WEB(web_skip::kLoopback);
    Engine::Get().ResetForTests();
    Log::SetEcho(false);
    char tmpl[] = "/tmp/pileup-sound-XXXXXX";
    // mkdtemp overwrites the X's in place, so the template must be a writable array and is copied
    // into `dir` only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    unsetenv("DISPLAY");

    AppOptions o;
    o.headless = true;
    o.runs = 1;
    o.seed = 2;
    o.dataDir = dir;
    o.audioOut = dir + "/run.wav";
    ::testing::internal::CaptureStdout();
    const int rc = RunGame(o);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("pileup: wrote " + o.audioOut), std::string::npos) << out;

    WavData wav;
    std::string err;
    ASSERT_TRUE(ReadWav(o.audioOut, wav, &err)) << err;
    EXPECT_EQ(wav.sampleRate, 44100);
    // In step with the simulated clock: the file is as long as the game time the run took.
    const auto r = AnalyseSound(wav);
    // At 44100 samples a second, 20 seconds means more than 882,000 samples per channel.
    EXPECT_GT(r.seconds, 20.0);
    EXPECT_EQ(r.samplesOver, 0);
    EXPECT_LT(r.peakDbfs, -1.0);
    EXPECT_GT(r.integratedLufs, -18.0);
    EXPECT_LT(r.integratedLufs, -14.0);
    EXPECT_GT(r.bedShareAbove300, 0.5) << "music and engine for a phone speaker";

    int crashes = 0, blasts = 0, payoffs = 0;
    for (const auto& e : r.events) {
        if (e.label == "crash") {
            ++crashes;
            // Runs only for an event labelled "crash"; the count of exactly one below keeps the
            // test from passing when none was found.
            EXPECT_GT(e.overBedOnlyDb, 10.0) << "the first crash over the driving mix, at " << e.time << " s";
        }
        blasts += e.label == "blast";
        payoffs += e.label == "payoff";
    }
    EXPECT_EQ(crashes, 1);
    EXPECT_GE(blasts, 1);
    EXPECT_LE(payoffs, 1);

    // The run used `dir` for its data, so the prefs move to memory before the directory is
    // deleted.
    PlayerPrefs::UseInMemory();
    Engine::Get().ResetForTests();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pileup
