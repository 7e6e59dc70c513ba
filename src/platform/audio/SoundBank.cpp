#include "platform/audio/SoundBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "platform/core/Log.h"

namespace pileup {

namespace {
constexpr double kRate = SoundBank::kSampleRate;
constexpr double kTwoPi = 6.283185307179586476925286766559;

using Buf = std::vector<double>;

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

// Fixed-peak normalisation, then 16-bit. A one-time sound gets short fades so that neither
// its start nor its end clicks; a loop must stay untouched to stay seamless.
AudioClipPtr Finish(std::string name, Buf& b, double peak, bool loop = false) {
    if (!loop) {
        const long n = static_cast<long>(b.size());
        const long in = std::min(n, Samples(0.001)), out = std::min(n, Samples(0.004));
        for (long i = 0; i < in; ++i) b[i] *= static_cast<double>(i) / in;
        for (long i = 0; i < out; ++i) b[n - 1 - i] *= static_cast<double>(i) / out;
    }
    double m = 0.0;
    for (double v : b) m = std::max(m, std::abs(v));
    const double g = m > 0.0 ? peak / m : 0.0;
    std::vector<int16_t> pcm(b.size());
    for (size_t i = 0; i < b.size(); ++i) pcm[i] = static_cast<int16_t>(std::lround(std::clamp(b[i] * g, -1.0, 1.0) * 32767.0));
    return AudioClip::FromInt16(std::move(name), std::move(pcm), SoundBank::kSampleRate, 1);
}

// ---- the sounds ----

// One second of engine: every component repeats a whole number of times per second, and the
// noise is filtered round the loop, so the end runs into the start without a seam.
AudioClipPtr MakeEngine() {
    const long n = Samples(1.0);
    Buf b(n, 0.0);
    Rng rng(11);
    const double f0 = 44.0;
    for (int k = 1; k <= 16; ++k) {
        const double amp = std::pow(k, -0.9) * (k % 2 == 0 ? 1.3 : 1.0);
        const double phase = rng.Uniform() * kTwoPi;
        const double w = kTwoPi * f0 * k / kRate;
        for (long i = 0; i < n; ++i) b[i] += amp * std::sin(phase + w * i);
    }
    // Rumble: low-passed noise pulsed at the firing rate.
    Buf noise(n);
    for (double& v : noise) v = rng.Noise();
    const double c = OnePoleCoef(500.0);
    double lp = 0.0;
    for (int pass = 0; pass < 2; ++pass) {
        for (long i = 0; i < n; ++i) {
            lp = noise[i] + c * (lp - noise[i]);
            if (pass == 1) {
                const double t = i / kRate;
                const double pulse = 0.5 + 0.5 * std::cos(kTwoPi * f0 * t);
                b[i] += 2.5 * lp * (0.4 + 0.6 * pulse * pulse);
            }
        }
    }
    for (long i = 0; i < n; ++i) {
        const double t = i / kRate;
        b[i] *= 1.0 + 0.08 * std::sin(kTwoPi * 3.0 * t) + 0.05 * std::sin(kTwoPi * 5.0 * t + 1.0);
    }
    return Finish("engine", b, 0.6, true);
}

AudioClipPtr MakeImpact(int variant) {
    static const double kBase[] = {420.0, 530.0, 350.0};
    static const double kLength[] = {0.7, 0.6, 0.8};
    Buf b(Samples(kLength[variant]), 0.0);
    Out out{b, false};
    Rng rng(100 + variant);
    // Modes of a free metal bar, slightly detuned per variant.
    static const Partial kModes[] = {{1.0, 1.0, 1.0}, {2.76, 0.6, 0.63}, {5.40, 0.4, 0.4}, {8.93, 0.25, 0.26}, {13.34, 0.15, 0.17}};
    const double base = kBase[variant] * (1.0 + 0.03 * rng.Noise());
    for (const auto& m : kModes)
        AddPartial(out, 0, static_cast<long>(b.size()), base * m.ratio * (1.0 + 0.01 * rng.Noise()), 0.5 * m.amp, 0.0005,
                   0.3 * m.decayScale, rng.Uniform() * kTwoPi);
    AddNoiseHit(out, 0, 0.1, 0.9, 0.012, 2500.0, 200 + variant);
    // Body crunch: low-passed noise.
    {
        Rng nr(300 + variant);
        const double c = OnePoleCoef(1500.0);
        double lp = 0.0;
        const long len = std::min<long>(static_cast<long>(b.size()), Samples(0.4));
        for (long i = 0; i < len; ++i) {
            const double x = nr.Noise();
            lp = x + c * (lp - x);
            b[i] += 1.6 * lp * std::exp(-(i / kRate) / 0.08);
        }
    }
    // Thud.
    double phase = 0.0;
    for (long i = 0; i < Samples(0.3); ++i) {
        const double t = i / kRate;
        phase += kTwoPi * (70.0 + 70.0 * std::exp(-t / 0.03)) / kRate;
        b[i] += 0.8 * std::exp(-t / 0.07) * std::sin(phase);
    }
    return Finish("impact" + std::to_string(variant + 1), b, 0.9);
}

AudioClipPtr MakeBlast() {
    const long n = Samples(2.0);
    Buf b(n, 0.0);
    Out out{b, false};
    Rng rng(400);
    double lp1 = 0.0, lp2 = 0.0, rumble = 0.0;
    const double cr = OnePoleCoef(120.0);
    double phase = 0.0;
    for (long i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double x = rng.Noise();
        // Roar: two-pole low-pass whose cutoff falls as the blast dies.
        const double c = OnePoleCoef(200.0 + 3500.0 * std::exp(-t / 0.25));
        lp1 = x + c * (lp1 - x);
        lp2 = lp1 + c * (lp2 - lp1);
        rumble = x + cr * (rumble - x);
        const double attack = std::min(1.0, t / 0.004);
        double v = attack * (1.4 * lp2 * std::exp(-t / 0.55) + 6.0 * rumble * std::exp(-t / 0.9));
        phase += kTwoPi * (35.0 + 80.0 * std::exp(-t / 0.08)) / kRate;
        v += 0.9 * attack * std::exp(-t / 0.35) * std::sin(phase);
        b[i] += v;
    }
    // Crackle: sparse bursts thinning out.
    for (int k = 0; k < 40; ++k) {
        const double t = 0.05 + 0.85 * std::pow(rng.Uniform(), 1.6);
        AddNoiseHit(out, Samples(t), 0.01, 0.25 + 0.35 * rng.Uniform(), 0.002, 1500.0, 500 + k);
    }
    double m = 0.0;
    for (double v : b) m = std::max(m, std::abs(v));
    for (long i = 0; i < n; ++i) {
        b[i] = std::tanh(1.5 * b[i] / m);
        if (i >= n - Samples(0.05)) b[i] *= static_cast<double>(n - i) / Samples(0.05);
    }
    return Finish("blast", b, 0.95);
}

AudioClipPtr MakePickup() {
    Buf b(Samples(0.5), 0.0);
    Out out{b, false};
    const long len = static_cast<long>(b.size());
    AddNote(out, 0, len, Midi(88), 0.5, 0.002, 0.22, {{1, 1, 1}, {2, 0.25, 0.5}, {3, 0.08, 0.3}});
    AddNote(out, Samples(0.075), len - Samples(0.075), Midi(95), 0.5, 0.002, 0.3, {{1, 1, 1}, {2, 0.2, 0.5}});
    return Finish("pickup", b, 0.8);
}

AudioClipPtr MakeClick() {
    Buf b(Samples(0.05), 0.0);
    Out out{b, false};
    AddPartial(out, 0, static_cast<long>(b.size()), 1800.0, 1.0, 0.0003, 0.006);
    AddNoiseHit(out, 0, 0.01, 0.5, 0.0015, 3000.0, 600);
    return Finish("click", b, 0.7);
}

AudioClipPtr MakeWhoosh() {
    const double seconds = 0.5;
    const long n = Samples(seconds);
    Buf b(n, 0.0);
    Rng rng(700);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (long i = 0; i < n; ++i) {
        const double t = i / kRate;
        // Band-pass sweeping up (constant peak gain form).
        const double f = 300.0 * std::pow(8.0, t / seconds);
        const double w0 = kTwoPi * f / kRate, alpha = std::sin(w0) / (2.0 * 1.2);
        const double a0 = 1.0 + alpha;
        const double x = rng.Noise();
        const double y = (alpha * x - alpha * x2 + 2.0 * std::cos(w0) * y1 - (1.0 - alpha) * y2) / a0;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        double env = t < 0.18 ? (t / 0.18) * (t / 0.18) : std::exp(-(t - 0.18) / 0.09);
        if (i >= n - Samples(0.01)) env *= static_cast<double>(n - i) / Samples(0.01);
        b[i] = env * y;
    }
    return Finish("whoosh", b, 0.6);
}

constexpr std::initializer_list<Partial> kKeys = {{1, 1.0, 1.0}, {2, 0.35, 0.5}, {3, 0.12, 0.33}, {4, 0.05, 0.25}};
constexpr std::initializer_list<Partial> kPluck = {{1, 1.0, 1.0}, {3.9, 0.25, 0.3}, {2, 0.1, 0.5}};
constexpr std::initializer_list<Partial> kBass = {{1, 1.0, 1.0}, {2, 0.5, 0.7}, {3, 0.25, 0.5}, {4, 0.1, 0.4}};

// 120 bpm, C G Am F twice: four-on-the-floor, off-beat chord stabs, 16th arpeggio.
AudioClipPtr MakeMusic1() {
    const double beat = kRate * 60.0 / 120.0;
    const int bars = 8;
    Buf b(static_cast<size_t>(std::lround(beat * 4 * bars)), 0.0);
    Out out{b, true};
    auto at = [&](double beats) { return std::lround(beats * beat); };
    static const int kChords[4][3] = {{60, 64, 67}, {59, 62, 67}, {60, 64, 69}, {60, 65, 69}};
    static const int kRoots[4] = {48, 43, 45, 41};
    static const int kBassLine[8] = {0, 0, 12, 0, 0, 12, 7, 12};
    for (int bar = 0; bar < bars; ++bar) {
        const int c = bar % 4;
        const double b0 = bar * 4.0;
        for (int n : kChords[c]) AddNote(out, at(b0), at(4), Midi(n), 0.05, 0.03, 1.5, kKeys);
        for (int q = 0; q < 4; ++q) {
            AddKick(out, at(b0 + q), 0.9);
            if (q % 2 == 1) AddClap(out, at(b0 + q), 0.35, 1000 + bar * 4 + q);
            AddHat(out, at(b0 + q + 0.5), 0.12, q == 3 && bar % 2 == 1, 2000 + bar * 4 + q);
            for (int n : kChords[c]) AddNote(out, at(b0 + q + 0.5), at(0.35), Midi(n), 0.09, 0.004, 0.15, kKeys);
        }
        for (int e = 0; e < 8; ++e)
            AddNote(out, at(b0 + e * 0.5), at(0.45), Midi(kRoots[c] + kBassLine[e]), 0.35, 0.005, 0.3, kBass);
        // Up in the first half of the tune, up-and-down in the second.
        static const int kUp[4] = {0, 1, 2, 1};
        static const int kUpDown[8] = {0, 1, 2, 3, 2, 1, 0, 1};
        for (int s = 0; s < 16; ++s) {
            int note;
            if (bar < 4) {
                note = kChords[c][kUp[s % 4]] + 12 + (s >= 8 ? 12 : 0);
            } else {
                const int i = kUpDown[s % 8];
                note = (i == 3 ? kChords[c][0] + 12 : kChords[c][i]) + 12;
            }
            AddNote(out, at(b0 + s * 0.25), at(0.24), Midi(note), s % 4 == 0 ? 0.16 : 0.11, 0.002, 0.12, kPluck);
        }
    }
    return Finish("music1", b, 0.7, true);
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
    return Finish("music2", b, 0.7, true);
}

struct Entry {
    const char* name;
    AudioClipPtr (*make)();
};
const Entry kSounds[] = {
    {"engine", MakeEngine},
    {"impact1", [] { return MakeImpact(0); }},
    {"impact2", [] { return MakeImpact(1); }},
    {"impact3", [] { return MakeImpact(2); }},
    {"blast", MakeBlast},
    {"pickup", MakePickup},
    {"click", MakeClick},
    {"whoosh", MakeWhoosh},
    {"music1", MakeMusic1},
    {"music2", MakeMusic2},
};

std::map<std::string, AudioClipPtr, std::less<>>& Bank() {
    static std::map<std::string, AudioClipPtr, std::less<>> bank;
    return bank;
}
}  // namespace

AudioClipPtr SoundBank::Make(std::string_view name) {
    for (const auto& e : kSounds)
        if (name == e.name) return e.make();
    return nullptr;
}

void SoundBank::Build() {
    auto& bank = Bank();
    if (!bank.empty()) return;
    for (const auto& e : kSounds) bank.emplace(e.name, e.make());
}

AudioClipPtr SoundBank::Get(std::string_view name) {
    Build();
    auto& bank = Bank();
    auto it = bank.find(name);
    if (it == bank.end()) {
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

std::vector<AudioClipPtr> SoundBank::Impacts() { return {Get("impact1"), Get("impact2"), Get("impact3")}; }

}  // namespace pileup
