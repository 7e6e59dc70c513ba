/*
 * Checks the audio source component on real scene objects: when it starts and stops as its object
 * is activated, disabled or destroyed, and how the listener volume acts on the whole mix. Each
 * test builds its sources through MakeSource, then renders samples from a loopback engine and
 * measures them. The scene and the audio engine are separate: Frames moves the scene on, while
 * Render moves the sound on, so a test that needs both has to call both.
 */
#include <gtest/gtest.h>

#include "AudioTestUtil.h"
#include "TestSupport.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"

namespace pileup {
namespace {

using namespace audiotest;
constexpr int kRate = 44100;

class AudioSourceTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        UseNullDriver();
        // The listener volume is the engine's master volume, which outlasts a test, so it is reset
        // before and after each one.
        AudioListener::SetVolume(1.0f);
        ASSERT_TRUE(AudioEngine::Instance().InitLoopback(kRate, 1));
        // MakeSource hands this clip to each source it builds, so it has to exist before the first
        // call.
        tone = SineClip(440.0, 1.0, kRate);
    }
    void TearDown() override {
        EngineTest::TearDown();  // destroys the scene's sources first
        AudioEngine::Instance().Shutdown();
        AudioListener::SetVolume(1.0f);
    }
    static std::vector<float> Render(double seconds) {
        return AudioEngine::Instance().RenderSamples(static_cast<int>(std::lround(seconds * kRate)));
    }
    // Built the way a scene builder wires a tree: hooks run once the batch closes.
    AudioSource* MakeSource(bool playOnAwake, const char* name = "speaker") {
        World::Get().BeginBatch();
        auto* go = GameObject::Create(name);
        auto* src = go->AddComponent<AudioSource>();
        // The clip, loop flag and playOnAwake are set after the component is added. The open batch
        // holds back activation until they are in place; without it, playOnAwake would be read too
        // early.
        src->SetClip(tone);
        src->SetLoop(true);
        src->playOnAwake = playOnAwake;
        World::Get().EndBatch();
        return src;
    }
    AudioClipPtr tone;
};

TEST_F(AudioSourceTest, PlaysOnActivateWhenAsked) {
    auto* quiet = MakeSource(false, "quiet");
    EXPECT_FALSE(quiet->IsPlaying());
    auto* src = MakeSource(true);
    EXPECT_TRUE(src->IsPlaying());
    src->SetPitch(1.5f);
    Render(0.05);
    EXPECT_NEAR(EstimateFrequency(Render(0.25), kRate), 660.0, 3.0);

    // Deactivating stops it; activating again starts it from the top.
    src->gameObject()->SetActive(false);
    EXPECT_FALSE(src->IsPlaying());
    Render(0.02);
    EXPECT_LT(Peak(Render(0.05)), 1e-6f);
    src->gameObject()->SetActive(true);
    EXPECT_TRUE(src->IsPlaying());
    // The source had played for 0.3 s before it was deactivated, so a position near zero shows a
    // restart and not a resume.
    EXPECT_LT(src->time(), 0.01f);
    EXPECT_FALSE(quiet->IsPlaying());
}

TEST_F(AudioSourceTest, DisabledSourceStopsAndRefusesToPlay) {
    auto* src = MakeSource(false);
    src->Play();
    src->PlayOneShot(tone);
    EXPECT_TRUE(src->IsPlaying());
    EXPECT_EQ(src->ActiveOneShots(), 1);
    src->SetEnabled(false);
    EXPECT_FALSE(src->IsPlaying());
    EXPECT_EQ(src->ActiveOneShots(), 0);

    src->Play();
    src->PlayOneShot(tone);
    EXPECT_FALSE(src->IsPlaying());
    // Asks the engine as well as the source, to show that the refused one-shot took nothing from
    // the shared pool.
    EXPECT_EQ(AudioEngine::Instance().ActiveOneShots(), 0);
    EXPECT_EQ(Log::Count("cannot play a disabled audio source on 'speaker'"), 1) << "warned once";

    src->SetEnabled(true);
    EXPECT_FALSE(src->IsPlaying()) << "playOnAwake is off";
    src->Play();
    EXPECT_TRUE(src->IsPlaying());
}

TEST_F(AudioSourceTest, DestroyedObjectFallsSilent) {
    auto* src = MakeSource(true);
    src->PlayOneShot(tone);
    Render(0.05);
    EXPECT_GT(Peak(Render(0.05)), 0.1f);
    // Taken while the object is alive, because src must not be used once the object is gone; the
    // reference then compares equal to null.
    Ref<AudioSource> ref(src);
    Destroy(src->gameObject());
    Frames(1);
    EXPECT_TRUE(ref == nullptr);
    EXPECT_EQ(AudioEngine::Instance().ActiveOneShots(), 0);
    Render(0.02);
    EXPECT_LT(Peak(Render(0.05)), 1e-6f);
}

TEST_F(AudioSourceTest, OneShotsOverlapOnOneSource) {
    auto* src = MakeSource(false);
    const auto shot = SineClip(440.0, 0.5, kRate, 0.3f);
    src->PlayOneShot(shot);
    Render(0.1);
    src->PlayOneShot(shot, 0.5f);
    EXPECT_EQ(src->ActiveOneShots(), 2);
    // The first shot runs from 0 to 0.5 s and the second from 0.1 to 0.6 s. This render ends at
    // 0.55 s, between the two ends, and the next one at 0.65 s, after both.
    Render(0.45);
    EXPECT_EQ(src->ActiveOneShots(), 1) << "the first ended, the second plays on";
    Render(0.1);
    EXPECT_EQ(src->ActiveOneShots(), 0);
}

TEST_F(AudioSourceTest, ListenerVolumeIsTheMasterVolume) {
    MakeSource(true);
    Render(0.05);
    // The tone has an amplitude of 0.5, so a peak above 0.4 means close to full volume.
    EXPECT_GT(Peak(Render(0.05)), 0.4f);
    AudioListener::SetVolume(0.0f);
    EXPECT_EQ(AudioListener::volume(), 0.0f);
    EXPECT_EQ(AudioEngine::Instance().MasterVolume(), 0.0f);
    Render(0.02);
    EXPECT_LT(Peak(Render(0.1)), 1e-6f);
    AudioListener::SetVolume(1.0f);
    Render(0.02);
    EXPECT_GT(Peak(Render(0.05)), 0.4f);
}

TEST_F(AudioSourceTest, WorksQuietlyWithAudioOff) {
    // TearDown shuts the engine down again, so a second Shutdown has to be accepted.
    AudioEngine::Instance().Shutdown();
    auto* src = MakeSource(true);
    src->SetVolume(0.5f);
    src->Play();
    src->PlayOneShot(tone);
    EXPECT_FALSE(src->IsPlaying());
    EXPECT_EQ(src->volume(), 0.5f);
    EXPECT_EQ(src->clip(), tone);
    AudioListener::SetVolume(0.0f);
    EXPECT_EQ(AudioListener::volume(), 0.0f);
    // Destroying a source must also work when there is no audio session behind it.
    Destroy(src->gameObject());
    Frames(1);
}

}  // namespace
}  // namespace pileup
