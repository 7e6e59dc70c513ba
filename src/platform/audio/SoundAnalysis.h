#pragma once
// Measures a rendered mix the way a listener and a loudness meter would: loudness per second
// and integrated (ITU-R BS.1770: K-weighting, 400 ms blocks, absolute and relative gates),
// sample peak, the share of energy above 300 Hz (what a phone speaker can play), and the level
// of each cued event over the sound before it.
#include <string>
#include <vector>

#include "platform/audio/AudioCapture.h"

namespace pileup {

struct SoundReport {
    double seconds = 0.0;
    double integratedLufs = -1e9;       // -1e9: nothing above the gates
    std::vector<double> perSecondLufs;  // loudness of each whole second, ungated
    double peak = 0.0;                  // largest |sample|
    double peakDbfs = -1e9;
    long samplesOver = 0;        // |sample| > 1
    double shareAbove300 = 0.0;  // of the energy of the whole file
    // The bed: stretches with no cued event sounding (music and engine).
    double bedSeconds = 0.0;
    double bedShareAbove300 = 0.0;
    double bedLufs = -1e9;
    struct Event {
        double time = 0.0;
        std::string label;
        double levelLufs = -1e9;      // its first 100 ms
        double beforeLufs = -1e9;     // the second before it
        double overBedDb = 0.0;       // over the second before
        double bedBeforeLufs = -1e9;  // the bed alone (no event sounding) in the 3 s before it
        double overBedOnlyDb = 0.0;
    };
    std::vector<Event> events;
};

// Loudness of a mean square (K-weighted, summed over channels) in LUFS.
double LoudnessOf(double meanSquare);
// K-weighted copy of interleaved samples, channel by channel.
std::vector<float> KWeighted(const std::vector<float>& samples, int channels, int sampleRate);
double IntegratedLoudness(const std::vector<float>& samples, int channels, int sampleRate);
// Energy above 300 Hz over all energy.
double ShareAbove300(const std::vector<float>& samples, int channels, int sampleRate);

SoundReport AnalyseSound(const WavData& wav);
// The report as text: a summary, a line per second, a line per event.
std::string FormatSoundReport(const SoundReport& r, const std::string& name);

}  // namespace pileup
