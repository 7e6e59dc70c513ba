/*
 * Makes sine tones for the audio tests and measures rendered samples by frequency, RMS and peak.
 * The measuring helpers treat their input as one channel, so interleaved stereo has to be split
 * first.
 */
#pragma once
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace pileup::audiotest {

// Tests never need a sound card: the null driver gives a silent device, loopback the samples.
inline void UseNullDriver() { setenv("ALSOFT_DRIVERS", "null", 0); }

inline std::vector<float> Sine(double freq, double seconds, int rate, float amp = 0.5f) {
    std::vector<float> s(static_cast<size_t>(std::lround(seconds * rate)));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = amp * static_cast<float>(std::sin(6.283185307179586 * freq * static_cast<double>(i) / rate));
    return s;
}

inline AudioClipPtr SineClip(double freq, double seconds, int rate, float amp = 0.5f) {
    return AudioClip::FromFloat("sine", Sine(freq, seconds, rate, amp), rate);
}

// Frequency from interpolated rising zero crossings: exact enough for a clean tone.
inline double EstimateFrequency(const std::vector<float>& s, int rate) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            // Places the crossing between the two samples by linear interpolation: with -0.1
            // followed by 0.3, t is i - 1 + 0.25.
            const double t = (i - 1) + s[i - 1] / static_cast<double>(s[i - 1] - s[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    // N crossings span N - 1 periods. With a single crossing, last equals first and the division
    // below would be by zero.
    if (crossings < 2) return 0.0;
    return (crossings - 1) * rate / (last - first);
}

inline double Rms(const std::vector<float>& s) {
    double sum = 0.0;
    for (float v : s) sum += static_cast<double>(v) * v;
    // An empty buffer counts as silence, which avoids dividing by zero.
    return s.empty() ? 0.0 : std::sqrt(sum / s.size());
}

inline float Peak(const std::vector<float>& s) {
    float m = 0.0f;
    for (float v : s) m = std::max(m, std::abs(v));
    return m;
}

}  // namespace pileup::audiotest
