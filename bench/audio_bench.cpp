// Start-up cost of the synthesised sounds, one by one and the whole bank, and the mix's control
// update with a busy scene.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/audio/AudioEngine.h"
#include "platform/audio/SoundBank.h"
#include "platform/audio/Voice.h"

#include <cstdlib>
#include <vector>

namespace {

void BM_MakeSound(benchmark::State& state, std::string name) {
    for (auto _ : state) benchmark::DoNotOptimize(pileup::SoundBank::Make(name));
}

void BM_MakeAllSounds(benchmark::State& state) {
    const auto names = pileup::SoundBank::Names();
    for (auto _ : state)
        for (const auto& n : names) benchmark::DoNotOptimize(pileup::SoundBank::Make(n));
}

const bool registered = [] {
    for (const auto& n : pileup::SoundBank::Names())
        benchmark::RegisterBenchmark(("MakeSound/" + n).c_str(), BM_MakeSound, n)->Unit(benchmark::kMillisecond);
    return true;
}();

// A busy moment of a run: music, engine, a blast wave and a handful of hits. The mix's control
// update on a device (once a frame) against rendering a frame of sound offline (1/60 s, which
// runs the same update first), in the same run.
class BusyMix : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        setenv("ALSOFT_DRIVERS", "null", 0);
        if (device)
            pileup::AudioEngine::Instance().Init();
        else
            pileup::AudioEngine::Instance().InitLoopback(pileup::SoundBank::kSampleRate, 1);
        voices.resize(12);
        const char* clips[] = {"music1", "engine", "engine-coast", "blast", "blast"};
        for (size_t i = 0; i < voices.size(); ++i) {
            voices[i].SetClip(pileup::SoundBank::Get(i < 5 ? clips[i] : ("impact" + std::to_string(i - 4)).c_str()));
            voices[i].SetLoop(i < 3);
            voices[i].Play();
        }
        pileup::AudioEngine::Instance().RenderSamples(2205);
    }
    bool device = false;
    void TearDown(const benchmark::State&) override {
        voices.clear();
        pileup::AudioEngine::Instance().Shutdown();
    }
    std::vector<pileup::Voice> voices;
};

class BusyDeviceMix : public BusyMix {
public:
    BusyDeviceMix() { device = true; }
};

BENCHMARK_F(BusyDeviceMix, UpdateMix)(benchmark::State& state) {
    for (auto _ : state) pileup::AudioEngine::Instance().UpdateMix();
}

BENCHMARK_F(BusyMix, RenderOneFrameOfSound)(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(pileup::AudioEngine::Instance().RenderSamples(735));
}

}  // namespace

BENCHMARK(BM_MakeAllSounds)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
