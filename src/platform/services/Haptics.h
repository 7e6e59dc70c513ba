#pragma once
// Short vibrations. Game code plays one of four presets or the device's plain vibration through
// Haptics::Get(). Until a device is opened the backend is a stand-in that only remembers what
// would have vibrated, so machines without a vibrator (and tests) run the same calls.
#include <memory>
#include <vector>

namespace pileup {

enum class HapticPreset { Selection, SoftImpact, MediumImpact, HeavyImpact };

const char* HapticPresetName(HapticPreset preset);

class IHaptics {
public:
    virtual ~IHaptics() = default;
    // Whether this device plays the presets (the plain vibration needs no support).
    virtual bool SupportsHaptics() const = 0;
    virtual void Play(HapticPreset preset) = 0;
    virtual void Vibrate() = 0;
};

// The stand-in: records every request, in order.
class RecordingHaptics : public IHaptics {
public:
    struct Entry {
        bool plain = false;  // the plain vibration rather than a preset
        HapticPreset preset = HapticPreset::Selection;
    };

    explicit RecordingHaptics(bool supported = true) : supported(supported) {}

    bool supported;
    std::vector<Entry> played;

    bool SupportsHaptics() const override { return supported; }
    void Play(HapticPreset preset) override { played.push_back({false, preset}); }
    void Vibrate() override { played.push_back({true, HapticPreset::Selection}); }

    int Count() const { return static_cast<int>(played.size()); }
    int Count(HapticPreset preset) const;
    int PlainCount() const;
    void Clear() { played.clear(); }
};

class Haptics {
public:
    // The backend in use (a RecordingHaptics until another is set or a device is opened).
    static IHaptics& Get();
    // Null puts a fresh stand-in back. Returns what was set.
    static std::shared_ptr<IHaptics> Set(std::shared_ptr<IHaptics> backend);
    // The stand-in in use, or null when a real device (or another backend) is set.
    static RecordingHaptics* Recorder();

    // Opens the first haptic device that can rumble (SDL). False, with one info line, when the
    // machine has none: the stand-in stays.
    static bool OpenDevice();
};

}  // namespace pileup
