// Settings switches (0 on, 1 off, anything else left alone) and the animated settings panel.
#include "GameUiTest.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SoundFx.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "settings/AmbianceMusicController.h"
#include "settings/HapticManager.h"
#include "settings/PlayerSettings.h"
#include "ui/GameUI.h"

namespace pileup::gameuitest {
namespace {

using AmbianceMusicSystem::AmbianceMusicController;

// Puts chosen values in PlayerPrefs, runs the start-up component and the settings panel over them,
// and checks that three views of a switch agree: the stored number, the place where it takes
// effect and the icon shown. SetUp makes the haptics and music objects first, because the
// initializer acts on them. Initialize and BuildPanel are separate steps so that a test can store
// values and set live state beforehand. The last test plays the panel's animations by hand to see
// when its controls answer.
class SettingsTest : public GameUiTest {
protected:
    void SetUp() override {
        GameUiTest::SetUp();
        AudioListener::SetVolume(1.f);
        haptics = GameObject::Create("Haptics")->AddComponent<HapticManager>();
        music = GameObject::Create("Music")->AddComponent<AmbianceMusicController>();
    }
    void TearDown() override {
        // The volume is global, so without this a muting test would carry over into whatever runs
        // next.
        AudioListener::SetVolume(1.f);
        GameUiTest::TearDown();
    }
    void Initialize() { GameObject::Create("Init")->AddComponent<PlayerSettingsInitialize>(); }
    void BuildPanel() {
        Canvas* c = CreateOverlayCanvas("Settings", 20);
        panel = BuildSettingsPanel(&c->transform());
        panel->AppearAnimation();
        // The panel's controls stay locked until the scale-in ends, so the toggles can be pressed
        // only after this wait.
        Seconds(0.6f);
        sound = panel->GetComponentInChildren<SoundSettings>();
        musicToggle = panel->GetComponentInChildren<AmbianceMusicSettings>();
        vibration = panel->GetComponentInChildren<VibrationSettings>();
        ASSERT_TRUE(sound && musicToggle && vibration);
    }
    bool Muted() const { return music->audioSource->mute(); }
    // Both icons are checked, so showing the two together or neither fails.
    static bool Shows(const Ref<GameObject>& on, const Ref<GameObject>& off, bool isOn) {
        return on->activeSelf() == isOn && off->activeSelf() == !isOn;
    }
    // Goes through the Button rather than the setting, so a locked panel or a disabled button
    // blocks it as it would a player's press.
    static void Press(Component* toggle) { toggle->GetComponent<Button>()->Press(); }
    static void StoreAll(int v) {
        for (const char* k : {SettingsKeys::kSound, SettingsKeys::kAmbianceMusic, SettingsKeys::kVibration})
            PlayerPrefs::SetInt(k, v);
    }

    HapticManager* haptics = nullptr;
    AmbianceMusicController* music = nullptr;
    SettingsUIController* panel = nullptr;
    SoundSettings* sound = nullptr;
    AmbianceMusicSettings* musicToggle = nullptr;
    VibrationSettings* vibration = nullptr;
};

// With the game's UI built, every button clicks when pressed; one that plays its own press sound
// (the settings toggles, the panel's close) is not clicked twice; a button that cannot be
// pressed makes no sound.
TEST_F(SettingsTest, EveryButtonClicksOnceWhenPressed) {
    GameUI ui = BuildGameUI();
    auto clicks = [] {
        int n = 0;
        for (const auto& p : SoundFx::Recent()) n += p.name == "click";
        return n;
    };
    // Made after the UI, so it shows that clicks also reach buttons that did not exist when the UI
    // was built.
    auto* plain = GameObject::Create("Plain")->AddComponent<Button>();
    SoundFx::ClearRecent();
    plain->Press();
    EXPECT_EQ(clicks(), 1);
    plain->interactable = false;
    plain->Press();
    EXPECT_EQ(clicks(), 1);
    ui.settings->AppearAnimation();
    Seconds(0.6f);
    const auto toggles = FindObjectsOfType<SoundSettings>();
    ASSERT_EQ(toggles.size(), 1u);
    SoundFx::ClearRecent();
    Press(toggles[0]);
    // Zero clicks below would prove nothing if the press had been blocked; the volume change rules
    // that out.
    EXPECT_EQ(AudioListener::volume(), 0.f) << "the press went through";
    Press(toggles[0]);
    EXPECT_EQ(AudioListener::volume(), 1.f);
    EXPECT_EQ(clicks(), 0) << "the toggle's own click only";
}

TEST_F(SettingsTest, FirstStartIsAllOnAndWritesNothing) {
    // The live state starts away from the expected result, so the checks pass only if
    // initialization sets it.
    haptics->isVibrationOn = false;
    music->MuteSwitch(true);
    AudioListener::SetVolume(0.3f);
    Initialize();
    EXPECT_EQ(AudioListener::volume(), 1.f);
    EXPECT_FALSE(Muted());
    EXPECT_TRUE(haptics->isVibrationOn);
    BuildPanel();
    EXPECT_TRUE(Shows(sound->soundOn, sound->soundOff, true));
    EXPECT_TRUE(Shows(musicToggle->ambianceMusicOn, musicToggle->ambianceMusicOff, true));
    EXPECT_TRUE(Shows(vibration->_vibrationOn, vibration->_vibrationOff, true));
    // Missing keys are read as on but not stored.
    for (const char* k : {SettingsKeys::kSound, SettingsKeys::kAmbianceMusic, SettingsKeys::kVibration})
        EXPECT_FALSE(PlayerPrefs::HasKey(k)) << k;
}

TEST_F(SettingsTest, StoredOffIsAppliedAndShown) {
    StoreAll(1);
    Initialize();
    EXPECT_EQ(AudioListener::volume(), 0.f);
    EXPECT_TRUE(Muted());
    EXPECT_FALSE(haptics->isVibrationOn);
    BuildPanel();
    EXPECT_TRUE(Shows(sound->soundOn, sound->soundOff, false));
    EXPECT_TRUE(Shows(musicToggle->ambianceMusicOn, musicToggle->ambianceMusicOff, false));
    EXPECT_TRUE(Shows(vibration->_vibrationOn, vibration->_vibrationOff, false));
}

TEST_F(SettingsTest, PressingTwiceReturnsToOnAndStoresZeroAgain) {
    Initialize();
    BuildPanel();
    struct Case {
        Component* toggle;
        const char* key;
        std::function<bool()> applied;  // the switch is on where it takes effect
        std::function<bool()> shownOn;
    };
    // The lambdas read the live state on each call, so one table serves both presses: on to off
    // stores 1, off to on stores 0.
    const Case cases[] = {
        {sound, SettingsKeys::kSound, [] { return AudioListener::volume() == 1.f; },
         [&] { return Shows(sound->soundOn, sound->soundOff, true); }},
        {musicToggle, SettingsKeys::kAmbianceMusic, [&] { return !Muted(); },
         [&] { return Shows(musicToggle->ambianceMusicOn, musicToggle->ambianceMusicOff, true); }},
        {vibration, SettingsKeys::kVibration, [&] { return haptics->isVibrationOn; },
         [&] { return Shows(vibration->_vibrationOn, vibration->_vibrationOff, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Press(c.toggle);
        // The default of -1 tells a missing key from a stored 0 or 1.
        EXPECT_EQ(PlayerPrefs::GetInt(c.key, -1), 1);
        EXPECT_FALSE(c.applied());
        EXPECT_FALSE(c.shownOn());
        Press(c.toggle);
        EXPECT_EQ(PlayerPrefs::GetInt(c.key, -1), 0);
        EXPECT_TRUE(c.applied());
        EXPECT_TRUE(c.shownOn());
    }
}

TEST_F(SettingsTest, AnyOtherStoredValueIsLeftAlone) {
    StoreAll(2);
    // 0.4 is neither the 0 of off nor the 1 of on, so applying either would show; the muted music
    // and the stopped vibration would be changed by on.
    AudioListener::SetVolume(0.4f);
    music->MuteSwitch(true);
    haptics->isVibrationOn = false;
    Initialize();
    EXPECT_EQ(AudioListener::volume(), 0.4f);
    EXPECT_TRUE(Muted());
    EXPECT_FALSE(haptics->isVibrationOn);
    BuildPanel();
    // The icons stay as the panel was built (on shown), and presses change nothing.
    for (Component* t : {static_cast<Component*>(sound), static_cast<Component*>(musicToggle), static_cast<Component*>(vibration)})
        Press(t);
    for (const char* k : {SettingsKeys::kSound, SettingsKeys::kAmbianceMusic, SettingsKeys::kVibration})
        EXPECT_EQ(PlayerPrefs::GetInt(k, -1), 2) << k;
    EXPECT_EQ(AudioListener::volume(), 0.4f);
    EXPECT_TRUE(Muted());
    EXPECT_FALSE(haptics->isVibrationOn);
    EXPECT_TRUE(Shows(sound->soundOn, sound->soundOff, true));
}

TEST_F(SettingsTest, TurningVibrationOnPlaysOneSelectionSample) {
    // Stored as off so that the first press is the one that turns vibration on.
    PlayerPrefs::SetInt(SettingsKeys::kVibration, 1);
    Initialize();
    BuildPanel();
    Haptics::Recorder()->Clear();
    Press(vibration);  // on
    EXPECT_EQ(Haptics::Recorder()->Count(HapticPreset::Selection), 1);
    Press(vibration);  // off: nothing plays
    // Counting without a preset takes in samples of every kind, so the second press added none.
    EXPECT_EQ(Haptics::Recorder()->Count(), 1);
}

TEST_F(SettingsTest, PanelControlsWaitForTheScaleInAndOut) {
    // Built here rather than with BuildPanel, which runs the opening to its end.
    Canvas* c = CreateOverlayCanvas("Settings", 20);
    panel = BuildSettingsPanel(&c->transform());
    EXPECT_FALSE(panel->gameObject()->activeSelf());
    panel->AppearAnimation();
    EXPECT_TRUE(panel->gameObject()->activeSelf());
    EXPECT_EQ(panel->panel->localScale(), Vec3(0.f));
    sound = panel->GetComponentInChildren<SoundSettings>();
    // Partway through the opening: at 0.25 s the controls are locked, at 0.55 s they are free.
    Seconds(0.25f);
    EXPECT_FALSE(panel->panelGroup->interactable);
    Press(sound);  // mid scale-in: the press is swallowed
    EXPECT_FALSE(PlayerPrefs::HasKey(SettingsKeys::kSound));
    EXPECT_GT(panel->background->alpha(), 0.1f);  // fading in
    EXPECT_LT(panel->background->alpha(), 0.59f);
    Seconds(0.3f);
    EXPECT_TRUE(panel->panelGroup->interactable);
    EXPECT_EQ(panel->panel->localScale(), Vec3(1.f));
    EXPECT_NEAR(panel->background->alpha(), 0.6f, 1e-4f);

    panel->DisappearAnimation();
    // Locked from the moment closing starts, so no press lands on a shrinking panel.
    EXPECT_FALSE(panel->panelGroup->interactable);
    Seconds(0.25f);
    EXPECT_TRUE(panel->gameObject()->activeSelf());
    Seconds(0.3f);
    EXPECT_FALSE(panel->gameObject()->activeSelf());
    // The lock does not outlive the closing: the group is usable again once the panel is hidden.
    EXPECT_TRUE(panel->panelGroup->interactable);
    EXPECT_NEAR(panel->background->alpha(), 0.f, 1e-4f);
}

}  // namespace
}  // namespace pileup::gameuitest
