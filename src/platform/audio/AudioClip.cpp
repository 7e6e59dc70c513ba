/*
 * Builds immutable sound clips from raw samples and sums up their loudness over time for the
 * mixer. Both factories check the format first, then take over the sample vector and bring the mix
 * settings into range, so a clip that exists has whole frames and usable gains. The envelope is
 * computed from the samples on first request and cached; the mixer's window queries then read its
 * blocks instead of the samples. The device buffer is made by the audio engine, and the destructor
 * hands it back.
 */
#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioInternal.h"
#include "platform/core/Log.h"

namespace pileup {

namespace {
// Zero samples pass, giving a valid clip of 0 frames, which the voices decline to play.
bool CheckFormat(const std::string& name, size_t samples, int sampleRate, int channels) {
    if (sampleRate < 1000 || sampleRate > 384000) {
        Log::Error("Audio clip '" + name + "': bad sample rate " + std::to_string(sampleRate));
        return false;
    }
    if (channels != 1 && channels != 2) {
        Log::Error("Audio clip '" + name + "': bad channel count " + std::to_string(channels));
        return false;
    }
    // Samples must form whole frames, so 7 samples in stereo are refused, and the frame count must
    // fit the int that holds it.
    if (samples % static_cast<size_t>(channels) != 0 || samples / channels > 0x7fffffffu) {
        Log::Error("Audio clip '" + name + "': sample count " + std::to_string(samples) + " does not fit " +
                   std::to_string(channels) + " channels");
        return false;
    }
    return true;
}
}  // namespace

AudioClipPtr AudioClip::FromFloat(std::string name, std::vector<float> samples, int sampleRate, int channels, ClipMix mix) {
    if (!CheckFormat(name, samples.size(), sampleRate, channels)) return nullptr;
    // A NaN would poison the mixer; treat it as silence.
    for (float& s : samples)
        if (!std::isfinite(s)) s = 0.0f;
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = std::move(name);
    clip->type_ = SampleType::Float32;
    // Counted before the move below empties the vector.
    clip->frames_ = static_cast<int>(samples.size() / channels);
    clip->floats_ = std::move(samples);
    clip->sampleRate_ = sampleRate;
    clip->channels_ = channels;
    clip->mix_ = std::move(mix);
    // A gain of 0 is kept as deliberate silence; only negative or non-finite values fall back to
    // 1.
    if (!std::isfinite(clip->mix_.gain) || clip->mix_.gain < 0.0f) clip->mix_.gain = 1.0f;
    clip->mix_.duckBed = std::isfinite(clip->mix_.duckBed) ? std::clamp(clip->mix_.duckBed, 0.0f, 1.0f) : 0.0f;
    return clip;
}

AudioClipPtr AudioClip::FromInt16(std::string name, std::vector<int16_t> samples, int sampleRate, int channels, ClipMix mix) {
    if (!CheckFormat(name, samples.size(), sampleRate, channels)) return nullptr;
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = std::move(name);
    clip->type_ = SampleType::Int16;
    clip->frames_ = static_cast<int>(samples.size() / channels);
    clip->shorts_ = std::move(samples);
    clip->sampleRate_ = sampleRate;
    clip->channels_ = channels;
    clip->mix_ = std::move(mix);
    if (!std::isfinite(clip->mix_.gain) || clip->mix_.gain < 0.0f) clip->mix_.gain = 1.0f;
    clip->mix_.duckBed = std::isfinite(clip->mix_.duckBed) ? std::clamp(clip->mix_.duckBed, 0.0f, 1.0f) : 0.0f;
    return clip;
}

const ClipEnvelope& AudioClip::Envelope() const {
    if (envelope_) return *envelope_;
    auto env = std::make_unique<ClipEnvelope>();
    // Rounds up so a partial tail gets its own block: 600 frames make 3 blocks, the last holding
    // 88.
    const int blocks = (frames_ + ClipEnvelope::kBlock - 1) / ClipEnvelope::kBlock;
    env->peak.assign(static_cast<size_t>(blocks), 0.0f);
    env->meanSquare.assign(static_cast<size_t>(blocks), 0.0f);
    const float scale = type_ == SampleType::Int16 ? 1.0f / 32768.0f : 1.0f;
    for (int f = 0; f < frames_; ++f) {
        const size_t b = static_cast<size_t>(f / ClipEnvelope::kBlock);
        for (int c = 0; c < channels_; ++c) {
            const size_t i = static_cast<size_t>(f) * channels_ + c;
            const float v = (type_ == SampleType::Int16 ? static_cast<float>(shorts_[i]) : floats_[i]) * scale;
            // Stereo channels share one block, so the peak is that of the louder channel.
            env->peak[b] = std::max(env->peak[b], std::abs(v));
            env->meanSquare[b] += v * v;
        }
    }
    for (int b = 0; b < blocks; ++b) {
        // The last block divides by what it really holds: 88 stereo frames give 176 samples, not
        // 512.
        const int n = std::min(ClipEnvelope::kBlock, frames_ - b * ClipEnvelope::kBlock) * channels_;
        env->meanSquare[static_cast<size_t>(b)] /= static_cast<float>(std::max(1, n));
    }
    envelope_ = std::move(env);
    return *envelope_;
}

namespace {
// Calls fn(block) for every block that frames [from, from + count) touch.
template <class Fn>
void ForBlocks(size_t blocks, double from, double count, bool loop, Fn fn) {
    // Written as a negation so that a NaN count is turned away too.
    if (blocks == 0 || !(count > 0.0)) return;
    const double total = static_cast<double>(blocks) * ClipEnvelope::kBlock;
    if (!std::isfinite(from) || from < 0.0) from = 0.0;
    long first = static_cast<long>(from / ClipEnvelope::kBlock);
    long last = static_cast<long>((from + count) / ClipEnvelope::kBlock);
    if (!loop) {
        if (from >= total) return;
        // A window running past the end of an unlooped clip is cut at its last block.
        last = std::min<long>(last, static_cast<long>(blocks) - 1);
    } else if (last - first >= static_cast<long>(blocks)) {
        // A window of a full lap or more visits each block just once.
        first = 0;
        last = static_cast<long>(blocks) - 1;
    }
    // The modulo wraps a looping window: with 3 blocks, from 600 and count 400, b runs 2 to 3 and
    // visits blocks 2 and 0.
    for (long b = first; b <= last; ++b) fn(static_cast<size_t>(b) % blocks);
}
}  // namespace

// Returns 0 when no block is touched, as for an empty clip or an unlooped one already past its
// end.
float ClipEnvelope::PeakOver(double from, double count, bool loop) const {
    float m = 0.0f;
    ForBlocks(peak.size(), from, count, loop, [&](size_t b) { m = std::max(m, peak[b]); });
    return m;
}

float ClipEnvelope::MeanSquareOver(double from, double count, bool loop) const {
    // The loudest block stands for the window: a hit near its end counts in full.
    float m = 0.0f;
    ForBlocks(meanSquare.size(), from, count, loop, [&](size_t b) { m = std::max(m, meanSquare[b]); });
    return m;
}

AudioClip::~AudioClip() {
    // The session goes along because buffer ids mean something only within the session that made
    // them; the release does nothing if that one has closed.
    if (buffer_ != 0) audio_detail::ReleaseClipBuffer(bufferSession_, buffer_);
}

}  // namespace pileup
