// Start-up cost of the synthesised sounds, one by one and the whole bank, and the mix's control
// update with a busy scene.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/audio/SoundBank.h"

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

}  // namespace

BENCHMARK(BM_MakeAllSounds)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
