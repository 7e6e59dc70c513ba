/*
 * Turns requests for short vibrations into rumble pulses on whichever backend is installed. Slot
 * holds the one shared backend, which starts as a recorder and is replaced by Set, or by
 * OpenDevice once it finds a working motor. Calls made through Get go straight to that backend:
 * the SDL and browser ones translate a preset through PulseOf, while the recorder just stores the
 * request.
 */
#include "platform/services/Haptics.h"

#include <SDL.h>

#include <string>

#include "platform/core/Log.h"
#include "platform/core/WebPage.h"

namespace pileup {

namespace {

// Strength (0..1) and length of each preset on a plain rumble motor.
struct Pulse {
    float strength;
    unsigned ms;
};
constexpr Pulse kSelection{0.25f, 10};
constexpr Pulse kSoft{0.4f, 20};
constexpr Pulse kMedium{0.65f, 35};
constexpr Pulse kHeavy{1.0f, 50};
constexpr Pulse kPlain{1.0f, 400};  // what a phone's default vibration lasts, roughly

Pulse PulseOf(HapticPreset p) {
    switch (p) {
        case HapticPreset::Selection: return kSelection;
        case HapticPreset::SoftImpact: return kSoft;
        case HapticPreset::MediumImpact: return kMedium;
        case HapticPreset::HeavyImpact: return kHeavy;
    }
    // Reached only by a value outside the enum, which gets the weakest pulse. With no default
    // label above, compilers that check enum switches can report an unhandled preset.
    return kSelection;
}

class SdlHaptics : public IHaptics {
public:
    explicit SdlHaptics(SDL_Haptic* h) : h_(h) {}
    ~SdlHaptics() override {
        // Releases what OpenDevice acquired, in reverse order: the handle has to be closed while
        // the haptic subsystem is still running.
        SDL_HapticClose(h_);
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    }
    bool SupportsHaptics() const override { return true; }
    void Play(HapticPreset preset) override { Rumble(PulseOf(preset)); }
    void Vibrate() override { Rumble(kPlain); }

private:
    void Rumble(Pulse p) {
        // The rumble is attempted on every call; only the warning is limited to the first failure,
        // so a motor that keeps failing does not flood the log.
        if (SDL_HapticRumblePlay(h_, p.strength, p.ms) != 0 && !warned_) {
            warned_ = true;
            Log::Warning(std::string("Haptic rumble failed: ") + SDL_GetError());
        }
    }
    SDL_Haptic* h_;
    bool warned_ = false;
};

std::shared_ptr<IHaptics>& Slot() {
    static std::shared_ptr<IHaptics> s = std::make_shared<RecordingHaptics>();
    return s;
}

}  // namespace

const char* HapticPresetName(HapticPreset preset) {
    switch (preset) {
        case HapticPreset::Selection: return "selection";
        case HapticPreset::SoftImpact: return "soft impact";
        case HapticPreset::MediumImpact: return "medium impact";
        case HapticPreset::HeavyImpact: return "heavy impact";
    }
    return "unknown";
}

int RecordingHaptics::Count(HapticPreset preset) const {
    int n = 0;
    // Vibrate stores Selection as a filler preset, so plain entries must be skipped here. After
    // Play(Selection) and Vibrate(), Count() is 2, while this and PlainCount are both 1.
    for (const Entry& e : played)
        if (!e.plain && e.preset == preset) ++n;
    return n;
}

int RecordingHaptics::PlainCount() const {
    int n = 0;
    for (const Entry& e : played)
        if (e.plain) ++n;
    return n;
}

IHaptics& Haptics::Get() { return *Slot(); }

std::shared_ptr<IHaptics> Haptics::Set(std::shared_ptr<IHaptics> backend) {
    Slot() = backend ? std::move(backend) : std::make_shared<RecordingHaptics>();
    return Slot();
}

// The pointer is borrowed from the slot and can dangle once Set or OpenDevice replaces the
// backend.
RecordingHaptics* Haptics::Recorder() { return dynamic_cast<RecordingHaptics*>(Slot().get()); }

#if defined(__EMSCRIPTEN__)
// The browser's navigator.vibrate: a plain motor, so each preset is a pulse of its length.
class WebHaptics : public IHaptics {
public:
    bool SupportsHaptics() const override { return true; }
    // The strength is dropped here, so presets differ only in length: 10 ms for Selection, 50 ms
    // for HeavyImpact.
    void Play(HapticPreset preset) override { web::Vibrate(static_cast<int>(PulseOf(preset).ms)); }
    void Vibrate() override { web::Vibrate(static_cast<int>(kPlain.ms)); }
};
#endif

bool Haptics::OpenDevice() {
#if defined(__EMSCRIPTEN__)
    if (web::InBrowser() && web::Vibrate(0)) {
        Slot() = std::make_shared<WebHaptics>();
        Log::Info("Haptics through the browser's vibration");
        return true;
    }
    Log::Info("No vibration in this browser: vibrations are recorded only");
    return false;
#else
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
        Log::Info(std::string("No haptics: ") + SDL_GetError());
        return false;
    }
    for (int i = 0; i < SDL_NumHaptics(); ++i) {
        SDL_Haptic* h = SDL_HapticOpen(i);
        if (!h) continue;
        if (SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0) {
            // From here the backend owns both the handle and the subsystem start, so this path
            // must not close or quit either.
            Slot() = std::make_shared<SdlHaptics>(h);
            Log::Info(std::string("Haptics on ") + (SDL_HapticName(i) ? SDL_HapticName(i) : "a device"));
            return true;
        }
        SDL_HapticClose(h);
    }
    SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    Log::Info("No haptic device: vibrations are recorded only");
    return false;
#endif
}

}  // namespace pileup
