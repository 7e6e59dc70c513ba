// The measuring side: loudness as BS.1770 defines it, the split at 300 Hz, and the capture's
// WAV file with its cue points read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "AudioTestUtil.h"
#include "WebSkip.h"
#include "platform/audio/AudioCapture.h"
#include "platform/audio/SoundAnalysis.h"
#include "platform/audio/Voice.h"

namespace pileup {
namespace {

using namespace audiotest;
constexpr int kRate = 44100;

// A 997 Hz sine at full scale measures -3.01 LUFS in one channel; the gates leave out silence.
TEST(SoundReport, LoudnessOfReferenceTones) {
    struct Case {
        float amplitude;
        double lufs;
    };
    for (Case c : {Case{1.0f, -3.01}, Case{0.1f, -23.01}, Case{0.01f, -43.01}}) {
        auto s = Sine(997.0, 4.0, kRate, c.amplitude);
        EXPECT_NEAR(IntegratedLoudness(s, 1, kRate), c.lufs, 0.1) << c.amplitude;
        // Ten seconds of silence after it count for nothing (below the absolute gate); only the
        // few blocks that straddle the end pull it down a little.
        s.insert(s.end(), static_cast<size_t>(10 * kRate), 0.0f);
        EXPECT_NEAR(IntegratedLoudness(s, 1, kRate), c.lufs, 0.3) << c.amplitude;
    }
    // The K-weighting lifts the top: a 4 kHz tone reads louder than a 1 kHz one, 50 Hz quieter.
    EXPECT_GT(IntegratedLoudness(Sine(4000.0, 2.0, kRate), 1, kRate), IntegratedLoudness(Sine(997.0, 2.0, kRate), 1, kRate) + 2.0);
    EXPECT_LT(IntegratedLoudness(Sine(50.0, 2.0, kRate), 1, kRate), IntegratedLoudness(Sine(997.0, 2.0, kRate), 1, kRate) - 0.5);
    EXPECT_LT(IntegratedLoudness(std::vector<float>(kRate, 0.0f), 1, kRate), -1e8);
}

TEST(SoundReport, ShareAbove300Hz) {
    EXPECT_LT(ShareAbove300(Sine(80.0, 1.0, kRate), 1, kRate), 0.01);
    EXPECT_GT(ShareAbove300(Sine(1500.0, 1.0, kRate), 1, kRate), 0.99);
    auto mix = Sine(80.0, 1.0, kRate, 0.5f);
    const auto high = Sine(1500.0, 1.0, kRate, 0.5f);
    for (size_t i = 0; i < mix.size(); ++i) mix[i] += high[i];
    EXPECT_NEAR(ShareAbove300(mix, 1, kRate), 0.5, 0.02);
}

// Rendered through the capture: the file is as long as the time asked for, holds what played,
// and a cued sound's start is where its cue says.
TEST(SoundReport, CaptureWritesSamplesAndCuesThatReadBack) {
    PILEUP_SKIP_ON_WEB(web_skip::kLoopback);
    UseNullDriver();
    const std::string path = testing::TempDir() + "/capture-test.wav";
    ClipMix mix;
    mix.cue = "bang";
    std::vector<float> bang(kRate / 2, 0.0f);
    for (size_t i = 0; i < bang.size(); ++i) bang[i] = 0.5f * static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
    const auto clip = AudioClip::FromFloat("bang", bang, kRate, 1, mix);
    {
        AudioCapture capture;
        std::string err;
        ASSERT_TRUE(capture.Start(path, &err)) << err;
        capture.RenderUntil(0.25);
        Voice v;
        v.SetClip(clip);
        v.Play();
        capture.RenderUntil(1.0);
        EXPECT_EQ(capture.FramesWritten(), kRate);
        ASSERT_TRUE(capture.Finish(&err)) << err;
    }
    WavData wav;
    std::string err;
    ASSERT_TRUE(ReadWav(path, wav, &err)) << err;
    EXPECT_EQ(wav.sampleRate, kRate);
    EXPECT_EQ(wav.channels, 1);
    ASSERT_EQ(wav.samples.size(), static_cast<size_t>(kRate));
    ASSERT_EQ(wav.cues.size(), 1u);
    EXPECT_EQ(wav.cues[0].label, "bang");
    EXPECT_EQ(wav.cues[0].frame, kRate / 4);
    EXPECT_LT(Peak(std::vector<float>(wav.samples.begin(), wav.samples.begin() + kRate / 4)), 1e-6f);
    EXPECT_NEAR(Peak(std::vector<float>(wav.samples.begin() + kRate / 4, wav.samples.end())), 0.5f, 0.01f);
    const auto r = AnalyseSound(wav);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_GT(r.events[0].overBedDb, 40.0) << "a sound out of silence";
    std::filesystem::remove(path);

    EXPECT_FALSE(ReadWav(path, wav, &err));
    EXPECT_NE(err.find(path), std::string::npos);
}

}  // namespace
}  // namespace pileup
