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
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "platform/audio/AudioInternal.h"
#include "platform/audio/Voice.h"
#include "platform/core/Engine.h"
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

// ---- mix tuning ----
// Lookahead of the limiter and the compressor: the next control update must come before it ends.
constexpr double kLookahead = 0.05;
constexpr double kMaxLookahead = 0.25;
// Copies started this close together count as simultaneous: they get offsets, and a copy this
// young is never cut off for a newer one (the newer one is dropped instead).
constexpr double kTogether = 0.12;
constexpr double kKeepYoungest = 0.15;
// Effects bus compressor: above the threshold (RMS of the loudest block ahead), 2.5:1.
constexpr float kCompThresholdDb = -6.0f;
constexpr float kCompRatio = 2.5f;
constexpr double kCompRelease = 0.30;  // seconds, time constant
// The bed's dip under ducking sounds: full depth when their RMS reaches kDuckFullRms.
constexpr float kDuckDepthDb = 9.0f;
constexpr float kDuckFullRms = 0.18f;
constexpr double kDuckRelease = 0.6;
constexpr double kLimiterRelease = 0.15;
[[maybe_unused]] constexpr int kShortMix = 64;  // frames (the loopback only)

float DbToGain(float db) { return std::pow(10.0f, db / 20.0f); }
// Gain that moves toward `target`: down at once (the lookahead saw it coming), up with `release`.
float Smooth(float current, float target, double dt, double release) {
    if (target <= current) return target;
    const double a = release > 0.0 ? 1.0 - std::exp(-std::max(dt, 0.0) / release) : 1.0;
    return static_cast<float>(current + (target - current) * a);
}

// splitmix64, for the copies' offsets.
uint64_t NextRandom(uint64_t& s) {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
double Uniform(uint64_t& s, double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(NextRandom(s) >> 11) * (1.0 / 9007199254740992.0);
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

// One device source as the mixer sees it.
struct Track {
    ALuint source = 0;
    AudioClipPtr clip;    // what it plays; keeps a one-shot's buffer alive while attached
    float level = 0.0f;   // what its owner asked: volume x mute x one-shot scale
    float pitch = 1.0f;   // its owner's pitch (x a one-shot's pitch scale), before the copy offset
    float jitter = 1.0f;  // a simultaneous copy's pitch offset
    bool loop = false;
    bool releasing = false;  // cut for a newer copy: fading out, stopped once that has sounded
    bool fresh = false;      // started and not yet mixed: the device takes its first gain as is
    bool faded = false;      // releasing, and the fade has been mixed
    float applied = 0.0f;    // the gain last given to the device
    float mixed = 0.0f;      // the gain the device had reached when it last mixed
    double started = -1.0;   // mix clock
    uint64_t serial = 0;     // which start this is
};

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
        Track track;
        uint32_t generation = 1;
        bool used = false;
    };
    std::vector<VoiceSlot> voices;
    std::vector<uint32_t> freeSlots;

    struct OneShot {
        Track track;
        uint32_t ownerSlot = 0;
        uint32_t ownerGeneration = 0;  // 0: no owner
        uint64_t order = 0;
        float scale = 1.0f;
        float pitchScale = 1.0f;
    };
    std::vector<OneShot> oneShots;
    uint64_t nextOrder = 1;
    std::vector<ALuint> buffers;  // made in this session
    bool warnedNoSource = false;

    // The mix.
    struct TrackRef {
        bool shot = false;
        uint32_t index = 0;
        uint64_t serial = 0;
    };
    std::vector<TrackRef> sounding;  // every start since the last prune
    uint64_t nextSerial = 1;
    uint64_t mixSeed = 1;
    uint64_t rng = 1;
    int64_t renderedFrames = 0;
    std::chrono::steady_clock::time_point opened;
    double lastMix = 0.0;
    double lookahead = kLookahead;
    float effectsGain = 1.0f, bedGain = 1.0f;
    float limiterGain = 1.0f;    // applied; a sound started between updates may lower it at once
    float limiterSmooth = 1.0f;  // the limiter's own state, which updates move
    float predictedPeak = 0.0f;  // before the limiter and master volume
    std::vector<float> shadow;   // the next window's mix, as the sources will play it
    std::vector<AudioEngine::Cue> cues;

    bool FinishOpen(const char* what);
    void Close();
    ALuint BufferFor(const AudioClip& clip);
    bool Owns(const OneShot& shot, uint32_t slot, uint32_t generation) const {
        return shot.ownerGeneration == generation && shot.ownerSlot == slot;
    }

    double Clock() const {
        if (loopback) return sampleRate > 0 ? static_cast<double>(renderedFrames) / sampleRate : 0.0;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    }
    Track* Find(const TrackRef& r) {
        Track* t = r.shot ? (r.index < oneShots.size() ? &oneShots[r.index].track : nullptr)
                          : (r.index < voices.size() ? &voices[r.index].track : nullptr);
        return t && t->serial == r.serial ? t : nullptr;
    }
    float BusGain(const AudioClip* clip) const {
        if (!clip) return 1.0f;
        return clip->Mix().bus == MixBus::Effects ? effectsGain : bedGain;
    }
    float BaseGain(const Track& t) const {
        if (!t.clip || t.releasing) return 0.0f;
        return t.level * t.clip->Mix().gain;
    }
    void PushGain(Track& t) const {
        t.applied = BaseGain(t) * BusGain(t.clip.get()) * limiterGain;
        alSourcef(t.source, AL_GAIN, t.applied);
    }
    void PushPitch(const Track& t) const { alSourcef(t.source, AL_PITCH, std::clamp(t.pitch * t.jitter, 0.0f, kMaxPitch)); }
    void PushListener() const { alListenerf(AL_GAIN, masterVolume); }
    // The device has mixed what was set: started sounds are under way, fades have run.
    void Mixed() {
        for (const TrackRef& r : sounding)
            if (Track* t = Find(r)) {
                t->fresh = false;
                t->mixed = t->applied;
                if (t->releasing) t->faded = true;
            }
    }
    // Frames of the clip that the next `seconds` of output will play.
    double Span(const Track& t, double seconds) const {
        const double rate = t.clip ? t.clip->SampleRate() : sampleRate;
        return seconds * rate * std::clamp(t.pitch * t.jitter, 0.0f, kMaxPitch);
    }
    // Where the source is in its clip, with the fraction between samples: a sample off is
    // enough to misjudge the peak of bright sounds played together.
    double Position(const Track& t) const {
        ALfloat offset = 0.0f;
        alGetSourcef(t.source, AL_SAMPLE_OFFSET, &offset);
        return offset;
    }
    // Decides whether a track may start its clip now (the copy cap), gives a simultaneous copy
    // its offsets and records the start. Returns the frame to start at, or -1 to stay silent.
    long Admit(Track& t, bool shot, uint32_t index);
    // A new sound counts in the limiter at once, before the next update comes round.
    void PreLimit(const Track& t);
    // Returns true when sources turned down still have their fade to go: the next mix should be
    // short, so that the fade is over before the sounds that called for it get loud.
    bool Update(double lookaheadSeconds, long fadeFrames);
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

namespace {
// Runs the mix's control update once a frame, after everything the frame started.
struct MixSystem : EngineSystem {
    MixSystem() : EngineSystem(SystemSlot::AudioMix) {}
    void OnFrameEnd() override { AudioEngine::Instance().UpdateMix(); }
};
MixSystem g_mixSystem;
}  // namespace

bool AudioEngine::Impl::FinishOpen(const char* what) {
    alcMakeContextCurrent(context);
    alGetError();
    alDistanceModel(AL_NONE);
    effectsGain = bedGain = limiterGain = limiterSmooth = 1.0f;
    predictedPeak = 0.0f;
    renderedFrames = 0;
    lastMix = 0.0;
    opened = std::chrono::steady_clock::now();
    rng = mixSeed;
    PushListener();
    ALCint rate = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    sampleRate = rate;
    for (int i = 0; i < kOneShotPoolSize; ++i) {
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) break;
        MakeFlat(source);
        OneShot shot;
        shot.track.source = source;
        oneShots.push_back(std::move(shot));
    }
    alGetError();
    session = g_nextSession++;
    Engine::Get().AddSystem(&g_mixSystem);
    const char* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    Log::Info(std::string("Audio: ") + what + " '" + (name ? name : "?") + "' at " + std::to_string(sampleRate) + " Hz");
    return true;
}

void AudioEngine::Impl::Close() {
    if (!device) return;
    Engine::Get().RemoveSystem(&g_mixSystem);
    session = 0;  // clips freed from here on leave their buffers to the cleanup below
    if (context) {
        for (auto& slot : voices)
            if (slot.track.source) alDeleteSources(1, &slot.track.source);
        for (auto& shot : oneShots) alDeleteSources(1, &shot.track.source);
        voices.clear();
        freeSlots.clear();
        oneShots.clear();
        sounding.clear();
        cues.clear();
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

long AudioEngine::Impl::Admit(Track& t, bool shot, uint32_t index) {
    const AudioClip& clip = *t.clip;
    const ClipMix& mix = clip.Mix();
    const double now = Clock();
    t.jitter = 1.0f;
    t.releasing = false;
    long startFrame = 0;
    if (mix.maxCopies > 0 || mix.varyCopies) {
        int copies = 0;
        Track* oldest = nullptr;
        bool together = false;
        for (const TrackRef& r : sounding) {
            Track* o = Find(r);
            if (!o || o == &t || o->clip.get() != &clip || o->releasing || !PlayingOrPaused(o->source)) continue;
            ++copies;
            if (!oldest || o->started < oldest->started) oldest = o;
            if (now - o->started < kTogether) together = true;
        }
        if (mix.maxCopies > 0 && copies >= mix.maxCopies && oldest) {
            // A wave of copies in one moment is already as big as it gets: drop the newcomer.
            if (now - oldest->started < kKeepYoungest) return -1;
            // Else the oldest makes way, fading rather than cut (stopped at the next update).
            oldest->releasing = true;
            PushGain(*oldest);
        }
        if (mix.varyCopies && together) {
            // Copies in step add up in phase; a few percent of pitch and a few ms apart they
            // sound like a bigger event instead of one louder one.
            t.jitter = static_cast<float>(Uniform(rng, 0.95, 1.05));
            startFrame = std::lround(Uniform(rng, 0.006, 0.030) * clip.SampleRate());
            if (startFrame >= clip.Frames()) startFrame = 0;
        }
    }
    if (!mix.cue.empty()) {
        // Part of a bigger sound that has just started for the same event: that one carries it.
        for (const TrackRef& r : sounding) {
            const Track* o = Find(r);
            if (o && o != &t && o->clip && !o->releasing && o->clip->Mix().replaces == mix.cue && now - o->started < kTogether)
                return -1;
        }
    }
    if (!mix.replaces.empty()) {
        // The bigger sound of one event: what it replaces fades out rather than stacking under it.
        for (const TrackRef& r : sounding) {
            Track* o = Find(r);
            if (o && o != &t && o->clip && o->clip->Mix().cue == mix.replaces && now - o->started < kTogether && !o->releasing) {
                o->releasing = true;
                PushGain(*o);
            }
        }
    }
    t.started = now;
    t.fresh = true;
    t.faded = false;
    t.serial = nextSerial++;
    sounding.push_back({shot, index, t.serial});
    if (!mix.cue.empty()) cues.push_back({renderedFrames, mix.cue});
    return startFrame;
}

void AudioEngine::Impl::PreLimit(const Track& t) {
    if (!t.clip) return;
    const float peak = BaseGain(t) * BusGain(t.clip.get()) * t.clip->Envelope().PeakOver(0.0, Span(t, lookahead), t.loop);
    predictedPeak += peak;
    const float out = predictedPeak * masterVolume;
    if (out * limiterGain > kCeiling) {
        limiterGain = kCeiling / out;
        for (const TrackRef& r : sounding)
            if (Track* o = Find(r); o && o != &t) PushGain(*o);
    }
}

bool AudioEngine::Impl::Update(double lookaheadSeconds, long fadeFrames) {
    if (session == 0) return false;
    const double now = Clock();
    const double dt = now - lastMix;
    lastMix = now;
    lookahead = std::clamp(lookaheadSeconds, kLookahead, kMaxLookahead);
    // Offline the next mix is exactly the next render; a device mixes ahead on its own clock.
    const double window = loopback ? lookaheadSeconds : std::max(lookaheadSeconds, lookahead);

    // Drop what has ended; stop what was cut for a newer copy.
    size_t keep = 0;
    for (const TrackRef& r : sounding) {
        Track* t = Find(r);
        if (!t) continue;
        if (t->releasing && t->faded) {
            alSourceStop(t->source);
            t->releasing = false;
            t->serial = 0;
            continue;
        }
        if (!PlayingOrPaused(t->source)) continue;
        sounding[keep++] = r;
    }
    sounding.resize(keep);

    // What the next window holds, bus by bus.
    float power[3] = {0, 0, 0};
    float duckPower = 0.0f;
    float peaks[3] = {0, 0, 0};  // sums of the envelope peaks: a bound on the mix's peak
    float fadeBound = 0.0f;      // what sources turned down may still add while they fade
    for (const TrackRef& r : sounding) {
        Track* t = Find(r);
        if (!t || !Playing(t->source)) continue;
        const ClipEnvelope& env = t->clip->Envelope();
        const double from = Position(*t), span = Span(*t, window);
        const float g = BaseGain(*t);
        const int bus = static_cast<int>(t->clip->Mix().bus);
        const float ms = env.MeanSquareOver(from, span, t->loop);
        const float pk = env.PeakOver(from, span, t->loop);
        power[bus] += g * g * ms;
        peaks[bus] += g * pk;
        if (!t->fresh) fadeBound += t->mixed * pk;
        const float duck = t->clip->Mix().duckBed * g;
        duckPower += duck * duck * ms;
    }

    // Effects compressor: gain reduction above the threshold, at once; back with the release.
    const float fxDb = 10.0f * std::log10(std::max(power[0], 1e-12f));
    const float over = std::max(0.0f, fxDb - kCompThresholdDb);
    effectsGain = Smooth(effectsGain, DbToGain(-over * (1.0f - 1.0f / kCompRatio)), dt, kCompRelease);

    // The bed dips under the ducking sounds by how loud they are, and comes back as they fade.
    const float duckAmount = std::min(1.0f, std::sqrt(duckPower) / kDuckFullRms);
    bedGain = Smooth(bedGain, DbToGain(-kDuckDepthDb * duckAmount), dt, kDuckRelease);

    // Limiter. While the sum of the sounds' peaks (and of what fading sources may still add)
    // stays under the ceiling, the mix cannot go over and there is nothing to do.
    const float bound = (peaks[0] * effectsGain + (peaks[1] + peaks[2]) * bedGain + fadeBound) * masterVolume;
    if (bound <= kCeiling) {
        limiterSmooth = Smooth(limiterSmooth, 1.0f, dt, kLimiterRelease);
        limiterGain = limiterSmooth;
        predictedPeak = bound / std::max(masterVolume, 1e-6f);
        for (const TrackRef& r : sounding)
            if (Track* t = Find(r)) PushGain(*t);
        PushListener();
        if (!loopback) Mixed();
        return false;
    }
    // Else the window mixed ahead from the clips' own samples, at the gains just set, the way
    // the device will mix it (linear interpolation at each source's pitch); its peak sets the
    // gain.
    const long frames = std::max(1L, std::lround(window * sampleRate));
    struct Part {
        float gain, prev;
        bool fresh;
    };
    std::vector<Part> parts;
    shadow.clear();
    for (const TrackRef& r : sounding) {
        Track* t = Find(r);
        if (!t || !Playing(t->source)) continue;
        const AudioClip& clip = *t->clip;
        const float g = BaseGain(*t) * BusGain(&clip);
        if (g <= 0.0f && t->mixed <= 0.0f) continue;
        parts.push_back({g, t->mixed, t->fresh});
        shadow.resize(shadow.size() + static_cast<size_t>(frames), 0.0f);
        float* dst = shadow.data() + shadow.size() - static_cast<size_t>(frames);
        const double step = std::clamp(t->pitch * t->jitter, 0.0f, kMaxPitch) * clip.SampleRate() / sampleRate;
        const long n = clip.Frames();
        const int ch = clip.Channels();
        const auto& shorts = clip.Int16Samples();
        const auto& floats = clip.FloatSamples();
        const bool isShort = clip.Type() == AudioClip::SampleType::Int16;
        auto sample = [&](long i) {
            if (isShort && ch == 1) return shorts[static_cast<size_t>(i)] * (1.0f / 32768.0f);
            // The channel that swings furthest: an upper bound for any downmix.
            float best = 0.0f;
            for (int c = 0; c < ch; ++c) {
                const size_t k = static_cast<size_t>(i) * ch + c;
                const float v = isShort ? shorts[k] * (1.0f / 32768.0f) : floats[k];
                if (std::abs(v) > std::abs(best)) best = v;
            }
            return best;
        };
        double pos = Position(*t);
        for (long k = 0; k < frames; ++k, pos += step) {
            long i0 = static_cast<long>(pos);
            if (i0 >= n) {
                if (!t->loop) break;
                pos = std::fmod(pos, static_cast<double>(n));
                i0 = static_cast<long>(pos);
            }
            const long i1 = i0 + 1 < n ? i0 + 1 : (t->loop ? 0 : i0);
            const float frac = static_cast<float>(pos - i0);
            const float a = sample(i0);
            dst[k] = a + frac * (sample(i1) - a);
        }
    }
    std::vector<float> sum(static_cast<size_t>(frames));
    auto peakWith = [&](long split, auto early, auto late) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (size_t p = 0; p < parts.size(); ++p) {
            const float* x = shadow.data() + p * static_cast<size_t>(frames);
            const float a = early(parts[p]), b = late(parts[p]);
            for (long k = 0; k < split; ++k) sum[static_cast<size_t>(k)] += a * x[k];
            for (long k = split; k < frames; ++k) sum[static_cast<size_t>(k)] += b * x[k];
        }
        float m = 0.0f;
        for (float v : sum) m = std::max(m, std::abs(v));
        return m;
    };
    const auto settledGain = [](const Part& p) { return p.gain; };
    const float settled = peakWith(0, settledGain, settledGain) * masterVolume;
    limiterSmooth = Smooth(limiterSmooth, settled > kCeiling ? kCeiling / settled : 1.0f, dt, kLimiterRelease);
    // The device moves a playing source to a new gain over the whole next mix, so until then a
    // source that is turned down can still be as loud as it was: count it at the larger gain.
    float gain = limiterSmooth;
    bool fading = false;
    for (const Part& p : parts) fading = fading || (!p.fresh && p.prev > p.gain * gain * 1.01f);
    for (int pass = 0; fading && pass < 4; ++pass) {
        const auto during = [gain](const Part& p) { return p.fresh ? p.gain * gain : std::max(p.prev, p.gain * gain); };
        const auto after = [gain](const Part& p) { return p.gain * gain; };
        const float out = peakWith(std::min(fadeFrames, frames), during, after) * masterVolume;
        if (out <= kCeiling) break;
        gain *= kCeiling / out;
    }
    limiterGain = gain;
    predictedPeak = settled / std::max(masterVolume, 1e-6f);

    for (const TrackRef& r : sounding)
        if (Track* t = Find(r)) PushGain(*t);
    PushListener();
    if (!loopback) Mixed();  // a device mixes all the time
    return fading;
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
    clip.Envelope();  // made now, not in the middle of a mix update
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
    // OpenAL's own output limiter stays on here as a last guard; the mix keeps below it.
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
    // Float output is never dithered; OpenAL's limiter and HRTF would bend what a test measures
    // (and would hide what our own limiter does).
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
    if (impl_->session) {
        // A louder master may need the limiter now, not at the next update.
        const float out = impl_->predictedPeak * impl_->masterVolume;
        if (out * impl_->limiterGain > kCeiling) {
            impl_->limiterGain = kCeiling / out;
            for (const auto& r : impl_->sounding)
                if (Track* t = impl_->Find(r)) impl_->PushGain(*t);
        }
        impl_->PushListener();
    }
}
float AudioEngine::MasterVolume() const { return impl_->masterVolume; }

void AudioEngine::UpdateMix() {
    // Offline, every render updates first; only a device needs the frame's own update.
    if (impl_->loopback) return;
    impl_->Update(kLookahead, std::lround(kLookahead * impl_->sampleRate));
}

void AudioEngine::SetMixSeed(uint64_t seed) {
    impl_->mixSeed = seed;
    impl_->rng = seed;
}

AudioEngine::MixState AudioEngine::Mix() const {
    const auto& e = *impl_;
    return {e.effectsGain, e.bedGain, e.limiterGain, e.predictedPeak * e.masterVolume * e.limiterSmooth};
}

int64_t AudioEngine::RenderedFrames() const { return impl_->renderedFrames; }

std::vector<AudioEngine::Cue> AudioEngine::TakeCues() { return std::exchange(impl_->cues, {}); }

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
    // Render in steps no longer than the lookahead, each after a control update.
    const int step = std::max(1, static_cast<int>(kLookahead * e.sampleRate));
    for (int done = 0; done < frames;) {
        int n = std::min(step, frames - done);
        // Where sources are being turned down, a short mix first carries their fade, then the
        // gains hold for the rest.
        if (e.Update(static_cast<double>(n) / e.sampleRate, n) && n > kShortMix) {
            n = kShortMix;
            e.Update(static_cast<double>(n) / e.sampleRate, n);
        }
        alcRenderSamplesSOFT(e.device, out.data() + static_cast<size_t>(done) * e.channels, n);
        e.Mixed();
        e.renderedFrames += n;
        done += n;
    }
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
        if (PlayingOrPaused(shot.track.source)) ++n;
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
        AudioEngine::Impl::VoiceSlot vs;
        vs.track.source = source;
        e.voices.push_back(std::move(vs));
    }
    auto& s = e.voices[slot];
    s.used = true;
    session_ = e.session;
    slot_ = slot;
    generation_ = s.generation;
    s.track.clip = clip_;
    s.track.serial = 0;
    s.track.loop = loop_;
    const ALuint buffer = clip_ ? e.BufferFor(*clip_) : 0;
    alSourcei(s.track.source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(s.track.source, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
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
            alSourceStop(shot.track.source);
            shot.ownerGeneration = 0;
        }
    }
    alSourceStop(s.track.source);
    alSourcei(s.track.source, AL_BUFFER, 0);
    s.track.clip.reset();
    s.track.serial = 0;
    s.used = false;
    ++s.generation;
    if (s.generation == 0) s.generation = 1;
    e->freeSlots.push_back(slot_);
}

void Voice::PushGain() {
    auto* e = Live(session_);
    if (!e) return;
    const float level = mute_ ? 0.0f : volume_;
    auto& t = e->voices[slot_].track;
    t.level = level;
    e->PushGain(t);
    for (auto& shot : e->oneShots)
        if (e->Owns(shot, slot_, generation_)) {
            shot.track.level = level * shot.scale;
            e->PushGain(shot.track);
        }
}

void Voice::PushPitch() {
    auto* e = Live(session_);
    if (!e) return;
    const float pitch = std::clamp(pitch_, 0.0f, kMaxPitch);
    auto& t = e->voices[slot_].track;
    t.pitch = pitch;
    e->PushPitch(t);
    for (auto& shot : e->oneShots)
        if (e->Owns(shot, slot_, generation_)) {
            shot.track.pitch = pitch * shot.pitchScale;
            e->PushPitch(shot.track);
        }
}

void Voice::SetClip(AudioClipPtr clip) {
    if (auto* e = Live(session_)) {
        auto& t = e->voices[slot_].track;
        alSourceStop(t.source);
        const ALuint buffer = clip ? e->BufferFor(*clip) : 0;
        alSourcei(t.source, AL_BUFFER, static_cast<ALint>(buffer));
        t.clip = clip;
        t.serial = 0;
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
    if (auto* e = Live(session_)) {
        auto& t = e->voices[slot_].track;
        t.loop = loop;
        alSourcei(t.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
}

void Voice::SetMute(bool mute) {
    mute_ = mute;
    PushGain();
}

void Voice::Play() {
    if (!clip_ || clip_->Frames() == 0 || !Acquire()) return;
    auto& e = *g_impl;
    auto& t = e.voices[slot_].track;
    ALint buffer = 0;
    alGetSourcei(t.source, AL_BUFFER, &buffer);
    if (buffer == 0) return;  // the clip could not be uploaded (already logged)
    alSourceRewind(t.source);
    t.clip = clip_;
    t.serial = 0;  // out of the mix until admitted again
    const long start = e.Admit(t, false, slot_);
    if (start < 0) return;
    PushPitch();
    PushGain();
    if (start > 0) alSourcei(t.source, AL_SAMPLE_OFFSET, static_cast<ALint>(start));
    e.PreLimit(t);
    alSourcePlay(t.source);
}

void Voice::Stop() {
    auto* e = Live(session_);
    if (!e) return;
    alSourceStop(e->voices[slot_].track.source);
    for (auto& shot : e->oneShots) {
        if (e->Owns(shot, slot_, generation_)) {
            alSourceStop(shot.track.source);
            shot.ownerGeneration = 0;
        }
    }
}

void Voice::Pause() {
    auto* e = Live(session_);
    if (!e) return;
    const ALuint source = e->voices[slot_].track.source;
    if (Playing(source)) alSourcePause(source);
    for (auto& shot : e->oneShots)
        if (e->Owns(shot, slot_, generation_) && Playing(shot.track.source)) alSourcePause(shot.track.source);
}

void Voice::UnPause() {
    auto* e = Live(session_);
    if (!e) return;
    auto resume = [](ALuint source) {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_PAUSED) alSourcePlay(source);
    };
    resume(e->voices[slot_].track.source);
    for (auto& shot : e->oneShots)
        if (e->Owns(shot, slot_, generation_)) resume(shot.track.source);
}

bool Voice::IsPlaying() const {
    auto* e = Live(session_);
    return e && Playing(e->voices[slot_].track.source);
}

bool Voice::IsPaused() const {
    auto* e = Live(session_);
    if (!e) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(e->voices[slot_].track.source, AL_SOURCE_STATE, &state);
    return state == AL_PAUSED;
}

float Voice::Time() const {
    auto* e = Live(session_);
    if (!e) return 0.0f;
    ALfloat t = 0.0f;
    alGetSourcef(e->voices[slot_].track.source, AL_SEC_OFFSET, &t);
    return t;
}

void Voice::SetTime(float seconds) {
    auto* e = Live(session_);
    if (!e || !clip_ || !std::isfinite(seconds)) return;
    const ALuint source = e->voices[slot_].track.source;
    if (!PlayingOrPaused(source)) return;
    const float last = std::max(0.0f, clip_->Length() - 1.0f / static_cast<float>(clip_->SampleRate()));
    alSourcef(source, AL_SEC_OFFSET, std::clamp(seconds, 0.0f, last));
}

void Voice::PlayOneShot(AudioClipPtr clip, float volumeScale, float pitchScale) {
    if (!clip || clip->Frames() == 0 || !Acquire()) return;
    auto& e = *g_impl;
    if (e.oneShots.empty()) return;
    const ALuint buffer = e.BufferFor(*clip);
    if (buffer == 0) return;
    // A free source, else the one that started first.
    AudioEngine::Impl::OneShot* pick = nullptr;
    for (auto& shot : e.oneShots) {
        if (!PlayingOrPaused(shot.track.source)) {
            pick = &shot;
            break;
        }
        if (!pick || shot.order < pick->order) pick = &shot;
    }
    const float scale = std::isfinite(volumeScale) ? Clamp01(volumeScale) : 1.0f;
    const float pitchMul = std::isfinite(pitchScale) && pitchScale > 0.0f ? pitchScale : 1.0f;
    auto& t = pick->track;
    alSourceStop(t.source);
    t.serial = 0;
    t.clip = std::move(clip);
    t.loop = false;
    const long start = e.Admit(t, true, static_cast<uint32_t>(pick - e.oneShots.data()));
    if (start < 0) {
        t.clip.reset();
        pick->ownerGeneration = 0;
        return;
    }
    alSourcei(t.source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(t.source, AL_LOOPING, AL_FALSE);
    pick->scale = scale;
    pick->pitchScale = pitchMul;
    pick->ownerSlot = slot_;
    pick->ownerGeneration = generation_;
    pick->order = e.nextOrder++;
    t.level = (mute_ ? 0.0f : volume_) * scale;
    t.pitch = std::clamp(pitch_, 0.0f, kMaxPitch) * pitchMul;
    e.PushPitch(t);
    e.PushGain(t);
    if (start > 0) alSourcei(t.source, AL_SAMPLE_OFFSET, static_cast<ALint>(start));
    e.PreLimit(t);
    alSourcePlay(t.source);
}

int Voice::ActiveOneShots() const {
    auto* e = Live(session_);
    if (!e) return 0;
    int n = 0;
    for (const auto& shot : e->oneShots)
        if (e->Owns(shot, slot_, generation_) && PlayingOrPaused(shot.track.source)) ++n;
    return n;
}

}  // namespace pileup
