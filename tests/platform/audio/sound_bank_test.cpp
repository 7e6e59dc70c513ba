#include <gtest/gtest.h>

#include <chrono>

#include "AudioTestUtil.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/SoundAnalysis.h"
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
    const Case cases[] = {{"engine", 0.25f, 4.0f}, {"engine-coast", 0.25f, 4.0f}, {"impact1", 0.2f, 1.5f}, {"impact2", 0.2f, 1.5f},
                          {"impact3", 0.2f, 1.5f}, {"impact4", 0.2f, 1.5f},       {"impact5", 0.2f, 1.5f}, {"impact6", 0.2f, 1.5f},
                          {"crash", 0.5f, 2.5f},   {"blast", 0.8f, 4.0f},         {"pickup", 0.1f, 2.0f},  {"click", 0.01f, 0.2f},
                          {"whoosh", 0.2f, 1.0f},  {"tick", 0.01f, 0.2f},         {"payoff", 0.5f, 4.0f},  {"music1", 60.0f, 90.0f},
                          {"music2", 8.0f, 16.0f}};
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
    EXPECT_EQ(SoundBank::Impacts().size(), 6u);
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
    for (const char* name : {"engine", "engine-coast", "music1", "music2"}) {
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

// Every one-time sound dies away by itself: the 20 ms before its closing fade are already 40 dB
// under its peak, so the fade cuts nothing that still rings.
TEST(SoundBankTest, OneTimeSoundsRingOutBeforeTheyEnd) {
    for (const char* name : {"impact1", "impact2", "impact3", "impact4", "impact5", "impact6", "crash", "blast", "pickup", "click",
                             "whoosh", "tick", "payoff"}) {
        SCOPED_TRACE(name);
        const auto f = Floats(*SoundBank::Get(name));
        const size_t ms = SoundBank::kSampleRate / 1000;
        ASSERT_GT(f.size(), 40 * ms);
        const std::vector<float> tail(f.end() - static_cast<long>(40 * ms), f.end() - static_cast<long>(20 * ms));
        EXPECT_LT(Peak(tail), Peak(f) * 0.01f);
        EXPECT_LT(std::abs(f.back()), 0.001f);
        EXPECT_LT(std::abs(f.front()), 0.05f);
    }
}

// The impacts are distinct sounds, not one sound six times; softer hits get duller copies.
TEST(SoundBankTest, ImpactVariantsDifferAndDarkenOnRequest) {
    const auto impacts = SoundBank::Impacts();
    for (size_t i = 0; i < impacts.size(); ++i)
        for (size_t j = i + 1; j < impacts.size(); ++j)
            EXPECT_NE(impacts[i]->Int16Samples(), impacts[j]->Int16Samples()) << i << " " << j;
    const auto bright = Floats(*impacts[0]);
    double last = ShareAbove300(bright, 1, SoundBank::kSampleRate) + 1.0;
    for (int level = 0; level <= 3; ++level) {
        const auto clip = SoundBank::Darker(impacts[0], level);
        ASSERT_TRUE(clip);
        EXPECT_EQ(SoundBank::Darker(impacts[0], level), clip) << "made once";
        // The share of energy above 2 kHz falls with every level.
        const auto f = Floats(*clip);
        std::vector<float> high(f.size());
        double prev = 0.0, hp = 0.0, e = 0.0, eh = 0.0;
        const double c = std::exp(-6.283185307 * 2000.0 / SoundBank::kSampleRate);
        for (size_t i = 0; i < f.size(); ++i) {
            hp = c * (hp + f[i] - prev);
            prev = f[i];
            e += f[i] * f[i];
            eh += hp * hp;
        }
        const double share = eh / e;
        EXPECT_LT(share, last) << "level " << level;
        last = share;
    }
    EXPECT_EQ(SoundBank::Darker(impacts[0], 0), impacts[0]);
}

// What a phone speaker plays: most of the engine's and the music's energy lies above 300 Hz.
TEST(SoundBankTest, EngineAndMusicSitAbove300Hz) {
    for (const char* name : {"engine", "engine-coast", "music1"}) {
        const double share = ShareAbove300(Floats(*SoundBank::Get(name)), 1, SoundBank::kSampleRate);
        EXPECT_GT(share, 0.5) << name;
    }
}

// The default track runs a minute before it repeats, and within that minute no bar is a copy of
// another: the tune, the chords or the groove differ every time.
TEST(SoundBankTest, MusicDoesNotRepeatWithinAMinute) {
    const auto f = Floats(*SoundBank::Get("music1"));
    EXPECT_GE(f.size(), static_cast<size_t>(60 * SoundBank::kSampleRate));
    const size_t bar = SoundBank::kSampleRate * 2;  // 120 bpm, four beats
    const size_t bars = f.size() / bar;
    ASSERT_EQ(bars, 32u);
    double worst = 1e9;
    for (size_t i = 0; i < bars; ++i)
        for (size_t j = i + 1; j < bars; ++j) {
            double diff = 0.0, energy = 0.0;
            for (size_t k = 0; k < bar; k += 4) {
                const double a = f[i * bar + k], b = f[j * bar + k];
                diff += (a - b) * (a - b);
                energy += a * a + b * b;
            }
            worst = std::min(worst, diff / energy);
        }
    EXPECT_GT(worst, 0.02) << "two bars are (nearly) the same";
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

// Up the speed range (pitch 0.8 at rest to 1.5 at a boosted top speed) the engine's whole band
// climbs with its pitch: its energy-weighted frequency follows, and most of it stays in what a
// phone plays.
TEST(SoundBankTest, EngineHarmonicsClimbWithSpeed) {
    UseNullDriver();
    auto& engine = AudioEngine::Instance();
    ASSERT_TRUE(engine.InitLoopback(SoundBank::kSampleRate, 1));
    auto rmsFrequency = [](const std::vector<float>& f) {
        double e = 0.0, d = 0.0;
        for (size_t i = 1; i < f.size(); ++i) {
            e += f[i] * f[i];
            d += (f[i] - f[i - 1]) * (f[i] - f[i - 1]);
        }
        return std::sqrt(d / e) * SoundBank::kSampleRate / 6.283185307;
    };
    for (const char* name : {"engine", "engine-coast"}) {
        SCOPED_TRACE(name);
        Voice v;
        v.SetClip(SoundBank::Get(name));
        v.SetLoop(true);
        v.SetPitch(0.8f);
        v.Play();
        engine.RenderSamples(4410);
        const auto low = engine.RenderSamples(44100);
        v.SetPitch(1.5f);
        engine.RenderSamples(4410);
        const auto high = engine.RenderSamples(44100);
        const double ratio = rmsFrequency(high) / rmsFrequency(low);
        EXPECT_NEAR(ratio, 1.5 / 0.8, 0.2);
        EXPECT_GT(rmsFrequency(low), 300.0);
        EXPECT_LT(rmsFrequency(high), 3000.0);
        EXPECT_GT(ShareAbove300(low, 1, SoundBank::kSampleRate), 0.5);
    }
    engine.Shutdown();
}

}  // namespace
}  // namespace pileup
