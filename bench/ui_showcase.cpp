// Frame time of the UI showcase rendered offscreen, at the default window size and at the
// 1080x1920 reference. PILEUP_BENCH_SHOTS=DIR also writes the last frame of each size there.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Time.h"
#include "platform/prefs/PlayerPrefs.h"
#include "scenes/UiShowcase.h"

namespace {

using namespace pileup;

void BM_UiShowcaseFrame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Engine::Get().ResetForTests();
    Log::SetEcho(false);
    PlayerPrefs::UseInMemory();
    OffscreenUiRenderer r;
    std::string err;
    if (!r.Open(w, h, &err)) {
        state.SkipWithError(("no graphics: " + err).c_str());
        return;
    }
    Time::SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    if (!SceneManager::IsRegistered(kUiShowcaseSceneIndex)) RegisterUiShowcaseScene();
    SceneManager::LoadScene(kUiShowcaseSceneIndex);
    r.Run(kUiShowcaseSettleFrames);
    const bool readBack = state.range(2) != 0;
    for (auto _ : state) {
        r.Run(1);
        // Reading the frame back waits for the GPU, so the time covers the whole frame (and the copy).
        if (readBack) benchmark::DoNotOptimize(r.Read().pixels.data());
    }
    if (const char* dir = std::getenv("PILEUP_BENCH_SHOTS"))
        SavePng(std::string(dir) + "/ui-showcase-" + std::to_string(w) + "x" + std::to_string(h) + ".png", r.Read());
    Engine::Get().ResetForTests();
}
// Third argument: read every frame back (1) or let the driver queue frames (0).
BENCHMARK(BM_UiShowcaseFrame)
    ->ArgNames({"w", "h", "readback"})
    ->Args({540, 960, 1})
    ->Args({1080, 1920, 1})
    ->Args({540, 960, 0})
    ->Args({1080, 1920, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
