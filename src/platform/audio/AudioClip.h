#pragma once
// A sound's PCM samples, kept in memory and uploaded to the audio device on first use.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pileup {

class AudioClip;
using AudioClipPtr = std::shared_ptr<const AudioClip>;

// Where a sound goes in the mix. Music and engine are the bed that sits under everything; the
// effects bus carries crashes, blasts and the UI.
enum class MixBus { Effects, Engine, Music };

// How the mixer treats one sound. The defaults leave a clip exactly as recorded.
struct ClipMix {
    float gain = 1.0f;        // per-sound gain, on top of the voice's volume
    int maxCopies = 0;        // copies that may sound at once; 0: no cap
    bool varyCopies = false;  // a copy started over another gets a small pitch and start offset
    MixBus bus = MixBus::Effects;
    float duckBed = 0.0f;  // 0..1: how far the bed dips under this sound (1: the full dip)
    std::string cue;       // a marker label in captures ("crash", "blast"); empty: none
    std::string replaces;  // takes over from sounds with this cue that started with it
};

// A clip's level over time, in blocks of kBlock frames: what the mixer looks ahead at.
struct ClipEnvelope {
    static constexpr int kBlock = 256;
    std::vector<float> peak;        // largest |sample| of each block
    std::vector<float> meanSquare;  // mean of sample^2 of each block
    // Over frames [from, from + count), wrapping round the end when `loop`.
    float PeakOver(double from, double count, bool loop) const;
    float MeanSquareOver(double from, double count, bool loop) const;
};

class AudioClip {
public:
    enum class SampleType { Float32, Int16 };

    // Interleaved samples (channels 1 or 2). Bad input logs an error and returns null.
    static AudioClipPtr FromFloat(std::string name, std::vector<float> samples, int sampleRate, int channels = 1, ClipMix mix = {});
    static AudioClipPtr FromInt16(std::string name, std::vector<int16_t> samples, int sampleRate, int channels = 1,
                                  ClipMix mix = {});

    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& Name() const { return name_; }
    float Length() const { return sampleRate_ > 0 ? static_cast<float>(frames_) / static_cast<float>(sampleRate_) : 0.0f; }
    int Frames() const { return frames_; }
    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }
    SampleType Type() const { return type_; }
    const std::vector<float>& FloatSamples() const { return floats_; }
    const std::vector<int16_t>& Int16Samples() const { return shorts_; }
    const ClipMix& Mix() const { return mix_; }
    // Made on first use and kept.
    const ClipEnvelope& Envelope() const;

private:
    AudioClip() = default;
    friend class AudioEngine;

    std::string name_;
    SampleType type_ = SampleType::Float32;
    std::vector<float> floats_;
    std::vector<int16_t> shorts_;
    int sampleRate_ = 0;
    int channels_ = 1;
    int frames_ = 0;
    ClipMix mix_;
    mutable std::unique_ptr<ClipEnvelope> envelope_;
    // The device buffer, valid only for the audio session that made it.
    mutable unsigned buffer_ = 0;
    mutable uint64_t bufferSession_ = 0;
};

}  // namespace pileup
