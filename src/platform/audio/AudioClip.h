#pragma once
// A sound's PCM samples, kept in memory and uploaded to the audio device on first use.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pileup {

class AudioClip;
using AudioClipPtr = std::shared_ptr<const AudioClip>;

class AudioClip {
public:
    enum class SampleType { Float32, Int16 };

    // Interleaved samples (channels 1 or 2). Bad input logs an error and returns null.
    static AudioClipPtr FromFloat(std::string name, std::vector<float> samples, int sampleRate, int channels = 1);
    static AudioClipPtr FromInt16(std::string name, std::vector<int16_t> samples, int sampleRate, int channels = 1);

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
    // The device buffer, valid only for the audio session that made it.
    mutable unsigned buffer_ = 0;
    mutable uint64_t bufferSession_ = 0;
};

}  // namespace pileup
