// Haptic presets behind the vibration switch, and the ambiance music's switches and real-time ramps.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SoundBank.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Time.h"
#include "platform/services/Haptics.h"
#include "settings/AmbianceMusicController.h"
#include "settings/HapticManager.h"

namespace pileup {
namespace {

using AmbianceMusicSystem::AmbianceMusic;
using AmbianceMusicSystem::AmbianceMusicController;

// Puts a recorder in place of the haptic device, so that the tests can count what was played and
// as which preset.
class HapticsTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        recorder = std::make_shared<RecordingHaptics>(true);
        Haptics::Set(recorder);
    }
    void TearDown() override {
        EngineTest::TearDown();
        // The backend is global, so it is cleared for the next test. This comes after the engine's
        // tear-down, which keeps the recorder in place while the objects go.
        Haptics::Set(nullptr);
    }
    HapticManager* MakeManager() { return GameObject::Create("Haptics")->AddComponent<HapticManager>(); }
    // One call of each operation, so the expected counts read directly: four presets when
    // supported, one plain vibration when not.
    static void CallAll(HapticManager* m) {
        m->VibrateSelection();
        m->VibrateSoft();
        m->VibrateMedium();
        m->VibrateHard();
    }
    std::shared_ptr<RecordingHaptics> recorder;
};

TEST_F(HapticsTest, EachOperationPlaysItsPresetOnASupportedDevice) {
    HapticManager* m = MakeManager();
    EXPECT_TRUE(m->hapticsSupported);
    CallAll(m);
    ASSERT_EQ(recorder->Count(), 4);
    EXPECT_EQ(recorder->Count(HapticPreset::Selection), 1);
    EXPECT_EQ(recorder->Count(HapticPreset::SoftImpact), 1);
    EXPECT_EQ(recorder->Count(HapticPreset::MediumImpact), 1);
    EXPECT_EQ(recorder->Count(HapticPreset::HeavyImpact), 1);
    EXPECT_EQ(recorder->PlainCount(), 0);
}

TEST_F(HapticsTest, UnsupportedDeviceOnlyVibratesPlainlyForTheHardImpact) {
    // Has to be set before the manager is made, since hapticsSupported is already filled in when
    // MakeManager returns.
    recorder->supported = false;
    HapticManager* m = MakeManager();
    EXPECT_FALSE(m->hapticsSupported);
    CallAll(m);
    ASSERT_EQ(recorder->Count(), 1);
    // Of the four calls, three are dropped without a preset, and the one left is marked as a plain
    // vibration.
    EXPECT_TRUE(recorder->played[0].plain);
}

TEST_F(HapticsTest, VibrationOffMeansNothingVibrates) {
    for (bool supported : {true, false}) {
        SCOPED_TRACE(supported ? "supported" : "unsupported");
        recorder->supported = supported;
        recorder->Clear();
        HapticManager* m = MakeManager();
        m->isVibrationOn = false;
        CallAll(m);
        EXPECT_EQ(recorder->Count(), 0);
        // Clears the first manager away. It would otherwise still be there in the second pass, and
        // the new one would remove itself as a later copy.
        Engine::Get().ResetForTests();
    }
}

TEST_F(HapticsTest, ManagerSurvivesLoadsAndALaterCopyRemovesItself) {
    SceneManager::Register(2, "a", [] {});
    HapticManager* first = MakeManager();
    // Held through a Ref, which turns false once the object is destroyed. A raw pointer would
    // dangle and could not be tested.
    Ref<HapticManager> second(MakeManager());
    Frames(1);
    EXPECT_EQ(HapticManager::instance.get(), first);
    EXPECT_FALSE(second);
    SceneManager::LoadScene(2);
    Frames(1);
    ASSERT_TRUE(HapticManager::instance);
    EXPECT_EQ(HapticManager::instance.get(), first);
}

TEST_F(HapticsTest, OpeningTheDeviceKeepsAWorkingBackendEitherWay) {
    Haptics::Set(nullptr);
    const bool opened = Haptics::OpenDevice();  // no rumble device on a test machine, as a rule
    if (!opened) {
        ASSERT_NE(Haptics::Recorder(), nullptr);
        HapticManager* m = MakeManager();
        m->VibrateHard();
        // Without a device a recorder takes over, so a vibration call still has somewhere to go
        // and can be counted.
        EXPECT_EQ(Haptics::Recorder()->Count(HapticPreset::HeavyImpact), 1);
    }
    // Drops whatever OpenDevice installed, so a real device isn't left in use for later tests.
    Haptics::Set(nullptr);
}

class MusicTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Frames of 1/64 s add up exactly, so "reaches T" is a clean frame count.
        static_cast<SimulatedClock&>(Time::clock()).SetFrameStep(1.0 / 64.0);
    }
    AmbianceMusicController* MakeController(float volume = 0.8f) {
        // The volume, the first track name and the track list are filled in before the batch ends.
        // The first clip is already chosen right after EndBatch, so anything set later would miss
        // the controller's start.
        World::Get().BeginBatch();
        GameObject* go = GameObject::Create("Music");
        source = go->AddComponent<AudioSource>();
        source->SetVolume(volume);
        auto* c = go->AddComponent<AmbianceMusicController>();
        c->firstClipName = "calm";
        c->ambianceMusics = {{"calm", SoundBank::Get("music1")}, {"drive", SoundBank::Get("music2")}};
        World::Get().EndBatch();
        return c;
    }
    // Gives an empty name when no clip is set. The source pointer must have been filled by the
    // test or by MakeController first.
    std::string ClipName() const { return source->clip() ? source->clip()->Name() : std::string(); }
    AudioSource* source = nullptr;
};

TEST_F(MusicTest, CreationLoopsTheFirstTrackAndKeepsItsVolumeAsDefault) {
    AmbianceMusicController* c = MakeController(0.8f);
    EXPECT_EQ(ClipName(), "music1");
    EXPECT_TRUE(source->loop());
    EXPECT_TRUE(source->playOnAwake);
    EXPECT_FLOAT_EQ(c->defaultVolume, 0.8f);
    // The plain switch takes effect inside the call: the new clip is checked with no frame in
    // between.
    c->ChangeClip("drive");
    EXPECT_EQ(ClipName(), "music2");
}

// A track given a maker instead of a clip is made when it is first played, by either switch,
// and only then.
TEST_F(MusicTest, ATrackWithAMakerIsMadeAtItsFirstPlayOnly) {
    // Each maker adds to its own counter and then returns a clip, so the counters show how often a
    // track was really made.
    int drive = 0, night = 0;
    World::Get().BeginBatch();
    GameObject* go = GameObject::Create("Music");
    source = go->AddComponent<AudioSource>();
    auto* c = go->AddComponent<AmbianceMusicController>();
    c->firstClipName = "calm";
    c->ambianceMusics = {{"calm", SoundBank::Get("music1")},
                         {"drive", nullptr, [&] { return ++drive, SoundBank::Get("music2"); }},
                         {"night", nullptr, [&] { return ++night, SoundBank::Get("music2"); }}};
    World::Get().EndBatch();
    EXPECT_EQ(ClipName(), "music1");
    EXPECT_EQ(drive + night, 0);
    c->ChangeClip("drive");
    EXPECT_EQ(ClipName(), "music2");
    c->ChangeClip("calm");
    c->ChangeClip("drive");
    // drive was played twice but made once: the clip from the first play is kept and used again.
    EXPECT_EQ(drive, 1);
    c->ChangeClip("calm");
    c->ChangeClipSmootly("night");
    // Long enough for the whole smooth switch, fade-out and fade-in. The maker is needed on this
    // path too, as night has no clip of its own.
    RealSeconds(2.0);
    EXPECT_EQ(ClipName(), "music2");
    c->ChangeClipSmootly("night");
    RealSeconds(2.0);
    EXPECT_EQ(night, 1);
    EXPECT_EQ(drive, 1);
}

TEST_F(MusicTest, UnknownTrackNameChangesNothingInBothSwitches) {
    AmbianceMusicController* c = MakeController();
    c->ChangeClip("nope");
    c->ChangeClipSmootly("nope");
    // The name is looked up before a fade begins, so an unknown one starts no routine at all, and
    // the two seconds after this leave the volume alone.
    EXPECT_FALSE(c->routineWorking);
    RealSeconds(2.0);
    EXPECT_EQ(ClipName(), "music1");
    EXPECT_FLOAT_EQ(source->volume(), 0.8f);
}

TEST_F(MusicTest, RepeatedTrackNameKeepsTheFirstAndSaysSo) {
    World::Get().BeginBatch();
    GameObject* go = GameObject::Create("Music");
    // No AudioSource is added here on purpose. The controller supplies one, which is why the
    // source is fetched after the batch has ended.
    auto* c = go->AddComponent<AmbianceMusicController>();
    c->firstClipName = "calm";
    c->ambianceMusics = {{"calm", SoundBank::Get("music1")}, {"calm", SoundBank::Get("music2")}};
    World::Get().EndBatch();
    source = go->GetComponent<AudioSource>();  // added when missing
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(ClipName(), "music1");
    EXPECT_TRUE(Log::Contains("\"calm\" is used twice", LogLevel::Error));
}

TEST_F(MusicTest, RampRunsOnRealTimeAtTimeScaleOneTenth) {
    AmbianceMusicController* c = MakeController(0.8f);
    Frames(1);
    Time::SetTimeScale(0.1f);
    c->DecreaseVolumeSlowly(0.5f);  // 32 frames of 1/64 s
    EXPECT_TRUE(c->routineWorking);
    Frames(15);  // the ramp's first step used the start frame's step: 16 steps so far
    // The full ramp takes 0.5 s / (1/64 s) = 32 steps. After 16 of them, half is left: 0.8 * (1 -
    // 16/32) = 0.4.
    EXPECT_NEAR(source->volume(), 0.4f, 1e-5f);
    Frames(15);  // 31 steps
    // One step is left, worth 0.8 / 32 = 0.025, so the volume must still be above zero.
    EXPECT_GT(source->volume(), 0.f);
    Frames(1);  // the 32nd step reaches 0.5 s and sets exactly 0
    EXPECT_EQ(source->volume(), 0.f);
    EXPECT_TRUE(c->routineWorking);  // it ends one frame later
    Frames(1);
    EXPECT_FALSE(c->routineWorking);
    // One frame at full speed and 32 at a tenth add up to about 0.07 s of game time. A ramp on
    // game time would be far from finished.
    EXPECT_LT(Time::time(), 0.1f);  // only a tenth of that passed in game time
}

TEST_F(MusicTest, FadeUpDuringFadeDownStopsItAndRampsFromTheCurrentVolume) {
    AmbianceMusicController* c = MakeController(0.8f);
    Frames(1);
    c->DecreaseVolumeSlowly(1.f);
    Frames(31);  // 32 of 64 steps: halfway down
    EXPECT_NEAR(source->volume(), 0.4f, 1e-5f);
    c->IncreaseVolumeSlowly(0.25f);  // 16 steps from 0.4 up to 0.8
    // The new ramp makes its first step inside the call: (0.8 - 0.4) / 16 = 0.025 per step, so 0.4
    // becomes 0.425 before the next frame.
    EXPECT_NEAR(source->volume(), 0.425f, 1e-5f);
    Frames(15);
    EXPECT_FLOAT_EQ(source->volume(), 0.8f);
    // More than the 32 steps the fade-down had left, so a routine that was still running would
    // have lowered the volume by now.
    Frames(40);  // nothing pulls it down again
    EXPECT_FLOAT_EQ(source->volume(), 0.8f);
    EXPECT_FALSE(c->routineWorking);
}

TEST_F(MusicTest, SmoothSwitchFadesOutSwitchesAndFadesBackToDefault) {
    AmbianceMusicController* c = MakeController(0.8f);
    Frames(1);
    c->ChangeClipSmootly("drive");
    // 32 frames, short of the 48 steps of the fade-out: the old clip is still playing, at a
    // lowered volume.
    RealSeconds(0.5);
    EXPECT_EQ(ClipName(), "music1");
    EXPECT_GT(source->volume(), 0.f);
    EXPECT_LT(source->volume(), 0.8f);
    RealSeconds(0.3);  // the fade-out (48 steps) has ended and the switch is made
    EXPECT_EQ(ClipName(), "music2");
    // The switch happens near silence, so shortly after it the fade-in has made only a few steps.
    EXPECT_LT(source->volume(), 0.3f);
    RealSeconds(0.8);
    EXPECT_FLOAT_EQ(source->volume(), 0.8f);
    EXPECT_FALSE(c->routineWorking);
}

TEST_F(MusicTest, MutingDuringASmoothSwitchDoesNotStopIt) {
    AmbianceMusicController* c = MakeController(0.6f);
    Frames(1);
    c->ChangeClipSmootly("drive");
    // Still inside the 48-step fade-out, so the mute lands in the middle of the switch.
    Frames(10);
    c->MuteSwitch(true);
    EXPECT_TRUE(source->mute());
    RealSeconds(2.0);
    EXPECT_EQ(ClipName(), "music2");
    // Mute is kept apart from volume: the ramps went on while muted and ended at the default of
    // 0.6, ready for when the sound comes back.
    EXPECT_FLOAT_EQ(source->volume(), 0.6f);
    c->MuteSwitch(false);
    EXPECT_FALSE(source->mute());
    EXPECT_FLOAT_EQ(source->volume(), 0.6f);
}

TEST_F(MusicTest, SetVolumeBecomesTheFadeInTargetAndSourceSwitchOnlyOnChange) {
    AmbianceMusicController* c = MakeController(0.8f);
    c->SetVolume(0.3f);
    EXPECT_FLOAT_EQ(c->defaultVolume, 0.3f);
    // A ramp of zero length is allowed and reaches silence within the two frames below.
    c->DecreaseVolumeSlowly(0.f);
    Frames(2);
    EXPECT_EQ(source->volume(), 0.f);
    c->IncreaseVolumeSlowly(0.25f);
    Frames(20);
    // Ends at 0.3 and not at the 0.8 the source was created with, because SetVolume also moved the
    // target. The ramp needs 16 frames, and 20 were run.
    EXPECT_FLOAT_EQ(source->volume(), 0.3f);
    c->SetAudioSource(false);
    EXPECT_FALSE(source->enabled());
    c->SetAudioSource(false);
    EXPECT_FALSE(source->enabled());
    c->SetAudioSource(true);
    EXPECT_TRUE(source->enabled());
    // Switching the source off and on again does not lose the clip.
    EXPECT_EQ(ClipName(), "music1");
}

}  // namespace
}  // namespace pileup
