// A gameplay frame on the drive scene while the car drives through traffic: the simulation
// alone (what a headless run costs) and with the render to a 540x960 offscreen target.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Time.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/UI.h"
#include "scenes/GameScenes.h"
#include "scenes/UiShowcase.h"

namespace {

using namespace pileup;

// Loads the drive scene and holds a finger down so the car drives into the traffic.
void StartDriving() {
    Engine::Get().ResetForTests();
    Log::SetEcho(false);
    PlayerPrefs::UseInMemory();
    Time::SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    RegisterAllScenes({});
    SceneManager::LoadScene(SceneManager::IndexOf("drive-test"));
    Engine::Get().RunFrames(30);
    Vec2 s = Input::screenSize();
    Input::PointerDown(0, Vec2(s.x * 0.5f, s.y * 0.55f));
    Engine::Get().RunFrames(120);  // up to speed, traffic on the road
}

void BM_GameFrameSimulation(benchmark::State& state) {
    InstallUI();
    StartDriving();
    for (auto _ : state) Engine::Get().Frame();
    Engine::Get().ResetForTests();
}
// 600 frames: ten seconds of driving, the crash and the slow motion after it.
BENCHMARK(BM_GameFrameSimulation)->Unit(benchmark::kMicrosecond)->Iterations(600)->Repetitions(5);

void BM_GameFrameRendered(benchmark::State& state) {
    OffscreenUiRenderer r;
    std::string err;
    if (!r.Open(540, 960, &err)) {
        state.SkipWithError(("no graphics: " + err).c_str());
        return;
    }
    StartDriving();
    for (auto _ : state) {
        r.Run(1);
        benchmark::DoNotOptimize(r.Read().pixels.data());  // waits for the whole frame
    }
    Engine::Get().ResetForTests();
}
BENCHMARK(BM_GameFrameRendered)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
