#include "platform/audio/AudioClip.h"

#include <cmath>

#include "platform/audio/AudioInternal.h"
#include "platform/core/Log.h"

namespace pileup {

namespace {
bool CheckFormat(const std::string& name, size_t samples, int sampleRate, int channels) {
    if (sampleRate < 1000 || sampleRate > 384000) {
        Log::Error("Audio clip '" + name + "': bad sample rate " + std::to_string(sampleRate));
        return false;
    }
    if (channels != 1 && channels != 2) {
        Log::Error("Audio clip '" + name + "': bad channel count " + std::to_string(channels));
        return false;
    }
    if (samples % static_cast<size_t>(channels) != 0 || samples / channels > 0x7fffffffu) {
        Log::Error("Audio clip '" + name + "': sample count " + std::to_string(samples) + " does not fit " +
                   std::to_string(channels) + " channels");
        return false;
    }
    return true;
}
}  // namespace

AudioClipPtr AudioClip::FromFloat(std::string name, std::vector<float> samples, int sampleRate, int channels) {
    if (!CheckFormat(name, samples.size(), sampleRate, channels)) return nullptr;
    // A NaN would poison the mixer; treat it as silence.
    for (float& s : samples)
        if (!std::isfinite(s)) s = 0.0f;
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = std::move(name);
    clip->type_ = SampleType::Float32;
    clip->frames_ = static_cast<int>(samples.size() / channels);
    clip->floats_ = std::move(samples);
    clip->sampleRate_ = sampleRate;
    clip->channels_ = channels;
    return clip;
}

AudioClipPtr AudioClip::FromInt16(std::string name, std::vector<int16_t> samples, int sampleRate, int channels) {
    if (!CheckFormat(name, samples.size(), sampleRate, channels)) return nullptr;
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = std::move(name);
    clip->type_ = SampleType::Int16;
    clip->frames_ = static_cast<int>(samples.size() / channels);
    clip->shorts_ = std::move(samples);
    clip->sampleRate_ = sampleRate;
    clip->channels_ = channels;
    return clip;
}

AudioClip::~AudioClip() {
    if (buffer_ != 0) audio_detail::ReleaseClipBuffer(bufferSession_, buffer_);
}

}  // namespace pileup
