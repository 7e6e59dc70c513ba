#include "platform/audio/SoundBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <map>

#include "platform/core/Ahead.h"
#include "platform/core/Log.h"

namespace pileup {

namespace {
constexpr double kRate = SoundBank::kSampleRate;
constexpr double kTwoPi = 6.283185307179586476925286766559;

using Buf = std::vector<double>;
using FBuf = std::vector<float>;

long Samples(double seconds) { return std::lround(seconds * kRate); }

// splitmix64: the same noise on every machine.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed) {}
    uint64_t Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Noise() { return Uniform() * 2.0 - 1.0; }
};

double OnePoleCoef(double cutoff) { return std::exp(-kTwoPi * cutoff / kRate); }

// Writes into a buffer; a looping buffer wraps tails past its end round to its start.
struct Out {
    Buf& b;
    bool wrap;
    void Add(long i, double v) {
        const long n = static_cast<long>(b.size());
        if (wrap) {
            i %= n;
        } else if (i >= n) {
            return;
        }
        b[i] += v;
    }
};

// One sine partial with a linear attack, exponential decay and a short fade at its end.
void AddPartial(Out out, long start, long len, double freq, double amp, double attack, double decay, double phase = 0.0) {
    if (freq <= 0.0 || freq * 2.0 >= kRate || len <= 0) return;
    const double w = kTwoPi * freq / kRate;
    const double k = 2.0 * std::cos(w);
    double y1 = std::sin(phase - w), y2 = std::sin(phase - 2.0 * w);
    const long atk = std::max(1L, Samples(attack));
    const double mul = decay > 0.0 ? std::exp(-1.0 / (decay * kRate)) : 1.0;
    const long fade = std::min(len, Samples(0.006));
    double env = 1.0;
    for (long i = 0; i < len; ++i) {
        const double y = k * y1 - y2;
        y2 = y1;
        y1 = y;
        double a = env * (i < atk ? static_cast<double>(i) / atk : 1.0);
        if (i >= len - fade) a *= static_cast<double>(len - i) / fade;
        out.Add(start + i, amp * a * y);
        env *= mul;
    }
}

struct Partial {
    double ratio, amp, decayScale;
};

// A pitched note built from partials; higher partials die sooner through decayScale.
void AddNote(Out out, long start, long len, double freq, double amp, double attack, double decay,
             std::initializer_list<Partial> partials) {
    for (const auto& p : partials) AddPartial(out, start, len, freq * p.ratio, amp * p.amp, attack, decay * p.decayScale);
}

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

void AddKick(Out out, long start, double amp) {
    const long len = Samples(0.4);
    double phase = 0.0;
    for (long i = 0; i < len; ++i) {
        const double t = i / kRate;
        const double f = 48.0 + 110.0 * std::exp(-t / 0.035);
        phase += kTwoPi * f / kRate;
        double env = std::exp(-t / 0.2);
        if (i >= len - 200) env *= (len - i) / 200.0;
        out.Add(start + i, amp * env * std::sin(phase));
    }
}

// Noise through a high-pass (input minus its low-passed self) with an exponential decay.
void AddNoiseHit(Out out, long start, double seconds, double amp, double decay, double highpass, uint64_t seed) {
    Rng rng(seed);
    const long len = Samples(seconds);
    const double c = OnePoleCoef(highpass);
    double lp = 0.0;
    for (long i = 0; i < len; ++i) {
        const double x = rng.Noise();
        lp = x + c * (lp - x);
        double env = std::exp(-(i / kRate) / decay);
        if (i >= len - 100) env *= (len - i) / 100.0;
        out.Add(start + i, amp * env * (x - lp));
    }
}

void AddSnare(Out out, long start, double amp, uint64_t seed) {
    AddNoiseHit(out, start, 0.25, amp, 0.07, 900.0, seed);
    AddPartial(out, start, Samples(0.2), 185.0, amp * 0.5, 0.001, 0.05);
}

void AddClap(Out out, long start, double amp, uint64_t seed) {
    for (int k = 0; k < 3; ++k) AddNoiseHit(out, start + Samples(0.009 * k), 0.02, amp * 0.6, 0.004, 1200.0, seed + k);
    AddNoiseHit(out, start + Samples(0.027), 0.25, amp, 0.08, 1000.0, seed + 7);
}

void AddHat(Out out, long start, double amp, bool open, uint64_t seed) {
    AddNoiseHit(out, start, open ? 0.3 : 0.08, amp, open ? 0.09 : 0.018, 7000.0, seed);
}

// A second-order band pass (constant peak gain), run over a buffer in place of its input.
struct BandPass {
    double b0 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    BandPass(double freq, double q) {
        const double w = kTwoPi * freq / kRate, alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
        b0 = alpha / a0;
        a1 = -2.0 * std::cos(w) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double Run(double x) {
        const double y = b0 * (x - x2) - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// Peak normalisation, then 16-bit. A one-time sound is made long enough to die away by itself;
// it gets a 1 ms fade-in and a short fade over its last, already quiet, milliseconds. A loop
// stays untouched to stay seamless.
AudioClipPtr Finish(std::string name, Buf& b, double peak, bool loop, ClipMix mix) {
    if (!loop) {
        const long n = static_cast<long>(b.size());
        const long in = std::min(n, Samples(0.001)), out = std::min(n, Samples(0.02));
        for (long i = 0; i < in; ++i) b[i] *= static_cast<double>(i) / in;
        for (long i = 0; i < out; ++i) b[n - 1 - i] *= static_cast<double>(i) / out;
    }
    double m = 0.0;
    for (double v : b) m = std::max(m, std::abs(v));
    const double g = m > 0.0 ? peak / m : 0.0;
    std::vector<int16_t> pcm(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        const double v = std::clamp(b[i] * g, -1.0, 1.0) * 32767.0;
        pcm[i] = static_cast<int16_t>(v >= 0.0 ? v + 0.5 : v - 0.5);
    }
    return AudioClip::FromInt16(std::move(name), std::move(pcm), SoundBank::kSampleRate, 1, std::move(mix));
}

// tanh, near enough for a soft clip (within 2 %), and cheap over a minute of music.
double SoftClip(double x) {
    if (x >= 3.0) return 1.0;
    if (x <= -3.0) return -1.0;
    const double x2 = x * x;
    return x * (27.0 + x2) / (27.0 + 9.0 * x2);
}

// Length that lets an exponential decay of time constant `tau` fall by `db`.
double DecayLength(double tau, double db = 60.0) { return tau * db / 8.686; }

ClipMix Bed(MixBus bus, float gain) {
    ClipMix m;
    m.bus = bus;
    m.gain = gain;
    return m;
}
ClipMix Effect(float gain, int maxCopies, const char* cue = "", float duck = 0.0f) {
    ClipMix m;
    m.gain = gain;
    m.maxCopies = maxCopies;
    m.varyCopies = true;
    m.cue = cue;
    m.duckBed = duck;
    return m;
}

// ---- the sounds ----

// One second of engine: a train of firing pulses (44 a second, each a little different, the
// same every loop) through the resonances of the block, intake and exhaust. Pulses excite every
// harmonic; the resonances put most of the energy in 400 Hz - 3 kHz, where a phone speaker plays,
// and the pitch the car sets moves all of it up with speed. The filters run round the loop twice,
// so the end runs into the start without a seam.
AudioClipPtr MakeEngine(bool onLoad) {
    const long n = Samples(1.0);
    const int pulses = 44;
    Rng rng(onLoad ? 11 : 12);
    Buf drive(n, 0.0);
    for (int k = 0; k < pulses; ++k) {
        // Under load every stroke fires hard; coasting, some barely fire (the burble).
        double amp = onLoad ? 0.8 + 0.4 * rng.Uniform() : (rng.Uniform() < 0.25 ? 0.15 : 0.45 + 0.4 * rng.Uniform());
        // Half a period off the loop's start: no pulse straddles the seam.
        const long at = (std::lround((k + 0.5) * n / pulses) + static_cast<long>(rng.Uniform() * 24.0) - 12 + n) % n;
        // A short, rounded pressure pulse rather than a click.
        for (int j = 0; j < 40; ++j) drive[(at + j) % n] += amp * std::sin(kTwoPi * j / 80.0) * std::exp(-j / 14.0);
        amp *= 0.6;
    }
    // Rasp: noise that follows the pulses, for the intake's hiss under load.
    Buf hiss(n, 0.0);
    for (long i = 0; i < n; ++i) {
        const double phase = std::fmod(static_cast<double>(i) * pulses / n + 0.5, 1.0);  // with the pulses
        hiss[i] = rng.Noise() * std::exp(-phase * 6.0);
    }
    struct Res {
        double freq, q, gain;
    };
    const Res load[] = {{95, 1.5, 0.2}, {620, 3.5, 1.0}, {1350, 4.5, 0.85}, {2400, 5.0, 0.5}, {3400, 6.0, 0.15}};
    const Res coast[] = {{85, 1.5, 0.25}, {480, 3.0, 0.9}, {950, 4.0, 0.5}, {1700, 4.0, 0.2}};
    Buf b(n, 0.0);
    auto run = [&](const Buf& in, double f, double q, double gain) {
        BandPass bp(f, q);
        for (int pass = 0; pass < 2; ++pass)
            for (long i = 0; i < n; ++i) {
                const double y = bp.Run(in[i]);
                if (pass == 1) b[i] += gain * y;
            }
    };
    if (onLoad) {
        for (const Res& r : load) run(drive, r.freq, r.q, r.gain * 6.0);
        run(hiss, 2200.0, 1.2, 0.35);
    } else {
        for (const Res& r : coast) run(drive, r.freq, r.q, r.gain * 6.0);
        run(hiss, 1200.0, 1.0, 0.08);
    }
    // A slow wobble, whole cycles per loop.
    for (long i = 0; i < n; ++i) {
        const double t = i / kRate;
        b[i] *= 1.0 + 0.06 * std::sin(kTwoPi * 3.0 * t) + 0.04 * std::sin(kTwoPi * 7.0 * t + 1.0);
    }
    // Soft saturation: denser, and louder for its peak.
    double m = 0.0;
    for (double v : b) m = std::max(m, std::abs(v));
    for (double& v : b) v = SoftClip(1.6 * v / m);
    return Finish(onLoad ? "engine" : "engine-coast", b, 0.7, true, Bed(MixBus::Engine, onLoad ? 0.55f : 0.5f));
}

// Noise grains thinning out: sheet metal and plastic folding.
void AddCrunch(Out out, long start, double seconds, double amp, double centre, uint64_t seed) {
    Rng rng(seed);
    const long len = Samples(seconds);
    BandPass bp(centre, 0.9), bp2(centre * 2.3, 1.4);
    double grain = 0.0;
    for (long i = 0; i < len; ++i) {
        const double t = i / kRate;
        // New grains come often at first, then seldom; each one starts loud and fades fast.
        const double rate = 900.0 * std::exp(-t / (seconds * 0.3));
        if (rng.Uniform() < rate / kRate) grain = 0.4 + 0.6 * rng.Uniform();
        grain *= 0.9975;
        const double x = rng.Noise() * (0.15 + grain);
        out.Add(start + i, amp * std::exp(-t / (seconds * 0.35)) * (bp.Run(x) + 0.6 * bp2.Run(x)));
    }
}

// Struck glass: short bright pings at random.
void AddGlass(Out out, long start, double seconds, double amp, uint64_t seed) {
    Rng rng(seed);
    const int pings = 10 + static_cast<int>(rng.Uniform() * 8);
    for (int k = 0; k < pings; ++k) {
        const double t = seconds * std::pow(rng.Uniform(), 1.8);
        const double f = 3000.0 + 4500.0 * rng.Uniform();
        const double a = amp * (0.3 + 0.7 * rng.Uniform()) * std::exp(-t / (seconds * 0.5));
        AddPartial(out, start + Samples(t), Samples(0.25), f, a, 0.0003, 0.03 + 0.04 * rng.Uniform(), rng.Uniform() * kTwoPi);
    }
}

// A car hit: a crack, the crunch of panels, the ring of the body's metal (modes that differ per
// variant), a dull thud, glass on some. Saturated so that it is dense and loud for its peak.
void AddHit(Out out, long len, int variant, double weight) {
    Rng rng(100 + static_cast<uint64_t>(variant));
    AddNoiseHit(out, 0, 0.03, 1.2 * weight, 0.004, 1500.0, 200 + variant);
    AddCrunch(out, 0, 0.25 + 0.12 * rng.Uniform(), 2.6 * weight, 900.0 + 1400.0 * rng.Uniform(), 300 + variant);
    const int modes = 7;
    const double base = 260.0 + 260.0 * rng.Uniform();
    for (int m = 0; m < modes; ++m) {
        // Plate-like modes: spread, inharmonic, higher ones shorter.
        const double f = base * (1.0 + m * (1.3 + 0.5 * rng.Uniform())) * (1.0 + 0.03 * rng.Noise());
        const double decay = (0.25 + 0.2 * rng.Uniform()) / (1.0 + 0.35 * m);
        AddPartial(out, 0, len, f, weight * 0.35 / (1.0 + 0.3 * m), 0.0008, decay, rng.Uniform() * kTwoPi);
    }
    double phase = 0.0;
    for (long i = 0; i < std::min(len, Samples(0.25)); ++i) {
        const double t = i / kRate;
        phase += kTwoPi * (65.0 + 90.0 * std::exp(-t / 0.025)) / kRate;
        out.Add(i, 0.7 * weight * std::exp(-t / 0.06) * std::sin(phase));
    }
    if (variant % 3 != 1) AddGlass(out, Samples(0.01), 0.35, 0.25 * weight, 400 + variant);
}

// A damped end: from `from` seconds on the sound falls away with time constant `tau`.
void ReleaseFrom(Buf& b, double from, double tau) {
    const double fall = std::exp(-1.0 / (tau * kRate));
    double g = 1.0;
    for (long i = Samples(from); i < static_cast<long>(b.size()); ++i) b[static_cast<size_t>(i)] *= (g *= fall);
}

void Saturate(Buf& b, double drive) {
    double m = 0.0;
    for (double v : b) m = std::max(m, std::abs(v));
    if (m <= 0.0) return;
    for (double& v : b) v = SoftClip(drive * v / m);
}

AudioClipPtr MakeImpact(int variant) {
    const long len = Samples(1.0);
    Buf b(len, 0.0);
    AddHit(Out{b, false}, len, variant, 1.0);
    Saturate(b, 2.2);
    ReleaseFrom(b, 0.45, 0.07);
    return Finish("impact" + std::to_string(variant + 1), b, 0.9, false, Effect(0.8f, 4, "impact"));
}

// The run's first crash: the car's own body folding, heavier and longer than any later hit.
AudioClipPtr MakeCrash() {
    const long len = Samples(1.4);
    Buf b(len, 0.0);
    Out out{b, false};
    AddHit(out, len, 7, 1.0);
    AddHit(out, len, 8, 0.7);
    AddCrunch(out, Samples(0.06), 0.5, 1.5, 1400.0, 900);
    AddGlass(out, Samples(0.03), 0.6, 0.35, 901);
    Saturate(b, 4.0);
    ReleaseFrom(b, 0.8, 0.08);
    ClipMix mix = Effect(1.0f, 1, "crash", 1.0f);
    mix.replaces = "impact";  // the other car's hit at the same moment is part of this one
    return Finish("crash", b, 0.95, false, mix);
}

AudioClipPtr MakeBlast() {
    const long n = Samples(3.0);
    Buf b(n, 0.0);
    Out out{b, false};
    Rng rng(400);
    double lp1 = 0.0, lp2 = 0.0, rumble = 0.0;
    const double cr = OnePoleCoef(160.0);
    BandPass roarBand(700.0, 0.7);
    double phase = 0.0;
    for (long i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double x = rng.Noise();
        // Roar: two-pole low-pass whose cutoff falls as the blast dies.
        const double c = OnePoleCoef(300.0 + 4000.0 * std::exp(-t / 0.3));
        lp1 = x + c * (lp1 - x);
        lp2 = lp1 + c * (lp2 - lp1);
        rumble = x + cr * (rumble - x);
        const double attack = std::min(1.0, t / 0.003);
        // Most of it in the mids, where a phone speaker can move air; the rumble under it is
        // for headphones.
        double v = attack * (2.4 * lp2 * std::exp(-t / 0.45) + 2.2 * rumble * std::exp(-t / 0.5) +
                             1.1 * roarBand.Run(x) * std::exp(-t / 0.35));
        phase += kTwoPi * (40.0 + 90.0 * std::exp(-t / 0.07)) / kRate;
        v += 0.9 * attack * std::exp(-t / 0.3) * std::sin(phase);
        b[i] += v;
    }
    // Debris: crackle and falling metal, thinning out.
    for (int k = 0; k < 60; ++k) {
        const double t = 0.04 + 1.4 * std::pow(rng.Uniform(), 1.7);
        AddNoiseHit(out, Samples(t), 0.03, (0.2 + 0.35 * rng.Uniform()) * std::exp(-t / 0.8), 0.004, 1200.0, 500 + k);
    }
    Saturate(b, 3.0);
    return Finish("blast", b, 0.95, false, Effect(0.6f, 2, "blast", 1.0f));
}

// Coin chime: two bell notes, left to ring out.
AudioClipPtr MakePickup() {
    Buf b(Samples(0.075 + DecayLength(0.2)), 0.0);
    Out out{b, false};
    const long len = static_cast<long>(b.size());
    AddNote(out, 0, len, Midi(88), 0.5, 0.002, 0.15, {{1, 1, 1}, {2, 0.25, 0.5}, {3, 0.08, 0.3}});
    AddNote(out, Samples(0.075), len - Samples(0.075), Midi(95), 0.5, 0.002, 0.2, {{1, 1, 1}, {2, 0.2, 0.5}});
    return Finish("pickup", b, 0.8, false, Effect(0.45f, 3));
}

AudioClipPtr MakeClick() {
    Buf b(Samples(0.1), 0.0);
    Out out{b, false};
    AddPartial(out, 0, static_cast<long>(b.size()), 1800.0, 1.0, 0.0003, 0.006);
    AddPartial(out, 0, static_cast<long>(b.size()), 3100.0, 0.4, 0.0003, 0.004);
    AddNoiseHit(out, 0, 0.01, 0.5, 0.0015, 3000.0, 600);
    return Finish("click", b, 0.7, false, Effect(0.5f, 2));
}

// Money counting up: a short bright tick; the counter raises its pitch as the sum grows.
AudioClipPtr MakeTick() {
    Buf b(Samples(0.14), 0.0);
    Out out{b, false};
    AddPartial(out, 0, static_cast<long>(b.size()), 2400.0, 1.0, 0.0005, 0.01);
    AddPartial(out, 0, static_cast<long>(b.size()), 3700.0, 0.35, 0.0005, 0.006);
    AddNoiseHit(out, 0, 0.006, 0.25, 0.001, 4000.0, 610);
    return Finish("tick", b, 0.6, false, Effect(0.35f, 4));  // ticks 60 ms apart overlap by two or three
}

// The target reached: a rising major arpeggio into a ringing chord.
AudioClipPtr MakePayoff() {
    Buf b(Samples(0.36 + DecayLength(0.4)), 0.0);
    Out out{b, false};
    const long len = static_cast<long>(b.size());
    const int notes[] = {72, 76, 79, 84, 88};
    for (int k = 0; k < 5; ++k) {
        const long at = Samples(0.07 * k);
        AddNote(out, at, len - at, Midi(notes[k]), k == 4 ? 0.5 : 0.35, 0.002, k == 4 ? 0.4 : 0.3,
                {{1, 1, 1}, {2, 0.3, 0.5}, {3, 0.1, 0.3}, {4.2, 0.05, 0.2}});
    }
    AddNoiseHit(out, Samples(0.28), 0.4, 0.08, 0.12, 6000.0, 620);
    return Finish("payoff", b, 0.85, false, Effect(0.7f, 1, "payoff"));
}

AudioClipPtr MakeWhoosh() {
    const double seconds = 0.75;
    const long n = Samples(seconds);
    Buf b(n, 0.0);
    Rng rng(700);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (long i = 0; i < n; ++i) {
        const double t = i / kRate;
        // Band-pass sweeping up (constant peak gain form).
        const double f = 300.0 * std::pow(8.0, std::min(t, 0.5) / 0.5);
        const double w0 = kTwoPi * f / kRate, alpha = std::sin(w0) / (2.0 * 1.2);
        const double a0 = 1.0 + alpha;
        const double x = rng.Noise();
        const double y = (alpha * x - alpha * x2 + 2.0 * std::cos(w0) * y1 - (1.0 - alpha) * y2) / a0;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        const double env = t < 0.18 ? (t / 0.18) * (t / 0.18) : std::exp(-(t - 0.18) / 0.08);
        b[i] = env * y;
    }
    return Finish("whoosh", b, 0.6, false, Effect(0.6f, 2));
}

constexpr std::initializer_list<Partial> kKeys = {{1, 1.0, 1.0}, {2, 0.35, 0.5}, {3, 0.12, 0.33}, {4, 0.05, 0.25}};
constexpr std::initializer_list<Partial> kPluck = {{1, 1.0, 1.0}, {3.9, 0.25, 0.3}, {2, 0.1, 0.5}};
constexpr std::initializer_list<Partial> kBass = {{1, 1.0, 1.0}, {2, 0.5, 0.7}, {3, 0.25, 0.5}, {4, 0.1, 0.4}};
constexpr std::initializer_list<Partial> kLead = {{1, 1.0, 1.0}, {2, 0.45, 0.8}, {3, 0.3, 0.6}, {4, 0.12, 0.5}, {5, 0.08, 0.4}};

// Notes and drum hits rendered once and mixed in wherever they recur: a long tune costs about
// what its different notes cost, not what its length does.
class Sampler {
public:
    enum Kind { Keys, Stab, Pluck, Bass, Lead, Kick, Clap, Hat, OpenHat, Snare };
    const FBuf& Get(Kind kind, int note = 0, int lengthSixteenths = 1) {
        if (kind == Lead) lengthSixteenths = 1;
        const long key = (static_cast<long>(kind) * 128 + note) * 256 + lengthSixteenths;
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        const double sixteenth = kRate * 60.0 / 120.0 / 4.0;
        const long len = std::lround(sixteenth * lengthSixteenths);
        Buf b;
        auto sized = [&](double seconds) {
            b.assign(static_cast<size_t>(Samples(seconds)), 0.0);
            return Out{b, false};
        };
        const uint64_t seed = static_cast<uint64_t>(key);
        switch (kind) {
            case Keys: AddNote(sized(len / kRate + 0.4), 0, len + Samples(0.4), Midi(note), 1.0, 0.03, 1.2, kKeys); break;
            case Stab: AddNote(sized(len / kRate + 0.15), 0, len + Samples(0.15), Midi(note), 1.0, 0.004, 0.15, kKeys); break;
            case Pluck: AddNote(sized(0.3), 0, Samples(0.3), Midi(note), 1.0, 0.002, 0.09, kPluck); break;
            case Bass: AddNote(sized(len / kRate + 0.1), 0, len + Samples(0.1), Midi(note), 1.0, 0.005, 0.3, kBass); break;
            case Lead: {
                // One render per pitch; a shorter note is released when it is mixed in.
                Out o = sized(0.9);
                AddNote(o, 0, static_cast<long>(b.size()), Midi(note), 1.0, 0.006, 0.3, kLead);
                break;
            }
            case Kick: AddKick(sized(0.4), 0, 1.0); break;
            case Clap: AddClap(sized(0.3), 0, 1.0, seed); break;
            case Hat: AddHat(sized(0.1), 0, 1.0, false, seed); break;
            case OpenHat: AddHat(sized(0.3), 0, 1.0, true, seed); break;
            case Snare: AddSnare(sized(0.25), 0, 1.0, seed); break;
        }
        return cache_.emplace(key, FBuf(b.begin(), b.end())).first->second;
    }

private:
    std::map<long, FBuf> cache_;
};

// Adds src x gain into dst, n samples; the two never overlap.
void AddScaled(float* __restrict dst, const float* __restrict src, size_t n, float gain) {
    for (size_t k = 0; k < n; ++k) dst[k] += gain * src[k];
}

// Adds a rendered note into a looping buffer, wrapping its tail round to the start.
void MixIn(FBuf& b, long at, const FBuf& src, double gainD) {
    const float gain = static_cast<float>(gainD);
    const size_t n = b.size();
    if (n == 0) return;
    const size_t i = static_cast<size_t>(at) % n;
    const size_t len = std::min(src.size(), n);
    const size_t first = std::min(len, n - i);
    AddScaled(b.data() + i, src.data(), first, gain);
    AddScaled(b.data(), src.data() + first, len - first, gain);
}

// A note held for `release` samples, then let go with a release of about 60 ms.
FBuf Released(const FBuf& src, long release) {
    const double fall = std::exp(-1.0 / (0.06 * kRate));
    const size_t hold = std::min(src.size(), static_cast<size_t>(std::max(0L, release)));
    FBuf shaped(src.begin(), src.begin() + static_cast<long>(hold));
    double g = 1.0;
    for (size_t k = hold; k < src.size() && g > 1e-3; ++k) shaped.push_back(static_cast<float>(src[k] * (g *= fall)));
    return shaped;
}

// 120 bpm, 32 bars (64 s) in four sections over two progressions, so nothing repeats literally
// within a minute: A the groove, B the tune over it, C a breakdown on other chords that builds
// back up, D the tune an octave higher over the full groove. The loop's end runs into its start.
AudioClipPtr MakeMusic1() {
    const double beat = kRate * 60.0 / 120.0;
    const int bars = 32;
    // Mixed in single precision: half the memory to move for a minute of sound.
    FBuf out(static_cast<size_t>(std::lround(beat * 4 * bars)), 0.0f);
    Sampler s;
    auto at = [&](double beats) { return std::lround(beats * beat); };
    static const int kChordsA[4][3] = {{60, 64, 67}, {59, 62, 67}, {60, 64, 69}, {60, 65, 69}};  // C G Am F
    static const int kRootsA[4] = {48, 43, 45, 41};
    static const int kChordsC[4][3] = {{60, 64, 69}, {60, 65, 69}, {59, 62, 67}, {62, 65, 67}};  // Am F G Dm/G
    static const int kRootsC[4] = {45, 41, 43, 38};
    static const int kBassLine[8] = {0, 0, 12, 0, 0, 12, 7, 12};
    Rng tune(77);
    std::map<int, FBuf> pads, stabs, leads;
    for (int bar = 0; bar < bars; ++bar) {
        const int section = bar / 8, c = bar % 4;
        const bool breakdown = section == 2;
        const int* chord = breakdown ? kChordsC[c] : kChordsA[c];
        const int root = breakdown ? kRootsC[c] : kRootsA[c];
        const double b0 = bar * 4.0;
        const bool drums = !(breakdown && bar % 8 < 4);
        // Pad and stabs, each chord mixed once and then laid in whole.
        const int chordKey = (breakdown ? 4 : 0) + c;
        if (!pads.count(chordKey)) {
            FBuf pad, stab;
            for (int k = 0; k < 3; ++k) {
                const FBuf& p = s.Get(Sampler::Keys, chord[k] + 12, 16);
                const FBuf& st = s.Get(Sampler::Stab, chord[k] + 12, 1);
                pad.resize(std::max(pad.size(), p.size()), 0.0f);
                stab.resize(std::max(stab.size(), st.size()), 0.0f);
                for (size_t i = 0; i < p.size(); ++i) pad[i] += p[i];
                for (size_t i = 0; i < st.size(); ++i) stab[i] += st[i];
            }
            pads[chordKey] = std::move(pad);
            stabs[chordKey] = std::move(stab);
        }
        MixIn(out, at(b0), pads[chordKey], breakdown ? 0.08 : 0.055);
        for (int q = 0; q < 4; ++q) {
            if (drums) MixIn(out, at(b0 + q), s.Get(Sampler::Kick), 0.22);
            if (q % 2 == 1) MixIn(out, at(b0 + q), s.Get(Sampler::Clap), 0.3);
            if (drums) MixIn(out, at(b0 + q + 0.5), s.Get(q == 3 && bar % 2 == 1 ? Sampler::OpenHat : Sampler::Hat), 0.14);
            if (!breakdown) MixIn(out, at(b0 + q + 0.5), stabs[chordKey], 0.07);
        }
        // The breakdown's last bar: a snare roll back into the groove.
        if (bar == 23)
            for (int k = 0; k < 16; ++k) MixIn(out, at(b0 + k * 0.25), s.Get(Sampler::Snare), 0.08 + 0.02 * k);
        if (drums)
            for (int e = 0; e < 8; ++e) MixIn(out, at(b0 + e * 0.5), s.Get(Sampler::Bass, root + kBassLine[e], 2), 0.09);
        // Arpeggio, up in A and D, up and down in B and C.
        static const int kUp[4] = {0, 1, 2, 1};
        static const int kUpDown[8] = {0, 1, 2, 3, 2, 1, 0, 1};
        // The second half of the opening: the arpeggio turns and a shaker joins, so it does
        // not restate the first half.
        const bool turn = section == 0 && bar % 8 >= 4;
        if (turn)
            for (int st = 0; st < 16; ++st) MixIn(out, at(b0 + st * 0.25), s.Get(Sampler::Hat), st % 2 ? 0.05 : 0.08);
        for (int st = 0; st < 16; ++st) {
            int note;
            if ((section == 0 && !turn) || section == 3) {
                note = chord[kUp[st % 4]] + 12 + (st >= 8 ? 12 : 0);
            } else {
                const int i = kUpDown[st % 8];
                note = (i == 3 ? chord[0] + 12 : chord[i]) + 12;
            }
            MixIn(out, at(b0 + st * 0.25), s.Get(Sampler::Pluck, note), (st % 4 == 0 ? 0.13 : 0.09) * (section == 1 ? 0.7 : 1.0));
        }
        // The tune: chord tones and steps between them on an eighth-note grid, a new phrase
        // for each pair of bars, resting at each phrase's end.
        if (section == 0) continue;
        const int octave = section == 3 ? 24 : 12;
        static const int kRhythms[3][8] = {{2, 0, 1, 1, 2, 0, 2, 0}, {1, 1, 2, 0, 1, 1, 2, 0}, {3, 0, 0, 1, 2, 0, 1, 1}};
        const int* rhythm = kRhythms[(bar / 2 + section) % 3];
        int last = chord[tune.Next() % 3] + octave;
        for (int e = 0; e < 8; ++e) {
            if (rhythm[e] == 0) continue;
            if (bar % 2 == 1 && e >= 6) break;
            const bool strong = e % 2 == 0;
            int next = chord[tune.Next() % 3] + octave;
            if (!strong) next = last + (tune.Uniform() < 0.5 ? 2 : -1);  // a step between chord tones
            if (std::abs(next - last) > 7) next += next > last ? -12 : 12;
            next = std::clamp(next, 72, 91);
            FBuf& shaped = leads[next * 8 + rhythm[e]];
            if (shaped.empty()) shaped = Released(s.Get(Sampler::Lead, next), at(rhythm[e] * 0.5));
            MixIn(out, at(b0 + e * 0.5), shaped, breakdown ? 0.11 : 0.14);
            last = next;
        }
    }
    // Mastered like a track for a small speaker: a soft limit takes the drum peaks down so
    // the tune can sit louder for the same peak. One pass from the mix to 16-bit: the limit is
    // monotonic, so its peak is known before it runs.
    // Each half section sits at one loudness (the fuller ones a little down), moving from one
    // level to the next over 50 ms at its start, round the loop too: a crash is as clear over
    // the climax as over the opening.
    static const float kPartGain[8] = {1.035f, 1.035f, 0.944f, 0.902f, 1.084f, 0.902f, 0.871f, 0.881f};
    const size_t partLength = out.size() / 8, ramp = static_cast<size_t>(Samples(0.05));
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t part = std::min<size_t>(7, i / partLength), into = i - part * partLength;
        float g = kPartGain[part];
        if (into < ramp) g += (kPartGain[(part + 7) % 8] - g) * (1.0f - static_cast<float>(into) / ramp);
        out[i] *= g;
    }
    float m = 0.0f;
    for (float v : out) m = std::max(m, std::abs(v));
    const double drive = 2.0, inv = m > 0.0f ? drive / m : 0.0, g = 0.7 / SoftClip(drive) * 32767.0;
    std::vector<int16_t> pcm(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const double v = SoftClip(out[i] * inv) * g;
        pcm[i] = static_cast<int16_t>(v >= 0.0 ? v + 0.5 : v - 0.5);
    }
    return AudioClip::FromInt16("music1", std::move(pcm), SoundBank::kSampleRate, 1, Bed(MixBus::Music, 1.0f));
}

// 140 bpm, Dm Bb F C twice: off-beat bass, shaker, a marimba tune over a soft pad.
AudioClipPtr MakeMusic2() {
    const double beat = kRate * 60.0 / 140.0;
    const int bars = 8;
    Buf b(static_cast<size_t>(std::lround(beat * 4 * bars)), 0.0);
    Out out{b, true};
    auto at = [&](double beats) { return std::lround(beats * beat); };
    static const int kChords[4][3] = {{62, 65, 69}, {58, 62, 65}, {60, 65, 69}, {60, 64, 67}};
    static const int kRoots[4] = {38, 46, 41, 36};
    // Eighth notes over two bars each; -1 rests.
    static const int kTune[4][16] = {
        {81, -1, 79, 77, 74, -1, 77, -1, 74, -1, 72, 74, 77, -1, -1, -1},
        {77, -1, 79, 81, 84, -1, 81, -1, 79, -1, 77, 79, 79, -1, -1, -1},
        {81, -1, 84, 81, 79, -1, 77, -1, 74, 77, 79, 77, 74, -1, -1, -1},
        {72, -1, 74, 77, 79, -1, 81, -1, 79, -1, 77, 74, 72, -1, -1, -1},
    };
    for (int bar = 0; bar < bars; ++bar) {
        const int c = bar % 4;
        const double b0 = bar * 4.0;
        for (int n : kChords[c]) AddNote(out, at(b0), at(4), Midi(n), 0.07, 0.08, 2.0, kKeys);
        AddNote(out, at(b0), at(0.9), Midi(kRoots[c]), 0.4, 0.005, 0.4, kBass);
        for (int q = 0; q < 4; ++q) {
            if (q % 2 == 0) AddKick(out, at(b0 + q), 0.9);
            if (q == 3 && bar % 2 == 1) AddKick(out, at(b0 + q + 0.5), 0.6);
            if (q % 2 == 1) AddSnare(out, at(b0 + q), 0.3, 3000 + bar * 4 + q);
            AddNote(out, at(b0 + q + 0.5), at(0.4), Midi(kRoots[c] + 12), 0.3, 0.005, 0.2, kBass);
            for (int s = 0; s < 4; ++s)
                AddNoiseHit(out, at(b0 + q + s * 0.25), 0.05, s == 2 ? 0.09 : 0.05, 0.02, 5000.0, 4000 + bar * 16 + q * 4 + s);
        }
        const int phrase = (bar / 2) % 4;
        for (int e = 0; e < 8; ++e) {
            const int n = kTune[phrase][(bar % 2) * 8 + e];
            if (n >= 0) AddNote(out, at(b0 + e * 0.5), at(0.9), Midi(n), 0.2, 0.002, 0.25, kPluck);
        }
    }
    return Finish("music2", b, 0.7, true, Bed(MixBus::Music, 1.0f));
}

struct Entry {
    const char* name;
    AudioClipPtr (*make)();
    bool ahead = true;  // made off the game thread from the start; otherwise when first asked for
};
const Entry kSounds[] = {
    {"engine", [] { return MakeEngine(true); }},
    {"engine-coast", [] { return MakeEngine(false); }},
    {"impact1", [] { return MakeImpact(0); }},
    {"impact2", [] { return MakeImpact(1); }},
    {"impact3", [] { return MakeImpact(2); }},
    {"impact4", [] { return MakeImpact(3); }},
    {"impact5", [] { return MakeImpact(4); }},
    {"impact6", [] { return MakeImpact(5); }},
    {"crash", MakeCrash},
    {"blast", MakeBlast},
    {"pickup", MakePickup},
    {"click", MakeClick},
    {"whoosh", MakeWhoosh},
    {"tick", MakeTick},
    {"payoff", MakePayoff},
    {"music1", MakeMusic1},
    {"music2", MakeMusic2, false},  // a second track no scene starts with
};

std::map<std::string, AudioClipPtr, std::less<>>& Bank() {
    static std::map<std::string, AudioClipPtr, std::less<>> bank;
    return bank;
}
// Sounds still being made off the game thread.
std::map<std::string, std::future<AudioClipPtr>, std::less<>>& Pending() {
    static std::map<std::string, std::future<AudioClipPtr>, std::less<>> pending;
    return pending;
}
}  // namespace

AudioClipPtr SoundBank::Make(std::string_view name) {
    for (const auto& e : kSounds)
        if (name == e.name) return e.make();
    return nullptr;
}

void SoundBank::Build() {
    auto& bank = Bank();
    if (!bank.empty() || !Pending().empty()) return;
    // Nothing is made on the game thread before the first frame: the music (most of the
    // making, not played before the loader scene, seconds in) on threads of its own, the short
    // sounds one after another on one more. Get waits for a sound asked for before it is made,
    // and makes one that is not made ahead.
    using Made = std::vector<AudioClipPtr>;
    std::vector<const Entry*> shortOnes;
    for (const auto& e : kSounds) {
        if (!e.ahead) continue;
        if (std::string_view(e.name).rfind("music", 0) == 0)
            Pending().emplace(e.name, LaunchAhead(e.make));
        else
            shortOnes.push_back(&e);
    }
    std::shared_future<Made> batch = LaunchAhead([shortOnes] {
                                         Made made;
                                         for (const Entry* e : shortOnes) made.push_back(e->make());
                                         return made;
                                     }).share();
    for (size_t i = 0; i < shortOnes.size(); ++i)
        Pending().emplace(shortOnes[i]->name, std::async(std::launch::deferred, [batch, i] { return batch.get()[i]; }));
}

AudioClipPtr SoundBank::Get(std::string_view name) {
    Build();
    auto& bank = Bank();
    auto it = bank.find(name);
    if (it == bank.end()) {
        if (auto p = Pending().find(name); p != Pending().end()) {
            it = bank.emplace(p->first, p->second.get()).first;
            Pending().erase(p);
            return it->second;
        }
        for (const auto& e : kSounds)
            if (name == e.name) return bank.emplace(e.name, e.make()).first->second;  // not made ahead
        Log::Error("SoundBank: no sound named '" + std::string(name) + "'");
        return nullptr;
    }
    return it->second;
}

bool SoundBank::Has(std::string_view name) {
    for (const auto& e : kSounds)
        if (name == e.name) return true;
    return false;
}

std::vector<std::string> SoundBank::Names() {
    std::vector<std::string> names;
    for (const auto& e : kSounds) names.emplace_back(e.name);
    return names;
}

std::vector<AudioClipPtr> SoundBank::Impacts() {
    std::vector<AudioClipPtr> v;
    for (int i = 1; i <= kImpactVariants; ++i) {
        v.push_back(Get("impact" + std::to_string(i)));
        // The duller copies are made with their variant, while the cars are built: made at the
        // first soft hit that asks for each, they would add to the memory run after run.
        for (int level = 1; level <= 3; ++level) Darker(v.back(), level);
    }
    return v;
}

AudioClipPtr SoundBank::Darker(const AudioClipPtr& clip, int level) {
    if (!clip || level <= 0 || clip->Type() != AudioClip::SampleType::Int16 || clip->Channels() != 1) return clip;
    level = std::min(level, 3);
    static std::map<std::pair<const AudioClip*, int>, AudioClipPtr> cache;
    const auto key = std::make_pair(clip.get(), level);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // Two one-pole low passes: the crack and the glass go first, the body stays.
    static const double kCutoff[] = {0.0, 3200.0, 1700.0, 900.0};
    const double c = OnePoleCoef(kCutoff[level]);
    const auto& in = clip->Int16Samples();
    std::vector<int16_t> out(in.size());
    double a = 0.0, b = 0.0;
    for (size_t i = 0; i < in.size(); ++i) {
        const double x = in[i];
        a = x + c * (a - x);
        b = a + c * (b - a);
        out[i] = static_cast<int16_t>(std::lround(std::clamp(b, -32767.0, 32767.0)));
    }
    auto dark =
        AudioClip::FromInt16(clip->Name() + "-dark" + std::to_string(level), std::move(out), clip->SampleRate(), 1, clip->Mix());
    cache.emplace(key, dark);
    return dark;
}

}  // namespace pileup
