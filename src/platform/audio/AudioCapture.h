#pragma once
// Renders the mix to a WAV file in step with the game's clock: after every frame, the frame's
// time of sound. Mono 32-bit float; every sound with a cue label leaves a cue point (a WAV
// 'cue ' marker with its label) at the frame it started.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio/AudioEngine.h"
#include "platform/core/Engine.h"

namespace pileup {

class AudioCapture : public EngineSystem {
public:
    static constexpr int kSampleRate = 44100;

    AudioCapture() : EngineSystem(SystemSlot::AudioCapture) {}
    ~AudioCapture() override;
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Opens the loopback device and the file. False, with the reason, when either fails.
    bool Start(const std::string& path, std::string* error);
    // Renders up to the given time (seconds since Start); the loop calls it after each frame.
    void RenderUntil(double seconds);
    // Writes the header and the cue points and closes the file.
    bool Finish(std::string* error);

    int64_t FramesWritten() const { return written_; }
    void OnFrameEnd() override;

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    int64_t written_ = 0;
    double startTime_ = 0.0;
    bool failed_ = false;
    std::vector<AudioEngine::Cue> cues_;
};

// WAV files as the capture writes them and the sound report reads them.
struct WavData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    struct Cue {
        int64_t frame;
        std::string label;
    };
    std::vector<Cue> cues;
};
// Reads 16-bit PCM or 32-bit float WAV, with its cue points and labels. False with the reason.
bool ReadWav(const std::string& path, WavData& out, std::string* error);

}  // namespace pileup
