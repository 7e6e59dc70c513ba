// The mix as a whole: it never goes over the ceiling, whatever the game throws at it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AudioTestUtil.h"
#include "WebSkip.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/ImpactSounds.h"
#include "platform/audio/SoundAnalysis.h"
#include "platform/audio/SoundBank.h"
#include "platform/audio/Voice.h"

namespace pileup {
namespace {

using namespace audiotest;
constexpr int kRate = SoundBank::kSampleRate;
constexpr int kFrame = kRate / 60;

class Mixer : public ::testing::Test {
protected:
    void SetUp() override {
        PILEUP_SKIP_ON_WEB(web_skip::kLoopback);
        UseNullDriver();
        engine().SetMasterVolume(1.0f);
        engine().SetMixSeed(1);
        ASSERT_TRUE(engine().InitLoopback(kRate, 1));
    }
    void TearDown() override { engine().Shutdown(); }
    static AudioEngine& engine() { return AudioEngine::Instance(); }
    // Frames of the game: the mix updates after each, then its sound is rendered.
    static void Frames(int n, std::vector<float>& out) {
        for (int i = 0; i < n; ++i) {
            engine().UpdateMix();
            const auto s = engine().RenderSamples(kFrame);
            out.insert(out.end(), s.begin(), s.end());
        }
    }
};

// A chain of 400 cars: the player's blast, then waves a second apart that grow through the
// traffic, every car's hits on the way, over the music and the engine.
TEST_F(Mixer, FourHundredCarChainStaysUnderTheCeiling) {
    Voice music, engineLoop;
    music.SetClip(SoundBank::Get("music1"));
    music.SetLoop(true);
    music.SetVolume(0.63f);
    music.Play();
    engineLoop.SetClip(SoundBank::Get("engine"));
    engineLoop.SetLoop(true);
    engineLoop.SetVolume(0.5f);
    engineLoop.SetPitch(1.3f);
    engineLoop.Play();
    std::vector<Voice> cars(400);
    for (auto& c : cars) c.SetClip(SoundBank::Get("blast"));
    const auto impacts = SoundBank::Impacts();

    std::vector<float> out;
    Frames(60, out);
    const double bedBefore = Rms(std::vector<float>(out.end() - kRate / 2, out.end()));
    const int waves[] = {1, 6, 25, 70, 130, 168};
    size_t next = 0;
    uint64_t r = 7;
    for (int wave : waves) {
        for (int k = 0; k < wave && next < cars.size(); ++k, ++next) {
            cars[next].Play();
            r = r * 6364136223846793005ull + 1442695040888963407ull;
            const auto hit = ChooseImpact(impacts, static_cast<float>((r >> 33) % 30), static_cast<int>((r >> 20) % 5));
            cars[next].PlayOneShot(hit.clip, hit.volume, hit.pitch);
        }
        Frames(60, out);
    }
    Frames(180, out);
    EXPECT_EQ(next, cars.size());
    EXPECT_LE(Peak(out), AudioEngine::kCeiling + 0.01f);
    EXPECT_LT(20.0 * std::log10(Peak(out)), -1.0) << "under -1 dBFS";

    // The blasts are heard: the first one stands well over the bed.
    const std::vector<float> firstBlast(out.begin() + 60 * kFrame, out.begin() + 60 * kFrame + kRate / 10);
    EXPECT_GT(Rms(firstBlast), 1.8 * bedBefore);
    // The bed dips under them and comes back once they are over: ducked, not pumped away.
    EXPECT_LT(engine().Mix().bedGain, 1.01f);
    EXPECT_NEAR(Rms(std::vector<float>(out.end() - kRate / 2, out.end())), bedBefore, bedBefore * 0.25);
    EXPECT_GT(engine().Mix().bedGain, 0.9f);
}

// Copies of one clip: a cap on how many sound at once, and copies started together get offsets,
// so three add up like three sounds (in power) rather than one sound three times as loud.
TEST_F(Mixer, SimultaneousCopiesAreCappedAndSpread) {
    ClipMix mix;
    mix.maxCopies = 3;
    mix.varyCopies = true;
    // Noise, so that copies out of step do not add up in phase.
    std::vector<float> noise(kRate);
    uint64_t r = 1;
    for (float& v : noise) {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        v = 0.2f * (static_cast<float>((r >> 40) % 20001) / 10000.0f - 1.0f);
    }
    const auto clip = AudioClip::FromFloat("hiss", noise, kRate, 1, mix);
    std::vector<Voice> voices(8);
    voices[0].SetClip(clip);
    voices[0].Play();
    std::vector<float> one;
    Frames(3, one);
    voices[0].Stop();
    for (auto& v : voices) {
        v.SetClip(clip);
        v.Play();
    }
    int playing = 0;
    for (auto& v : voices) playing += v.IsPlaying();
    EXPECT_EQ(playing, 3) << "the cap";
    std::vector<float> three;
    Frames(3, three);
    const double ratio = Rms(three) / Rms(one);
    EXPECT_GT(ratio, 1.4);
    EXPECT_LT(ratio, 2.2) << "in phase they would be 3x";
}

// The offsets come from the mix seed: the same seed renders the same samples.
TEST_F(Mixer, TheSameSeedMixesTheSame) {
    auto render = [](uint64_t seed) {
        engine().Shutdown();
        engine().SetMixSeed(seed);
        EXPECT_TRUE(engine().InitLoopback(kRate, 1));
        std::vector<Voice> v(3);
        for (auto& x : v) {
            x.SetClip(SoundBank::Get("blast"));
            x.Play();
        }
        std::vector<float> out;
        Frames(20, out);
        return out;
    };
    const auto a = render(5), b = render(5), c = render(6);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// A hit's sound from its speed: a bump is quiet and dull, a crash loud and bright, and the same
// variant never comes twice in a row.
TEST_F(Mixer, ImpactsFollowSpeedAndNeverRepeatAtOnce) {
    ResetImpactChoice();
    const auto impacts = SoundBank::Impacts();
    const ImpactSound soft = ChooseImpact(impacts, 3.f, 0), hard = ChooseImpact(impacts, 30.f, 0);
    EXPECT_LT(soft.volume, 0.5f * hard.volume);
    EXPECT_LT(soft.pitch, hard.pitch);
    EXPECT_NE(soft.clip->Name().find("-dark"), std::string::npos) << "a soft hit plays a darker copy";
    EXPECT_EQ(hard.clip->Name().find("-dark"), std::string::npos);
    ResetImpactChoice();
    std::string last;
    std::set<std::string> heard;
    uint64_t r = 3;
    for (int i = 0; i < 60; ++i) {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        const auto s = ChooseImpact(impacts, 25.f, static_cast<int>((r >> 33) % ImpactDrawRange(impacts.size())));
        EXPECT_NE(s.clip->Name(), last);
        last = s.clip->Name();
        heard.insert(last);
    }
    EXPECT_EQ(heard.size(), impacts.size());
}

}  // namespace
}  // namespace pileup
