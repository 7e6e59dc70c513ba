/*
 * Renders sound into memory and measures it, to check the audio engine, its voices and its clips.
 * The loopback fixture starts the shared engine at 44100 Hz in mono; a test then sets up voices,
 * plays them and pulls samples, and playback moves on as samples are rendered. That makes
 * rendering the clock of these tests, and many short renders are thrown away so that a change of
 * gain or pitch settles before it is measured. The last tests run without the fixture, on an
 * engine with no device and on one with the null driver.
 */
#include <gtest/gtest.h>

#include "AudioTestUtil.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/Voice.h"
#include "platform/core/Log.h"

namespace pileup {
namespace {

using namespace audiotest;
constexpr int kRate = 44100;

class AudioLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        UseNullDriver();
        Log::Clear();
        // The engine is a single shared object and its master volume survives a shutdown, so it is
        // set back both here and in TearDown.
        engine().SetMasterVolume(1.0f);
        ASSERT_TRUE(engine().InitLoopback(kRate, 1));
    }
    void TearDown() override {
        engine().Shutdown();
        engine().SetMasterVolume(1.0f);
    }
    static AudioEngine& engine() { return AudioEngine::Instance(); }
    static std::vector<float> Render(double seconds) {
        // Seconds become whole frames at kRate: 0.05 s is 2205 frames. A test that opens the
        // device at another rate has to call RenderSamples itself.
        return engine().RenderSamples(static_cast<int>(std::lround(seconds * kRate)));
    }
};

TEST_F(AudioLoopback, PitchScalesTheFrequency) {
    struct Case {
        float pitch;
        double hz;
    };
    // The expected tone is 440 Hz times the pitch, so 1.5 gives 660 Hz, with half a percent
    // allowed either way.
    for (Case c : {Case{1.0f, 440.0}, Case{1.5f, 660.0}, Case{0.5f, 220.0}, Case{2.0f, 880.0}}) {
        Voice v;
        v.SetClip(SineClip(440.0, 1.0, kRate));
        v.SetLoop(true);
        v.SetPitch(c.pitch);
        v.Play();
        Render(0.05);  // past the start-up ramp
        const double hz = EstimateFrequency(Render(0.5), kRate);
        EXPECT_NEAR(hz, c.hz, c.hz * 0.005) << "pitch " << c.pitch;
    }
}

TEST_F(AudioLoopback, PitchChangeWhilePlayingTakesEffect) {
    Voice v;
    v.SetClip(SineClip(440.0, 1.0, kRate));
    v.SetLoop(true);
    v.Play();
    Render(0.05);
    EXPECT_NEAR(EstimateFrequency(Render(0.25), kRate), 440.0, 2.0);
    v.SetPitch(1.5f);
    // Skips the samples around the change, so the estimate below sees only the new pitch.
    Render(0.02);
    EXPECT_NEAR(EstimateFrequency(Render(0.25), kRate), 660.0, 3.0);
}

TEST_F(AudioLoopback, MasterVolumeScalesEverything) {
    Voice v;
    v.SetClip(SineClip(440.0, 1.0, kRate, 0.5f));
    v.SetLoop(true);
    v.Play();
    Render(0.05);
    const double full = Rms(Render(0.2));
    // A sine has an RMS of its amplitude over the square root of two, here about 0.354.
    EXPECT_NEAR(full, 0.5 / std::sqrt(2.0), 0.02);

    engine().SetMasterVolume(0.0f);
    Render(0.05);
    EXPECT_LT(Peak(Render(0.2)), 1e-6f);
    EXPECT_TRUE(v.IsPlaying());  // silent, not stopped

    engine().SetMasterVolume(0.5f);
    Render(0.05);
    EXPECT_NEAR(Rms(Render(0.2)) / full, 0.5, 0.02);

    // Out-of-range values clamp to 0..1; a NaN keeps the last value.
    engine().SetMasterVolume(3.0f);
    EXPECT_EQ(engine().MasterVolume(), 1.0f);
    // The clamp just above left 1.0, so that is the value a NaN has to keep.
    engine().SetMasterVolume(std::nanf(""));
    EXPECT_EQ(engine().MasterVolume(), 1.0f);
    engine().SetMasterVolume(-1.0f);
    EXPECT_EQ(engine().MasterVolume(), 0.0f);
}

TEST_F(AudioLoopback, MasterVolumeSetWhileOffAppliesOnInit) {
    engine().Shutdown();
    engine().SetMasterVolume(0.0f);
    ASSERT_TRUE(engine().InitLoopback(kRate, 1));
    Voice v;
    v.SetClip(SineClip(440.0, 0.5, kRate));
    v.Play();
    // No render is thrown away first: the stored volume must already hold for the very first
    // samples of the new session.
    EXPECT_LT(Peak(Render(0.2)), 1e-6f);
}

TEST_F(AudioLoopback, Int16OutputIsNotDithered) {
    engine().SetMasterVolume(0.0f);
    Voice v;
    v.SetClip(SineClip(440.0, 0.5, kRate));
    v.Play();
    // Silence has to be exact zeros; dither would show up as stray small values.
    for (int16_t s : engine().RenderSamples16(4410)) ASSERT_EQ(s, 0);
    engine().SetMasterVolume(1.0f);
    Render(0.02);
    // About 0.22 s is rendered in all, so the 0.5 s clip is still sounding here even though it
    // does not loop.
    const auto pcm = engine().RenderSamples16(4410);
    int peak = 0;
    for (int16_t s : pcm) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_NEAR(peak, 0.5 * 32767, 400);
}

TEST_F(AudioLoopback, VoiceVolumeAndMute) {
    Voice v;
    v.SetClip(SineClip(440.0, 1.0, kRate, 0.5f));
    v.SetLoop(true);
    v.SetVolume(0.25f);
    v.Play();
    Render(0.05);
    EXPECT_NEAR(Rms(Render(0.2)), 0.25 * 0.5 / std::sqrt(2.0), 0.01);

    // Muted: silent, still playing, time runs on, volume kept.
    const float before = v.Time();
    v.SetMute(true);
    Render(0.05);
    EXPECT_LT(Peak(Render(0.2)), 1e-6f);
    EXPECT_TRUE(v.IsPlaying());
    // 0.25 s was rendered while muted. The position goes from about 0.25 s to 0.5 s, which stays
    // inside the 1 s loop, so the two times can be compared without a wrap.
    EXPECT_GT(v.Time(), before + 0.2f);
    EXPECT_EQ(v.Volume(), 0.25f);
    v.SetMute(false);
    Render(0.05);
    EXPECT_NEAR(Rms(Render(0.2)), 0.25 * 0.5 / std::sqrt(2.0), 0.01);

    v.SetVolume(7.0f);
    EXPECT_EQ(v.Volume(), 1.0f);
    // The 7.0 above was clamped to 1.0, and a NaN leaves that in place. The pitch was never set,
    // so it stays at 1.0.
    v.SetVolume(std::nanf(""));
    EXPECT_EQ(v.Volume(), 1.0f);
    v.SetPitch(std::nanf(""));
    EXPECT_EQ(v.Pitch(), 1.0f);
}

TEST_F(AudioLoopback, LoopPlayStopPauseAndTime) {
    Voice v;
    v.SetClip(SineClip(440.0, 0.1, kRate));
    v.Play();
    EXPECT_TRUE(v.IsPlaying());
    Render(0.2);
    EXPECT_FALSE(v.IsPlaying()) << "a one-time clip ends";
    EXPECT_LT(Peak(Render(0.05)), 1e-6f);

    v.SetLoop(true);
    v.Play();
    Render(0.25);
    EXPECT_TRUE(v.IsPlaying());
    // Two full loops take 0.2 s, which leaves the position at 0.05 s.
    EXPECT_NEAR(v.Time(), 0.05f, 0.01f) << "0.25 s into a 0.1 s loop";

    v.Pause();
    EXPECT_TRUE(v.IsPaused());
    EXPECT_FALSE(v.IsPlaying());
    const float held = v.Time();
    EXPECT_LT(Peak(Render(0.1)), 1e-6f);
    EXPECT_FLOAT_EQ(v.Time(), held);
    v.UnPause();
    EXPECT_TRUE(v.IsPlaying());
    Render(0.02);
    EXPECT_NEAR(v.Time(), held + 0.02f, 0.005f);

    // Play restarts from the top, also from a pause.
    v.Pause();
    v.Play();
    EXPECT_TRUE(v.IsPlaying());
    // Nothing is rendered after Play, so a restart reads close to zero, while a resume would read
    // about 0.07 s.
    EXPECT_LT(v.Time(), 0.005f);

    v.Stop();
    EXPECT_FALSE(v.IsPlaying());
    EXPECT_EQ(v.Time(), 0.0f);
    EXPECT_LT(Peak(Render(0.05)), 1e-6f);
}

TEST_F(AudioLoopback, ChangingTheClipStops) {
    Voice v;
    v.SetClip(SineClip(440.0, 1.0, kRate));
    v.SetLoop(true);
    v.Play();
    Render(0.05);
    // Setting a clip stops the voice but keeps its loop setting; the new clip sounds only after
    // another Play.
    v.SetClip(SineClip(880.0, 1.0, kRate));
    EXPECT_FALSE(v.IsPlaying());
    v.Play();
    Render(0.05);
    EXPECT_NEAR(EstimateFrequency(Render(0.25), kRate), 880.0, 4.0);
    // With no clip, Play has nothing to start and leaves the voice stopped.
    v.SetClip(nullptr);
    v.Play();
    EXPECT_FALSE(v.IsPlaying());
}

TEST_F(AudioLoopback, OneShotsOverlap) {
    const auto clip = SineClip(440.0, 1.0, kRate, 0.4f);
    Voice v;
    v.PlayOneShot(clip);
    Render(0.05);
    const double one = Rms(Render(0.1));
    EXPECT_NEAR(one, 0.4 / std::sqrt(2.0), 0.02);
    EXPECT_EQ(v.ActiveOneShots(), 1);

    // A second one-shot joins rather than cutting the first off.
    v.PlayOneShot(clip);
    Render(0.02);
    EXPECT_EQ(v.ActiveOneShots(), 2);
    EXPECT_EQ(engine().ActiveOneShots(), 2);
    // How far two equal tones add up depends on their phase, so the bound is a 5% rise rather than
    // a doubling.
    EXPECT_GT(Rms(Render(0.1)), one * 1.05);

    // Both end; their pool sources come free.
    Render(1.0);
    EXPECT_EQ(v.ActiveOneShots(), 0);
    EXPECT_LT(Peak(Render(0.05)), 1e-6f);
}

TEST_F(AudioLoopback, OneShotsFollowTheirVoice) {
    Voice v;
    v.SetClip(SineClip(440.0, 1.0, kRate, 0.3f));
    v.SetLoop(true);
    v.Play();
    // One-shots use the voice's pitch and volume times their scale, over the playing clip.
    v.SetPitch(1.5f);
    v.SetVolume(0.5f);
    // The zero scale makes it silent, yet it still holds a source and is counted. If it were
    // heard, it would disturb the 660 Hz estimate of the looping clip.
    v.PlayOneShot(SineClip(300.0, 3.0, kRate, 0.3f), 0.0f);
    Render(0.05);
    EXPECT_NEAR(EstimateFrequency(Render(0.25), kRate), 660.0, 3.0) << "a zero-scale one-shot is silent";
    EXPECT_EQ(v.ActiveOneShots(), 1);

    // Two tones of amplitude 0.15 each: an RMS of 0.15.
    v.PlayOneShot(SineClip(1000.0, 3.0, kRate, 0.3f), 1.0f);
    Render(0.05);
    // Each tone is 0.3 times the voice volume of 0.5. Tones of different frequency add in power,
    // so the RMS is the square root of 2 * 0.15² / 2, which is 0.15.
    EXPECT_NEAR(Rms(Render(0.2)), 0.15, 0.005);

    v.SetMute(true);
    Render(0.03);
    EXPECT_LT(Peak(Render(0.1)), 1e-6f);
    v.SetMute(false);

    v.Pause();
    // At a pitch of 1.5 the 3 s clips last 2 s, and less than 1 s has been rendered, so neither
    // could have ended by itself.
    EXPECT_EQ(v.ActiveOneShots(), 2) << "paused one-shots hold their sources";
    EXPECT_LT(Peak(Render(0.1)), 1e-6f);
    v.UnPause();
    Render(0.03);
    EXPECT_GT(Peak(Render(0.05)), 0.1f);

    v.Stop();
    EXPECT_EQ(v.ActiveOneShots(), 0);
    EXPECT_LT(Peak(Render(0.05)), 1e-6f);
}

TEST_F(AudioLoopback, FullPoolCutsTheOldestOneShot) {
    const auto clip = SineClip(440.0, 2.0, kRate, 0.01f);
    Voice first, rest;
    first.PlayOneShot(clip);
    // Puts the start of this one-shot clearly before the others, which makes it the oldest in the
    // pool.
    Render(0.01);
    for (int i = 0; i < AudioEngine::kOneShotPoolSize - 1; ++i) rest.PlayOneShot(clip);
    EXPECT_EQ(engine().ActiveOneShots(), AudioEngine::kOneShotPoolSize);
    EXPECT_EQ(first.ActiveOneShots(), 1);

    rest.PlayOneShot(clip);
    EXPECT_EQ(first.ActiveOneShots(), 0) << "the oldest went";
    EXPECT_EQ(rest.ActiveOneShots(), AudioEngine::kOneShotPoolSize);
    // The pool now holds only shots from this voice, so it loses one of its own for each new one
    // and the count stays the same.
    rest.PlayOneShot(clip);
    EXPECT_EQ(rest.ActiveOneShots(), AudioEngine::kOneShotPoolSize);
}

TEST_F(AudioLoopback, DestroyedVoiceFallsSilent) {
    const auto clip = SineClip(440.0, 1.0, kRate);
    {
        Voice v;
        v.SetClip(clip);
        v.SetLoop(true);
        v.Play();
        v.PlayOneShot(clip);
        Render(0.05);
        EXPECT_GT(Peak(Render(0.05)), 0.1f);
    }
    // The count drops as soon as the voice is destroyed, before anything more is rendered.
    EXPECT_EQ(engine().ActiveOneShots(), 0);
    Render(0.02);
    EXPECT_LT(Peak(Render(0.05)), 1e-6f);

    // A moved voice keeps playing under its new owner.
    Voice a;
    a.SetClip(clip);
    a.SetLoop(true);
    a.Play();
    Voice b = std::move(a);
    EXPECT_TRUE(b.IsPlaying());
    EXPECT_FALSE(a.IsPlaying());  // NOLINT(bugprone-use-after-move): a moved-from voice is inert
    Render(0.05);
    EXPECT_GT(Peak(Render(0.05)), 0.1f);
}

TEST_F(AudioLoopback, VoiceOutlivesAnEngineRestart) {
    engine().Shutdown();
    // Made while audio is off: keeps its settings, takes a source once audio is on.
    Voice v;
    v.SetClip(SineClip(440.0, 1.0, kRate));
    v.SetLoop(true);
    v.SetPitch(1.5f);
    v.Play();
    // A Play made while audio is off is not remembered: the voice needs a second Play once the
    // engine is on. Its clip, loop and pitch are kept.
    EXPECT_FALSE(v.IsPlaying());
    ASSERT_TRUE(engine().InitLoopback(kRate, 1));
    v.Play();
    Render(0.05);
    EXPECT_NEAR(EstimateFrequency(Render(0.25), kRate), 660.0, 3.0);

    // A new session re-uploads the same clip.
    ASSERT_TRUE(engine().InitLoopback(kRate, 1));
    EXPECT_FALSE(v.IsPlaying());
    v.Play();
    Render(0.05);
    EXPECT_NEAR(EstimateFrequency(Render(0.25), kRate), 660.0, 3.0);
}

TEST_F(AudioLoopback, StereoOutputAndClips) {
    ASSERT_TRUE(engine().InitLoopback(48000, 2));
    EXPECT_EQ(engine().Channels(), 2);
    std::vector<int16_t> lr(2 * 4800);
    // A constant level makes each left sample alike, so the check below can read any frame.
    for (size_t i = 0; i < lr.size(); i += 2) lr[i] = 8000;  // left only, DC
    Voice v;
    v.SetClip(AudioClip::FromInt16("left", std::move(lr), 48000, 2));
    v.SetLoop(true);
    v.Play();
    engine().RenderSamples(480);
    const auto out = engine().RenderSamples(480);
    ASSERT_EQ(out.size(), 960u);
    // Output is interleaved, left at even indexes and right at odd ones, so 480 frames give 960
    // values.
    EXPECT_NEAR(out[100], 8000.0f / 32768.0f, 0.01f);
    EXPECT_NEAR(out[101], 0.0f, 1e-6f);

    // A mono clip sounds in both ears, equally.
    Voice m;
    m.SetClip(SineClip(440.0, 1.0, 48000));
    m.SetLoop(true);
    // The left-only clip would otherwise add to the left channel and upset the comparison.
    v.Stop();
    m.Play();
    engine().RenderSamples(2400);
    const auto both = engine().RenderSamples(4800);
    std::vector<float> left, right;
    for (size_t i = 0; i < both.size(); i += 2) {
        left.push_back(both[i]);
        right.push_back(both[i + 1]);
    }
    EXPECT_GT(Rms(left), 0.1);
    EXPECT_NEAR(Rms(left), Rms(right), 1e-4);
}

TEST(AudioClipTest, LengthAndBadInput) {
    UseNullDriver();
    const auto clip = AudioClip::FromFloat("beep", std::vector<float>(22050), 44100);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Name(), "beep");
    EXPECT_FLOAT_EQ(clip->Length(), 0.5f);
    const auto stereo = AudioClip::FromInt16("st", std::vector<int16_t>(4800), 48000, 2);
    ASSERT_TRUE(stereo);
    // 4800 interleaved values are 2400 stereo frames, and 2400 / 48000 is 0.05 s.
    EXPECT_FLOAT_EQ(stereo->Length(), 0.05f);

    Log::Clear();
    EXPECT_FALSE(AudioClip::FromFloat("rate", std::vector<float>(10), 0));
    EXPECT_FALSE(AudioClip::FromFloat("chans", std::vector<float>(10), 44100, 3));
    // Eleven values cannot be split into whole stereo frames.
    EXPECT_FALSE(AudioClip::FromInt16("odd", std::vector<int16_t>(11), 44100, 2));
    EXPECT_TRUE(Log::Contains("bad sample rate", LogLevel::Error));
    EXPECT_TRUE(Log::Contains("bad channel count", LogLevel::Error));
    EXPECT_TRUE(Log::Contains("'odd'", LogLevel::Error));

    // Samples that are not finite are replaced by zero; the clip itself is still accepted.
    const auto nan = AudioClip::FromFloat("nan", {0.5f, std::nanf(""), INFINITY}, 44100);
    ASSERT_TRUE(nan);
    EXPECT_EQ(nan->FloatSamples()[1], 0.0f);
    EXPECT_EQ(nan->FloatSamples()[2], 0.0f);
}

TEST(AudioOff, NoDeviceMeansQuietNoOps) {
    UseNullDriver();
    auto& engine = AudioEngine::Instance();
    Log::Clear();
    EXPECT_FALSE(engine.Init("no such device, surely"));
    EXPECT_FALSE(engine.IsOn());
    EXPECT_TRUE(Log::Contains("sound is off", LogLevel::Warning));
    EXPECT_EQ(Log::Count("Audio:"), 1) << "one line, not a stream";

    const auto clip = SineClip(440.0, 0.5, kRate);
    Voice v;
    v.SetClip(clip);
    v.SetPitch(1.5f);
    v.SetVolume(0.5f);
    v.SetLoop(true);
    v.SetMute(true);
    v.Play();
    v.PlayOneShot(clip, 0.5f);
    v.Pause();
    v.UnPause();
    v.SetTime(0.2f);
    EXPECT_FALSE(v.IsPlaying());
    // With no source there is no position to move, so SetTime has no effect, while the settings
    // checked below are still kept.
    EXPECT_EQ(v.Time(), 0.0f);
    EXPECT_EQ(v.ActiveOneShots(), 0);
    EXPECT_EQ(v.Pitch(), 1.5f);
    EXPECT_EQ(v.Volume(), 0.5f);
    EXPECT_TRUE(v.Loop());
    EXPECT_TRUE(v.Mute());
    v.Stop();
    EXPECT_TRUE(engine.RenderSamples(100).empty());
    EXPECT_EQ(engine.ActiveOneShots(), 0);
    engine.SetMasterVolume(0.25f);
    EXPECT_EQ(engine.MasterVolume(), 0.25f);
    engine.SetMasterVolume(1.0f);
    engine.Shutdown();
    // None of the calls made since the failed start has logged another audio line.
    EXPECT_EQ(Log::Count("Audio:"), 1);

    EXPECT_FALSE(engine.InitLoopback(kRate, 3));
    EXPECT_FALSE(engine.IsOn());
}

TEST(AudioOff, NullDriverGivesAWorkingSilentDevice) {
    UseNullDriver();
    auto& engine = AudioEngine::Instance();
    ASSERT_TRUE(engine.Init());
    EXPECT_TRUE(engine.IsOn());
    EXPECT_FALSE(engine.IsLoopback());
    EXPECT_GT(engine.SampleRate(), 0);
    EXPECT_TRUE(engine.RenderSamples(100).empty()) << "only a loopback device renders on request";
    Voice v;
    v.SetClip(SineClip(440.0, 1.0, kRate));
    // Unlike loopback, this device runs on its own clock. Looping keeps the clip from ending
    // before the check.
    v.SetLoop(true);
    v.Play();
    EXPECT_TRUE(v.IsPlaying());
    v.Stop();
    EXPECT_FALSE(v.IsPlaying());
    engine.Shutdown();
    EXPECT_FALSE(engine.IsOn());
    // The voice outlives the engine session and must still answer when asked for its state.
    EXPECT_FALSE(v.IsPlaying());
}

}  // namespace
}  // namespace pileup
