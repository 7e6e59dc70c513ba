/*
 * Turns interleaved samples into loudness, peak, spectral-share and per-cue figures, then into
 * text. AnalyseSound filters the whole signal twice, once K-weighted and once high-passed at 300
 * Hz, and keeps both copies at the input's indices, so one frame number addresses all three
 * signals. Loudness values come from the weighted copy through MeanSquare and LoudnessOf, while
 * peaks come from the raw samples. Frames near a cue are flagged before the bed is summed and
 * before events are measured, since both steps read the flags. The value -1e9 stands for silence
 * or no measurement throughout, and FormatSoundReport relies on it.
 */
#include "platform/audio/SoundAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pileup {

namespace {
constexpr double kPi = 3.14159265358979323846;

// A second-order filter in transposed direct form II, with coefficients already divided by a0. z1
// and z2 carry history between samples, so every channel needs its own instance, fed in time
// order.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
    double Run(double x) {
        const double y = b0 * x + z1;
        // Reads the old z2, so it has to run before the next line replaces it.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two K-weighting stages of BS.1770 (a high shelf for the head, a high pass for the ear),
// designed for any sample rate; at 48 kHz they are the standard's coefficients.
Biquad KShelf(int rate) {
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(kPi * f0 / rate);
    // vh is the shelf's linear gain, about 1.585 for 4 dB. The coefficients below give a gain of 1
    // at DC and vh at half the sample rate.
    const double vh = std::pow(10.0, gainDb / 20.0), vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    Biquad f;
    f.b0 = (vh + vb * k / q + k * k) / a0;
    f.b1 = 2.0 * (k * k - vh) / a0;
    f.b2 = (vh - vb * k / q + k * k) / a0;
    f.a1 = 2.0 * (k * k - 1.0) / a0;
    f.a2 = (1.0 - k / q + k * k) / a0;
    return f;
}
Biquad KHighPass(int rate) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(kPi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    Biquad f;
    // These sum to zero, which removes DC. They stay undivided by a0, as in the standard; scaling
    // them would shift every loudness figure.
    f.b0 = 1.0, f.b1 = -2.0, f.b2 = 1.0;
    f.a1 = 2.0 * (k * k - 1.0) / a0;
    f.a2 = (1.0 - k / q + k * k) / a0;
    return f;
}
// A second-order Butterworth-family high pass (bilinear, prewarped).
Biquad HighPass(double f0, double q, int rate) {
    const double w = 2.0 * kPi * f0 / rate, cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    Biquad f;
    f.b0 = (1.0 + cw) / 2.0 / a0;
    f.b1 = -(1.0 + cw) / a0;
    f.b2 = (1.0 + cw) / 2.0 / a0;
    f.a1 = -2.0 * cw / a0;
    f.a2 = (1.0 - alpha) / a0;
    return f;
}

// Fourth-order Butterworth at 300 Hz: power-complementary with its low pass, so the energy it
// passes is the share above the split.
std::vector<float> Above300(const std::vector<float>& s, int channels, int rate) {
    std::vector<float> out(s.size());
    for (int c = 0; c < channels; ++c) {
        // Two second-order sections in series make the fourth order; their differing q values give
        // the Butterworth response together. Both are rebuilt per channel so no history leaks
        // across.
        Biquad a = HighPass(300.0, 0.5411961, rate), b = HighPass(300.0, 1.3065630, rate);
        for (size_t i = static_cast<size_t>(c); i < s.size(); i += static_cast<size_t>(channels))
            out[i] = static_cast<float>(b.Run(a.Run(s[i])));
    }
    return out;
}

// Sum over channels of the mean square of frames [from, to).
double MeanSquare(const std::vector<float>& s, int channels, long from, long to) {
    // Out-of-range bounds are clamped, and the divisor is the number of frames left, so a window
    // cut off by the end is not diluted. Dividing by frames rather than samples adds the channels
    // up: stereo at a constant 0.5 gives 0.25 + 0.25 = 0.5.
    const long frames = static_cast<long>(s.size()) / channels;
    from = std::clamp(from, 0L, frames);
    to = std::clamp(to, 0L, frames);
    if (to <= from) return 0.0;
    double sum = 0.0;
    for (long i = from * channels; i < to * channels; ++i)
        sum += static_cast<double>(s[static_cast<size_t>(i)]) * s[static_cast<size_t>(i)];
    return sum / static_cast<double>(to - from);
}
}  // namespace

double LoudnessOf(double meanSquare) { return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10(meanSquare) : -1e9; }

std::vector<float> KWeighted(const std::vector<float>& s, int channels, int rate) {
    std::vector<float> out(s.size());
    for (int c = 0; c < channels; ++c) {
        Biquad shelf = KShelf(rate), hp = KHighPass(rate);
        for (size_t i = static_cast<size_t>(c); i < s.size(); i += static_cast<size_t>(channels))
            out[i] = static_cast<float>(hp.Run(shelf.Run(s[i])));
    }
    return out;
}

namespace {
// Expects samples that are already K-weighted. Input shorter than one 0.4 s block yields no blocks
// and so -1e9.
double GatedLoudness(const std::vector<float>& k, int channels, int rate) {
    const long frames = static_cast<long>(k.size()) / channels;
    // At 48 kHz a block is 19200 frames and the step 4800, so neighbouring blocks overlap by three
    // quarters.
    const long block = std::lround(0.4 * rate), step = std::lround(0.1 * rate);
    std::vector<double> blocks;
    for (long at = 0; at + block <= frames; at += step) blocks.push_back(MeanSquare(k, channels, at, at + block));
    auto gatedMean = [&](double gateLufs) {
        double sum = 0.0;
        int n = 0;
        for (double z : blocks)
            if (LoudnessOf(z) > gateLufs) sum += z, ++n;
        return n ? sum / n : 0.0;
    };
    const double absolute = gatedMean(-70.0);
    if (absolute <= 0.0) return -1e9;
    // The second gate lies 10 below the mean of the blocks that passed the first. With equal
    // numbers of blocks at -20 and -40, that mean is about -23 and the gate -33, so the quiet ones
    // drop out and the result is -20. Averaging is done on power, not on decibels.
    return LoudnessOf(gatedMean(LoudnessOf(absolute) - 10.0));
}
}  // namespace

double IntegratedLoudness(const std::vector<float>& s, int channels, int rate) {
    return GatedLoudness(KWeighted(s, channels, rate), channels, rate);
}

double ShareAbove300(const std::vector<float>& s, int channels, int rate) {
    double all = 0.0, high = 0.0;
    const auto hp = Above300(s, channels, rate);
    for (size_t i = 0; i < s.size(); ++i) {
        all += static_cast<double>(s[i]) * s[i];
        high += static_cast<double>(hp[i]) * hp[i];
    }
    return all > 0.0 ? high / all : 0.0;
}

SoundReport AnalyseSound(const WavData& wav) {
    SoundReport r;
    const int ch = std::max(1, wav.channels), rate = wav.sampleRate;
    const auto& s = wav.samples;
    const long frames = static_cast<long>(s.size()) / ch;
    if (rate <= 0 || frames == 0) return r;
    r.seconds = static_cast<double>(frames) / rate;
    const auto k = KWeighted(s, ch, rate);
    r.integratedLufs = GatedLoudness(k, ch, rate);
    // A trailing part of a second is left out: 2.5 s gives two entries.
    for (long sec = 0; (sec + 1) * rate <= frames; ++sec)
        r.perSecondLufs.push_back(LoudnessOf(MeanSquare(k, ch, sec * rate, (sec + 1) * rate)));
    for (float v : s) {
        r.peak = std::max(r.peak, static_cast<double>(std::abs(v)));
        if (std::abs(v) > 1.0f) ++r.samplesOver;
    }
    r.peakDbfs = r.peak > 0.0 ? 20.0 * std::log10(r.peak) : -1e9;

    // Energy above 300 Hz: everywhere, and where only the bed sounds (no cue from 50 ms before
    // it to 2.5 s after it).
    const auto hp = Above300(s, ch, rate);
    // One flag per frame, shared by all channels. Overlapping cue windows merely set the same
    // flags again, so no frame is counted twice.
    std::vector<char> event(static_cast<size_t>(frames), 0);
    for (const auto& c : wav.cues) {
        // At 48 kHz a cue at frame 96000 flags 93600 up to, but not including, 216000, cut to the
        // file's bounds.
        const long from = std::max(0L, static_cast<long>(c.frame) - std::lround(0.05 * rate));
        const long to = std::min(frames, static_cast<long>(c.frame) + std::lround(2.5 * rate));
        for (long f = from; f < to; ++f) event[static_cast<size_t>(f)] = 1;
    }
    double all = 0.0, high = 0.0, bedAll = 0.0, bedHigh = 0.0, bedK = 0.0;
    long bedFrames = 0;
    for (long f = 0; f < frames; ++f) {
        double e = 0.0, h = 0.0, kk = 0.0;
        for (int c = 0; c < ch; ++c) {
            const size_t i = static_cast<size_t>(f) * ch + c;
            e += static_cast<double>(s[i]) * s[i];
            h += static_cast<double>(hp[i]) * hp[i];
            kk += static_cast<double>(k[i]) * k[i];
        }
        all += e, high += h;
        if (!event[static_cast<size_t>(f)]) bedAll += e, bedHigh += h, bedK += kk, ++bedFrames;
    }
    r.shareAbove300 = all > 0.0 ? high / all : 0.0;
    r.bedSeconds = static_cast<double>(bedFrames) / rate;
    r.bedShareAbove300 = bedAll > 0.0 ? bedHigh / bedAll : 0.0;
    // Divides by frames, as MeanSquare does, so bed and event levels are comparable.
    r.bedLufs = bedFrames ? LoudnessOf(bedK / bedFrames) : -1e9;

    for (size_t ci = 0; ci < wav.cues.size(); ++ci) {
        const auto& c = wav.cues[ci];
        // Copies of one sound started together are one event.
        bool copy = false;
        // Walks back through earlier cues until one is 50 ms or more away, which relies on cues
        // being in time order. Skipped copies still count as neighbours: at 48 kHz, equal labels
        // at frames 0, 2000 and 4000 merge into one event, although the last is over 2400 from the
        // first.
        for (size_t j = ci; j-- > 0 && c.frame - wav.cues[j].frame < rate / 20;) copy = copy || wav.cues[j].label == c.label;
        if (copy) continue;
        SoundReport::Event e;
        e.time = static_cast<double>(c.frame) / rate;
        e.label = c.label;
        const long at = static_cast<long>(c.frame);
        e.levelLufs = LoudnessOf(MeanSquare(k, ch, at, at + std::lround(0.1 * rate)));
        // The window stops 50 ms short of the cue, where the cue's own flagged stretch begins. For
        // a cue at frame 96000 at 48 kHz it covers 45600 to 93600.
        e.beforeLufs = LoudnessOf(MeanSquare(k, ch, at - rate - std::lround(0.05 * rate), at - std::lround(0.05 * rate)));
        e.overBedDb = e.levelLufs - e.beforeLufs;
        double sum = 0.0;
        long n = 0;
        for (long f = std::max(0L, at - 3 * rate); f < at - std::lround(0.05 * rate) && f < frames; ++f) {
            // Skips frames flagged for any cue, so tails of earlier events don't raise the bed
            // level.
            if (event[static_cast<size_t>(f)]) continue;
            for (int c = 0; c < ch; ++c)
                sum += static_cast<double>(k[static_cast<size_t>(f) * ch + c]) * k[static_cast<size_t>(f) * ch + c];
            ++n;
        }
        // Needs more than a quarter second of bed, not necessarily contiguous. Otherwise both
        // fields keep their defaults, and the -1e9 tells FormatSoundReport that there is no
        // figure.
        if (n > rate / 4) {
            e.bedBeforeLufs = LoudnessOf(sum / n);
            e.overBedOnlyDb = e.levelLufs - e.bedBeforeLufs;
        }
        r.events.push_back(std::move(e));
    }
    return r;
}

std::string FormatSoundReport(const SoundReport& r, const std::string& name) {
    std::string out;
    char line[256];
    auto db = [](double v) {
        // Compares against -1e8 rather than testing for exactly -1e9; real levels are nowhere near
        // either.
        if (v < -1e8) return std::string("-inf");
        char b[32];
        std::snprintf(b, sizeof b, "%.1f", v);
        return std::string(b);
    };
    std::snprintf(line, sizeof line, "%s: %.1f s\n", name.c_str(), r.seconds);
    out += line;
    out += "integrated loudness " + db(r.integratedLufs) + " LUFS\n";
    std::snprintf(line, sizeof line, "peak %s dBFS (%.4f), %ld samples over full scale\n", db(r.peakDbfs).c_str(), r.peak,
                  r.samplesOver);
    out += line;
    std::snprintf(line, sizeof line, "energy above 300 Hz: %.0f %% of all, %.0f %% of the bed (%.1f s without events, %s LUFS)\n",
                  100.0 * r.shareAbove300, 100.0 * r.bedShareAbove300, r.bedSeconds, db(r.bedLufs).c_str());
    out += line;
    out += "loudness per second (LUFS):";
    // Ten values a row: indices 0, 10, 20 and so on start a new line.
    for (size_t i = 0; i < r.perSecondLufs.size(); ++i) out += (i % 10 == 0 ? "\n  " : " ") + db(r.perSecondLufs[i]);
    out += "\n";
    int n = 0;
    for (const auto& e : r.events) {
        std::string bed = "no bed alone in the 3 s before";
        if (e.bedBeforeLufs > -1e8) {
            char b[64];
            std::snprintf(b, sizeof b, "%+.1f dB over the bed", e.overBedOnlyDb);
            bed = b;
        }
        // Numbers start at 1 and count the events left after copies were merged, not the cues.
        std::snprintf(line, sizeof line, "event %d at %.2f s: %s, first 100 ms %s LUFS, %+.1f dB over the second before, %s\n", ++n,
                      e.time, e.label.c_str(), db(e.levelLufs).c_str(), e.overBedDb, bed.c_str());
        out += line;
    }
    return out;
}

}  // namespace pileup
