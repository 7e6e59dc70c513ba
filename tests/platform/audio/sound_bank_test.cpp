#include <gtest/gtest.h>

#include <chrono>

#include "AudioTestUtil.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/SoundBank.h"
#include "platform/audio/Voice.h"
#include "platform/core/Log.h"

namespace pileup {
namespace {

using namespace audiotest;

std::vector<float> Floats(const AudioClip& clip) {
    std::vector<float> f;
    for (int16_t s : clip.Int16Samples()) f.push_back(s / 32768.0f);
    return f;
}

TEST(SoundBankTest, EverySoundIsThereAndSane) {
    struct Case {
        const char* name;
        float minSeconds, maxSeconds;
    };
    const Case cases[] = {{"engine", 0.25f, 4.0f}, {"impact1", 0.2f, 1.5f}, {"impact2", 0.2f, 1.5f}, {"impact3", 0.2f, 1.5f},
                          {"blast", 0.8f, 4.0f},   {"pickup", 0.1f, 1.0f},  {"click", 0.01f, 0.2f},  {"whoosh", 0.2f, 1.0f},
                          {"music1", 8.0f, 16.0f}, {"music2", 8.0f, 16.0f}};
    EXPECT_EQ(SoundBank::Names().size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = SoundBank::Get(c.name);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->Name(), c.name);
        EXPECT_EQ(clip->Channels(), 1);
        EXPECT_EQ(clip->SampleRate(), SoundBank::kSampleRate);
        EXPECT_GE(clip->Length(), c.minSeconds);
        EXPECT_LE(clip->Length(), c.maxSeconds);
        const auto f = Floats(*clip);
        EXPECT_GT(Peak(f), 0.3f);
        EXPECT_LT(Peak(f), 0.99f) << "headroom, no clipping";
        EXPECT_GT(Rms(f), 0.01);
        EXPECT_EQ(SoundBank::Get(c.name), clip) << "made once, shared";
    }
    EXPECT_EQ(SoundBank::Impacts().size(), 3u);
}

TEST(SoundBankTest, UnknownNameIsNullWithAnError) {
    Log::Clear();
    EXPECT_FALSE(SoundBank::Get("kazoo"));
    EXPECT_FALSE(SoundBank::Has("kazoo"));
    EXPECT_FALSE(SoundBank::Make("kazoo"));
    EXPECT_TRUE(Log::Contains("'kazoo'", LogLevel::Error));
}

TEST(SoundBankTest, Deterministic) {
    for (const auto& name : SoundBank::Names()) {
        const auto again = SoundBank::Make(name);
        ASSERT_TRUE(again) << name;
        EXPECT_EQ(again->Int16Samples(), SoundBank::Get(name)->Int16Samples()) << name;
    }
}

// A loop's wrap from last sample to first must look like any other step of the wave:
// no jump in level and no kink in slope.
TEST(SoundBankTest, LoopsAreSeamless) {
    for (const char* name : {"engine", "music1", "music2"}) {
        SCOPED_TRACE(name);
        const auto f = Floats(*SoundBank::Get(name));
        const size_t n = f.size();
        auto at = [&](size_t i) { return static_cast<double>(f[i % n]); };
        double step = 0.0, bend = 0.0, maxStep = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double d = std::abs(at(i + 1) - at(i));
            step += d;
            bend += std::abs(at(i + 2) - 2.0 * at(i + 1) + at(i));
            if (i + 1 < n) maxStep = std::max(maxStep, d);
        }
        step /= n;
        bend /= n;
        EXPECT_LT(std::abs(at(0) - at(n - 1)), std::max(4.0 * step, 1e-3));
        EXPECT_LT(std::abs(at(1) - 2.0 * at(0) + at(n - 1)), std::max(6.0 * bend, 1e-3));
        EXPECT_LT(std::abs(at(0) - at(n - 1)), maxStep);
    }
}

TEST(SoundBankTest, OneTimeSoundsEndInSilence) {
    for (const char* name : {"impact1", "impact2", "impact3", "blast", "pickup", "click", "whoosh"}) {
        const auto f = Floats(*SoundBank::Get(name));
        EXPECT_LT(std::abs(f.back()), 0.01f) << name << " would click when cut";
        EXPECT_LT(std::abs(f.front()), 0.05f) << name;
    }
}

// The engine loop under pitch: the fundamental climbs with the pitch the car controller sets.
TEST(SoundBankTest, EngineLoopFollowsPitch) {
    UseNullDriver();
    auto& engine = AudioEngine::Instance();
    ASSERT_TRUE(engine.InitLoopback(SoundBank::kSampleRate, 1));
    Voice v;
    v.SetClip(SoundBank::Get("engine"));
    v.SetLoop(true);
    v.Play();
    engine.RenderSamples(4410);
    const double low = Rms(engine.RenderSamples(44100));
    EXPECT_GT(low, 0.05);
    v.SetPitch(1.5f);
    engine.RenderSamples(4410);
    // 1.5 s of output covers one whole 1 s loop at pitch 1.5 plus half: the seam is crossed.
    const auto high = engine.RenderSamples(66150);
    EXPECT_NEAR(Rms(high), low, low * 0.2);
    EXPECT_TRUE(v.IsPlaying());
    engine.Shutdown();
}

}  // namespace
}  // namespace pileup
