#pragma once
// The process's audio output over OpenAL. Off until Init succeeds; while off every call is a
// cheap no-op, so a machine without a sound card runs the game silently.
#include <cstdint>
#include <memory>
#include <string>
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

    // Loopback only: mixes the next frames and returns them interleaved. Empty otherwise.
    std::vector<float> RenderSamples(int frames);
    std::vector<int16_t> RenderSamples16(int frames);

    // One-shot sources currently sounding or paused (diagnostics, tests).
    int ActiveOneShots() const;
    static constexpr int kOneShotPoolSize = 24;

    // ---- The mix ----
    // OpenAL mixes the sources; the levels are ours. Every clip's samples are known ahead, so at
    // control rate (once a frame on a device; before every render offline, where UpdateMix has
    // nothing left to do) the mixer reads where each source is, looks ahead over its level
    // envelope and sets the gains:
    //   - per-sound gain and a cap on copies of one clip (ClipMix);
    //   - the effects bus through a compressor;
    //   - music and engine ducked under the sounds that ask for it (blasts), smoothly;
    //   - a peak limiter that, when the sum of the sounds' peaks could reach kCeiling, mixes the
    //     window ahead from the clips' own samples at the gains it is about to set and keeps
    //     that mix under kCeiling whatever plays. A sound started between two updates counts in
    //     at its envelope's peak at once.
    static constexpr float kCeiling = 0.85f;  // -1.4 dBFS
    void UpdateMix();
    // Seeds the offsets given to simultaneous copies (the same seed, the same mix).
    void SetMixSeed(uint64_t seed);
    struct MixState {
        float effectsGain = 1.0f;  // the compressor
        float bedGain = 1.0f;      // the duck on music and engine
        float limiterGain = 1.0f;
        float predictedPeak = 0.0f;  // of the last update, after all gains
    };
    MixState Mix() const;
    // Frames rendered since the loopback device opened (0 otherwise): the capture's clock.
    int64_t RenderedFrames() const;
    // Sounds with a cue label, as they start: the frame they start at and the label.
    struct Cue {
        int64_t frame;
        std::string label;
    };
    std::vector<Cue> TakeCues();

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
