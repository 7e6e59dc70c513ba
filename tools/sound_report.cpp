// sound_report FILE.wav...: loudness, peak, energy above 300 Hz and the level of each cued event
// (crash, blast) of a rendered mix, as written by pileup --audio-out.
#include <cstdio>
#include <string>

#include "platform/audio/SoundAnalysis.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sound_report FILE.wav...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        pileup::WavData wav;
        std::string err;
        if (!pileup::ReadWav(argv[i], wav, &err)) {
            std::fprintf(stderr, "sound_report: %s\n", err.c_str());
            status = 1;
            continue;
        }
        std::fputs(pileup::FormatSoundReport(pileup::AnalyseSound(wav), argv[i]).c_str(), stdout);
    }
    return status;
}
