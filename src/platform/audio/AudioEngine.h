#pragma once
// The process's audio output over OpenAL. Off until Init succeeds; while off every call is a
// cheap no-op, so a machine without a sound card runs the game silently.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace pileup {

class AudioEngine {
public:
    // The one engine of the process (never destroyed; call Shutdown at exit).
    static AudioEngine& Instance();

    // Opens the named output device (empty: the default one). False, with one warning line,
    // when there is none: audio stays off and the game goes on.
    bool Init(std::string_view deviceName = {});
    // Opens an offline device that mixes only when asked, into RenderSamples (tests, tools).
    // channels: 1 or 2. Not dithered, no limiter, no HRTF.
    bool InitLoopback(int sampleRate, int channels = 1);
    void Shutdown();

    bool IsOn() const;
    bool IsLoopback() const;
    int SampleRate() const;  // 0 when off
    int Channels() const;    // of the loopback output; 0 when not loopback

    // The listener's master volume, 0..1 (0 = silent). Kept while off and applied on Init.
    void SetMasterVolume(float volume);
    float MasterVolume() const;

    // Silences the output device while the game is in the background, and starts it again;
    // sources keep their state. Nothing on a loopback device or while off.
    void SetPaused(bool paused);
    bool IsPaused() const;

    // Loopback only: mixes the next frames and returns them interleaved. Empty otherwise.
    std::vector<float> RenderSamples(int frames);
    std::vector<int16_t> RenderSamples16(int frames);

    // One-shot sources currently sounding or paused (diagnostics, tests).
    int ActiveOneShots() const;
    static constexpr int kOneShotPoolSize = 24;

    struct Impl;

private:
    friend class Voice;
    AudioEngine();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pileup
