#include "platform/audio/AudioEngine.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#if !defined(__EMSCRIPTEN__)  // the browser's OpenAL has no extension header and no loopback device
#include <AL/alext.h>
#else
#define AL_FORMAT_MONO_FLOAT32 0x10010  // AL_EXT_float32, which the browser's OpenAL plays
#define AL_FORMAT_STEREO_FLOAT32 0x10011
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/audio/AudioInternal.h"
#include "platform/audio/Voice.h"
#include "platform/core/Log.h"

namespace pileup {

namespace {
uint64_t g_nextSession = 1;
AudioEngine::Impl* g_impl = nullptr;

// OpenAL accepts any pitch >= 0; past a few octaves it is only aliasing.
constexpr float kMaxPitch = 16.0f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

bool Playing(ALuint source) {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}
bool PlayingOrPaused(ALuint source) {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

// Game sounds are not placed in space: each source sits on the listener, unattenuated.
void MakeFlat(ALuint source) {
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
#if defined(AL_DIRECT_CHANNELS_SOFT)
    alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
#endif
}
}  // namespace

struct AudioEngine::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    bool devicePaused = false;
    int sampleRate = 0;
    int channels = 0;
    uint64_t session = 0;  // nonzero while a device is open
    float masterVolume = 1.0f;

    struct VoiceSlot {
        ALuint source = 0;
        uint32_t generation = 1;
        bool used = false;
    };
    std::vector<VoiceSlot> voices;
    std::vector<uint32_t> freeSlots;

    struct OneShot {
        ALuint source = 0;
        uint32_t ownerSlot = 0;
        uint32_t ownerGeneration = 0;  // 0: no owner
        uint64_t order = 0;
        AudioClipPtr clip;  // keeps the buffer alive while attached
        float scale = 1.0f;
    };
    std::vector<OneShot> oneShots;
    uint64_t nextOrder = 1;
    std::vector<ALuint> buffers;  // made in this session
    bool warnedNoSource = false;

    bool FinishOpen(const char* what);
    void Close();
    ALuint BufferFor(const AudioClip& clip);
    bool Owns(const OneShot& shot, uint32_t slot, uint32_t generation) const {
        return shot.ownerGeneration == generation && shot.ownerSlot == slot;
    }
};

namespace audio_detail {
void ReleaseClipBuffer(uint64_t session, unsigned buffer) {
    if (!g_impl || g_impl->session == 0 || g_impl->session != session) return;
    ALuint b = buffer;
    alDeleteBuffers(1, &b);
    auto& list = g_impl->buffers;
    list.erase(std::remove(list.begin(), list.end(), b), list.end());
}
}  // namespace audio_detail

AudioEngine& AudioEngine::Instance() {
    // Never destroyed: voices and clips in static storage may outlive any exit order.
    static AudioEngine* engine = new AudioEngine();
    return *engine;
}

AudioEngine::AudioEngine() : impl_(std::make_unique<Impl>()) { g_impl = impl_.get(); }
AudioEngine::~AudioEngine() {
    Shutdown();
    g_impl = nullptr;
}

bool AudioEngine::Impl::FinishOpen(const char* what) {
    alcMakeContextCurrent(context);
    alGetError();
    alDistanceModel(AL_NONE);
    alListenerf(AL_GAIN, masterVolume);
    ALCint rate = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    sampleRate = rate;
    for (int i = 0; i < kOneShotPoolSize; ++i) {
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) break;
        MakeFlat(source);
        OneShot shot;
        shot.source = source;
        oneShots.push_back(std::move(shot));
    }
    alGetError();
    session = g_nextSession++;
    const char* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    Log::Info(std::string("Audio: ") + what + " '" + (name ? name : "?") + "' at " + std::to_string(sampleRate) + " Hz");
    return true;
}

void AudioEngine::Impl::Close() {
    if (!device) return;
    session = 0;  // clips freed from here on leave their buffers to the cleanup below
    if (context) {
        for (auto& slot : voices)
            if (slot.source) alDeleteSources(1, &slot.source);
        for (auto& shot : oneShots) alDeleteSources(1, &shot.source);
        voices.clear();
        freeSlots.clear();
        oneShots.clear();
        if (!buffers.empty()) alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
        buffers.clear();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }
    alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
    loopback = false;
    devicePaused = false;
    sampleRate = 0;
    channels = 0;
}

ALuint AudioEngine::Impl::BufferFor(const AudioClip& clip) {
    if (session == 0 || clip.Frames() == 0) return 0;
    if (clip.bufferSession_ == session && clip.buffer_ != 0) return clip.buffer_;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        Log::Error("Audio clip '" + clip.Name() + "': no device buffer left");
        return 0;
    }
    const bool mono = clip.Channels() == 1;
    if (clip.Type() == AudioClip::SampleType::Int16) {
        const auto& s = clip.Int16Samples();
        alBufferData(buffer, mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, s.data(),
                     static_cast<ALsizei>(s.size() * sizeof(int16_t)), clip.SampleRate());
    } else {
        const auto& s = clip.FloatSamples();
        alBufferData(buffer, mono ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32, s.data(),
                     static_cast<ALsizei>(s.size() * sizeof(float)), clip.SampleRate());
    }
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        Log::Error("Audio clip '" + clip.Name() + "': the device refused its samples");
        return 0;
    }
    clip.buffer_ = buffer;
    clip.bufferSession_ = session;
    buffers.push_back(buffer);
    return buffer;
}

bool AudioEngine::Init(std::string_view deviceName) {
    Shutdown();
    auto& e = *impl_;
    const std::string name(deviceName);
    e.device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
    if (!e.device) {
        Log::Warning(name.empty() ? std::string("Audio: no output device, sound is off")
                                  : "Audio: no output device '" + name + "', sound is off");
        return false;
    }
    e.context = alcCreateContext(e.device, nullptr);
    if (!e.context) {
        Log::Warning("Audio: the output device would not start, sound is off");
        e.Close();
        return false;
    }
    return e.FinishOpen("output on");
}

bool AudioEngine::InitLoopback(int sampleRate, int channels) {
    Shutdown();
    auto& e = *impl_;
    if (channels != 1 && channels != 2) {
        Log::Error("Audio: loopback needs 1 or 2 channels, not " + std::to_string(channels));
        return false;
    }
#if defined(__EMSCRIPTEN__)
    (void)sampleRate;
    (void)e;
    Log::Warning("Audio: this OpenAL has no loopback device, sound is off");
    return false;
#else
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        Log::Warning("Audio: this OpenAL has no loopback device, sound is off");
        return false;
    }
    const ALCenum layout = channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT;
    e.device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!e.device || !alcIsRenderFormatSupportedSOFT(e.device, sampleRate, layout, ALC_FLOAT_SOFT)) {
        Log::Warning("Audio: loopback at " + std::to_string(sampleRate) + " Hz is not available, sound is off");
        e.Close();
        return false;
    }
    // Float output is never dithered; the limiter and HRTF would bend what a test measures.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                            layout,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,
                            sampleRate,
                            ALC_HRTF_SOFT,
                            ALC_FALSE,
                            ALC_OUTPUT_LIMITER_SOFT,
                            ALC_FALSE,
                            0};
    e.context = alcCreateContext(e.device, attrs);
    if (!e.context) {
        Log::Warning("Audio: the loopback device would not start, sound is off");
        e.Close();
        return false;
    }
    e.loopback = true;
    e.channels = channels;
    return e.FinishOpen("loopback");
#endif
}

void AudioEngine::Shutdown() { impl_->Close(); }

bool AudioEngine::IsOn() const { return impl_->session != 0; }
bool AudioEngine::IsLoopback() const { return impl_->session != 0 && impl_->loopback; }
int AudioEngine::SampleRate() const { return impl_->sampleRate; }
int AudioEngine::Channels() const { return impl_->loopback ? impl_->channels : 0; }

void AudioEngine::SetMasterVolume(float volume) {
    if (!std::isfinite(volume)) {
        Log::Warning("Audio: master volume must be a number; kept " + std::to_string(impl_->masterVolume));
        return;
    }
    impl_->masterVolume = Clamp01(volume);
    if (impl_->session) alListenerf(AL_GAIN, impl_->masterVolume);
}
float AudioEngine::MasterVolume() const { return impl_->masterVolume; }

void AudioEngine::SetPaused(bool paused) {
    auto& e = *impl_;
    if (!e.session || e.loopback || paused == e.devicePaused) return;
    // ALC_SOFT_pause_device, looked up so that no extension header is needed.
    using PauseFn = void (*)(ALCdevice*);
    auto fn = reinterpret_cast<PauseFn>(alcGetProcAddress(e.device, paused ? "alcDevicePauseSOFT" : "alcDeviceResumeSOFT"));
    if (!fn) return;
    fn(e.device);
    e.devicePaused = paused;
}
bool AudioEngine::IsPaused() const { return impl_->devicePaused; }

std::vector<float> AudioEngine::RenderSamples(int frames) {
    auto& e = *impl_;
    if (!IsLoopback() || frames <= 0) return {};
    std::vector<float> out(static_cast<size_t>(frames) * e.channels);
#if !defined(__EMSCRIPTEN__)
    alcRenderSamplesSOFT(e.device, out.data(), frames);
#endif
    return out;
}

std::vector<int16_t> AudioEngine::RenderSamples16(int frames) {
    // Converted here rather than by the device, so no dither noise is added.
    const auto f = RenderSamples(frames);
    std::vector<int16_t> out(f.size());
    for (size_t i = 0; i < f.size(); ++i) out[i] = static_cast<int16_t>(std::lround(std::clamp(f[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}

int AudioEngine::ActiveOneShots() const {
    if (!impl_->session) return 0;
    int n = 0;
    for (const auto& shot : impl_->oneShots)
        if (PlayingOrPaused(shot.source)) ++n;
    return n;
}

// ---- Voice ----

namespace {
AudioEngine::Impl* Live(uint64_t session) {
    return g_impl && g_impl->session != 0 && g_impl->session == session ? g_impl : nullptr;
}
}  // namespace

Voice::~Voice() { Release(); }

Voice::Voice(Voice&& other) noexcept { *this = std::move(other); }

Voice& Voice::operator=(Voice&& other) noexcept {
    if (this == &other) return *this;
    Release();
    clip_ = std::move(other.clip_);
    pitch_ = other.pitch_;
    volume_ = other.volume_;
    loop_ = other.loop_;
    mute_ = other.mute_;
    warnedBadValue_ = other.warnedBadValue_;
    session_ = other.session_;
    slot_ = other.slot_;
    generation_ = other.generation_;
    other.session_ = 0;
    return *this;
}

bool Voice::Acquire() {
    if (!g_impl || g_impl->session == 0) return false;
    auto& e = *g_impl;
    if (session_ == e.session) return true;
    // A voice from an earlier session lost its source with that session; take a new one.
    session_ = 0;
    uint32_t slot;
    if (!e.freeSlots.empty()) {
        slot = e.freeSlots.back();
        e.freeSlots.pop_back();
    } else {
        alGetError();
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) {
            if (!e.warnedNoSource) Log::Warning("Audio: out of device sources; some sounds stay silent");
            e.warnedNoSource = true;
            return false;
        }
        MakeFlat(source);
        slot = static_cast<uint32_t>(e.voices.size());
        e.voices.push_back({source, 1, false});
    }
    auto& s = e.voices[slot];
    s.used = true;
    session_ = e.session;
    slot_ = slot;
    generation_ = s.generation;
    const ALuint buffer = clip_ ? e.BufferFor(*clip_) : 0;
    alSourcei(s.source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(s.source, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
    PushPitch();
    PushGain();
    return true;
}

void Voice::Release() {
    auto* e = Live(session_);
    session_ = 0;
    if (!e) return;
    auto& s = e->voices[slot_];
    for (auto& shot : e->oneShots) {
        if (e->Owns(shot, slot_, generation_)) {
            alSourceStop(shot.source);
            shot.ownerGeneration = 0;
        }
    }
    alSourceStop(s.source);
    alSourcei(s.source, AL_BUFFER, 0);
    s.used = false;
    ++s.generation;
    if (s.generation == 0) s.generation = 1;
    e->freeSlots.push_back(slot_);
}

void Voice::PushGain() {
    auto* e = Live(session_);
    if (!e) return;
    const float gain = mute_ ? 0.0f : volume_;
    alSourcef(e->voices[slot_].source, AL_GAIN, gain);
    for (auto& shot : e->oneShots)
        if (e->Owns(shot, slot_, generation_)) alSourcef(shot.source, AL_GAIN, gain * shot.scale);
}

void Voice::PushPitch() {
    auto* e = Live(session_);
    if (!e) return;
    const float pitch = std::clamp(pitch_, 0.0f, kMaxPitch);
    alSourcef(e->voices[slot_].source, AL_PITCH, pitch);
    for (auto& shot : e->oneShots)
        if (e->Owns(shot, slot_, generation_)) alSourcef(shot.source, AL_PITCH, pitch);
}

void Voice::SetClip(AudioClipPtr clip) {
    if (auto* e = Live(session_)) {
        const ALuint source = e->voices[slot_].source;
        alSourceStop(source);
        const ALuint buffer = clip ? e->BufferFor(*clip) : 0;
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    }
    clip_ = std::move(clip);  // the old clip goes only once the source lets go of it
}

void Voice::SetPitch(float pitch) {
    if (!std::isfinite(pitch)) {
        if (!warnedBadValue_) Log::Warning("Audio: a voice was given a pitch that is not a number; ignored");
        warnedBadValue_ = true;
        return;
    }
    pitch_ = pitch;
    PushPitch();
}

void Voice::SetVolume(float volume) {
    if (!std::isfinite(volume)) {
        if (!warnedBadValue_) Log::Warning("Audio: a voice was given a volume that is not a number; ignored");
        warnedBadValue_ = true;
        return;
    }
    volume_ = Clamp01(volume);
    PushGain();
}

void Voice::SetLoop(bool loop) {
    loop_ = loop;
    if (auto* e = Live(session_)) alSourcei(e->voices[slot_].source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void Voice::SetMute(bool mute) {
    mute_ = mute;
    PushGain();
}

void Voice::Play() {
    if (!clip_ || clip_->Frames() == 0 || !Acquire()) return;
    const ALuint source = g_impl->voices[slot_].source;
    ALint buffer = 0;
    alGetSourcei(source, AL_BUFFER, &buffer);
    if (buffer == 0) return;  // the clip could not be uploaded (already logged)
    alSourceRewind(source);
    alSourcePlay(source);
}

void Voice::Stop() {
    auto* e = Live(session_);
    if (!e) return;
    alSourceStop(e->voices[slot_].source);
    for (auto& shot : e->oneShots) {
        if (e->Owns(shot, slot_, generation_)) {
            alSourceStop(shot.source);
            shot.ownerGeneration = 0;
        }
    }
}

void Voice::Pause() {
    auto* e = Live(session_);
    if (!e) return;
    const ALuint source = e->voices[slot_].source;
    if (Playing(source)) alSourcePause(source);
    for (auto& shot : e->oneShots)
        if (e->Owns(shot, slot_, generation_) && Playing(shot.source)) alSourcePause(shot.source);
}

void Voice::UnPause() {
    auto* e = Live(session_);
    if (!e) return;
    auto resume = [](ALuint source) {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_PAUSED) alSourcePlay(source);
    };
    resume(e->voices[slot_].source);
    for (auto& shot : e->oneShots)
        if (e->Owns(shot, slot_, generation_)) resume(shot.source);
}

bool Voice::IsPlaying() const {
    auto* e = Live(session_);
    return e && Playing(e->voices[slot_].source);
}

bool Voice::IsPaused() const {
    auto* e = Live(session_);
    if (!e) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(e->voices[slot_].source, AL_SOURCE_STATE, &state);
    return state == AL_PAUSED;
}

float Voice::Time() const {
    auto* e = Live(session_);
    if (!e) return 0.0f;
    ALfloat t = 0.0f;
    alGetSourcef(e->voices[slot_].source, AL_SEC_OFFSET, &t);
    return t;
}

void Voice::SetTime(float seconds) {
    auto* e = Live(session_);
    if (!e || !clip_ || !std::isfinite(seconds)) return;
    const ALuint source = e->voices[slot_].source;
    if (!PlayingOrPaused(source)) return;
    const float last = std::max(0.0f, clip_->Length() - 1.0f / static_cast<float>(clip_->SampleRate()));
    alSourcef(source, AL_SEC_OFFSET, std::clamp(seconds, 0.0f, last));
}

void Voice::PlayOneShot(AudioClipPtr clip, float volumeScale) {
    if (!clip || clip->Frames() == 0 || !Acquire()) return;
    auto& e = *g_impl;
    if (e.oneShots.empty()) return;
    const ALuint buffer = e.BufferFor(*clip);
    if (buffer == 0) return;
    // A free source, else the one that started first.
    AudioEngine::Impl::OneShot* pick = nullptr;
    for (auto& shot : e.oneShots) {
        if (!PlayingOrPaused(shot.source)) {
            pick = &shot;
            break;
        }
        if (!pick || shot.order < pick->order) pick = &shot;
    }
    const float scale = std::isfinite(volumeScale) ? Clamp01(volumeScale) : 1.0f;
    alSourceStop(pick->source);
    alSourcei(pick->source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(pick->source, AL_LOOPING, AL_FALSE);
    alSourcef(pick->source, AL_PITCH, std::clamp(pitch_, 0.0f, kMaxPitch));
    alSourcef(pick->source, AL_GAIN, (mute_ ? 0.0f : volume_) * scale);
    pick->clip = std::move(clip);
    pick->scale = scale;
    pick->ownerSlot = slot_;
    pick->ownerGeneration = generation_;
    pick->order = e.nextOrder++;
    alSourcePlay(pick->source);
}

int Voice::ActiveOneShots() const {
    auto* e = Live(session_);
    if (!e) return 0;
    int n = 0;
    for (const auto& shot : e->oneShots)
        if (e->Owns(shot, slot_, generation_) && PlayingOrPaused(shot.source)) ++n;
    return n;
}

}  // namespace pileup
