// Frames of the drive scene: the simulation alone (what a headless run costs), and rendered to
// a 540x960 offscreen target while the car drives through traffic and with 150 cars parked in
// view. Rendered frames run with the game's own antialiasing choice for this renderer (none on
// a software one) and, as their pair in the same run, with 4x MSAA.
//
// For 1 and 2 cores of the software renderer, run it twice (scripts/bench does):
//   LP_NUM_THREADS=1 taskset -c 0 build/bench_game_frame
//   LP_NUM_THREADS=2 taskset -c 0,1 build/bench_game_frame
// The summary lines also give each pass of the frame (clear, meshes, particles, ui, resolve),
// timed with the renderer waiting for the GPU after each: a new pass shows up there by name.
// Each frame is read back, which waits for it as a swap would; the copy that read makes (a
// phone's swap makes none) is given apart, as read_copy_ms. The pass times add up to more
// than the frame on a software renderer: each wait cuts the frame into pieces it draws one
// after another, and every piece fetches the screen's colour and depth afresh.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "car/PhysicsLayers.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/SceneManager.h"
#include "platform/core/TemplateRegistry.h"
#include "platform/core/Time.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/Renderer.h"
#include "platform/gfx/SceneRenderer.h"
#include "platform/gfx/Window.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/UI.h"
#include "scenes/GameScenes.h"
#include "scenes/GraphicsSettings.h"
#include "scenes/UiShowcase.h"
#include "scenes/WorldLook.h"
#include "traffic/CivilianCarController.h"

namespace {

using namespace pileup;

constexpr int kWidth = 540, kHeight = 960;
constexpr int kParkedCars = 150;

// Loads the drive scene and lets it settle.
void LoadDriveScene() {
    Engine::Get().ResetForTests();
    Log::SetEcho(false);
    PlayerPrefs::UseInMemory();
    Random::InitState(1);  // the same traffic whichever benchmark ran before in this process
    Time::SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    RegisterAllScenes({});
    SceneManager::LoadScene(SceneManager::IndexOf("drive-test"));
    Engine::Get().RunFrames(30);
}

// Holds a finger down so the car drives into the traffic.
void StartDriving() {
    LoadDriveScene();
    Vec2 s = Input::screenSize();
    Input::PointerDown(0, Vec2(s.x * 0.5f, s.y * 0.55f));
    Engine::Get().RunFrames(120);  // up to speed, traffic on the road
}

// 150 civilian cars parked on the road ahead, five abreast, all in view, while the car drives
// up to them (the pre-run panels closed, as in play).
void ParkCars() {
    LoadDriveScene();
    const Template* civilian = TemplateRegistry::Find("civilian_car");
    if (!civilian) return;
    for (int i = 0; i < kParkedCars; ++i) {
        const float x = -6.f + 3.f * static_cast<float>(i % 5);
        const float z = 60.f + 6.f * static_cast<float>(i / 5);
        GameObject* car = Instantiate(*civilian, Vec3(x, 0.f, z), math::Identity());
        if (auto* c = car ? car->GetComponent<CivilianCarController>() : nullptr) {
            c->maxSpeed = 0.f;
            c->currentSpeed = 0.f;
        }
    }
    Vec2 s = Input::screenSize();
    Input::PointerDown(0, Vec2(s.x * 0.5f, s.y * 0.55f));
    Engine::Get().RunFrames(30);  // the panels close, the cars settle on the road
}

int Cores() {
#if defined(__EMSCRIPTEN__)
    return 1;  // no threads and no affinity there
#else
    cpu_set_t set;
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
#endif
}

void BM_GameFrameSimulation(benchmark::State& state) {
    InstallUI();
    StartDriving();
    for (auto _ : state) Engine::Get().Frame();
    Engine::Get().ResetForTests();
}
// 600 frames: ten seconds of driving, the crash and the slow motion after it.
BENCHMARK(BM_GameFrameSimulation)->Unit(benchmark::kMicrosecond)->Iterations(600)->Repetitions(3);

// PILEUP_FRAME_PIECES=1: what each piece of the gameplay frame costs, found by leaving it out
// (printed as "frame piece:" lines after the summary; a run's other figures then come later).
// The frame is drawn whole and without each piece in turn, one frame each, round after round
// (a busy machine then weighs on every variant alike), and the medians are compared: unlike the
// pass times this keeps the frame in one piece for the renderer.
struct Piece {
    const char* what;
    SceneRenderer::DrawFilter filter;
};
bool Under(const GameObject* go, std::initializer_list<int> layers) {
    for (const Transform* t = go ? &go->transform() : nullptr; t; t = t->parent())
        for (int l : layers)
            if (t->gameObject()->layer() == l) return true;
    return false;
}
std::vector<Piece> FramePieces() {
    auto named = [](const char* part) {
        return [part](MeshRenderer& mr) {
            const MeshFilter* f = mr.filter();
            return !(f && f->sharedMesh() && f->sharedMesh()->name.find(part) != std::string::npos);
        };
    };
    auto mesh = [](std::function<bool(MeshRenderer&)> keep) {
        SceneRenderer::DrawFilter f;
        f.meshes = std::move(keep);
        return f;
    };
    SceneRenderer::DrawFilter noUi;
    noUi.overlays = false;
    return {
        {"everything", {}},
        {"the UI", noUi},
        {"the blast circle", mesh([](MeshRenderer& mr) { return mr.gameObject()->name != "ExplosionCircle"; })},
        {"blob shadows", mesh([](MeshRenderer& mr) { return !mr.GetComponent<GroundShadow>(); })},
        {"cars", mesh([](MeshRenderer& mr) {
             return mr.GetComponent<GroundShadow>() ||
                    !Under(mr.gameObject(), {layers::kPlayerCar, layers::kCivilian, layers::kCrashed});
         })},
        {"the road", mesh(named("/road/"))},
        {"the verges", mesh(named("/verge-"))},
        {"scenery", mesh([](MeshRenderer& mr) { return !Under(mr.gameObject(), {layers::kScenery}); })},
        {"nothing (the whole frame again: how far identical frames differ here)", {}},
    };
}
std::vector<std::string> g_pieceLines;

void MeasurePieces(OffscreenUiRenderer& r) {
    SceneRenderer* scene = r.scene();
    if (!scene) return;
    const std::vector<Piece> pieces = FramePieces();
    constexpr int kRounds = 63;  // a multiple of the pieces: each comes at every place in a round alike
    std::vector<std::vector<double>> ms(pieces.size());
    // Each round starts one piece further on: in slow motion a fixed step (physics) falls on
    // every few frames, and a fixed order would give some pieces more of them than others.
    for (int round = 0; round < kRounds; ++round)
        for (size_t k = 0; k < pieces.size(); ++k) {
            const size_t i = (k + static_cast<size_t>(round)) % pieces.size();
            scene->SetDrawFilter(pieces[i].filter);
            const auto t0 = std::chrono::steady_clock::now();
            r.Run(1);
            benchmark::DoNotOptimize(r.Read().pixels.data());
            ms[i].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    scene->SetDrawFilter({});
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double whole = median(ms[0]);
    for (size_t i = 1; i < pieces.size(); ++i) {
        const double without = median(ms[i]);
        char line[256];
        std::snprintf(line, sizeof(line), "frame piece: %s, gameplay frame: %.2f ms of %.2f (%.0f %%)", pieces[i].what,
                      whole - without, whole, whole > 0.0 ? 100.0 * (whole - without) / whole : 0.0);
        g_pieceLines.push_back(line);
    }
}

// Frames rendered in `scene` with `samples` (kAutomaticSamples: the game's choice). The counters
// carry each pass's mean milliseconds, measured on the last frames with pass timing on.
void Rendered(benchmark::State& state, const char* name, void (*scene)(), int samples, bool measurePieces = false) {
    OffscreenUiRenderer r;
    std::string err;
    if (!r.Open(kWidth, kHeight, &err, samples)) {
        state.SkipWithError(("no graphics: " + err).c_str());
        return;
    }
    scene();
    // Before the measured frames, so the pieces are those of the frame the benchmark is about
    // (the measured frames then come later in the drive).
    if (measurePieces && std::getenv("PILEUP_FRAME_PIECES")) MeasurePieces(r);
    // Reading the frame back waits for all of it, like a swap; its copy (of every pixel, into a
    // fresh image, turned top row first) is the benchmark's own cost, kept apart below.
    double readMs = 0.0;
    for (auto _ : state) {
        r.Run(1);
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(r.Read().pixels.data());
        readMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    // Of which the copy alone: a second read of the finished frame.
    double copyMs = 0.0;
    {
        constexpr int kCopies = 10;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kCopies; ++i) benchmark::DoNotOptimize(r.Read().pixels.data());
        copyMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kCopies;
    }
    constexpr int kTimedFrames = 30;
    std::map<std::string, double> pass;
    r.renderer()->SetPassTiming(true);
    for (int i = 0; i < kTimedFrames; ++i) {
        r.Run(1);
        for (const auto& [name, ms] : r.renderer()->stats().passMs) pass[std::string("pass_") + name] += ms / kTimedFrames;
    }
    r.renderer()->SetPassTiming(false);
    // PILEUP_BENCH_SHOTS=DIR keeps the last frame of each scene, to see what was measured.
    if (const char* dir = std::getenv("PILEUP_BENCH_SHOTS"))
        SavePng(std::string(dir) + "/" + name + "_" + std::to_string(r.samples()) + ".png", r.Read());
    for (const auto& [name, ms] : pass) state.counters[name] = ms;
    state.counters["samples"] = r.samples();
    state.counters["read_ms"] = state.iterations() > 0 ? readMs / static_cast<double>(state.iterations()) : 0.0;
    state.counters["read_copy_ms"] = copyMs;
    state.counters["meshes_drawn"] = r.renderer()->stats().instances;
    state.counters["triangles"] = r.renderer()->stats().triangles;
    state.counters["particles"] = r.renderer()->stats().particles;
    state.counters["draw_calls"] = r.renderer()->stats().drawCalls;
    state.counters["uploads"] = r.renderer()->stats().uploads;
    state.counters["hand_overs"] = r.renderer()->stats().handOvers;
    Engine::Get().ResetForTests();
}

void BM_GameFrameRendered(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    Rendered(state, "gameplay", StartDriving, samples, samples == OffscreenUiRenderer::kAutomaticSamples);
}
BENCHMARK(BM_GameFrameRendered)
    ->Arg(OffscreenUiRenderer::kAutomaticSamples)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

void BM_Cars150Rendered(benchmark::State& state) { Rendered(state, "cars150", ParkCars, static_cast<int>(state.range(0))); }
BENCHMARK(BM_Cars150Rendered)->Arg(OffscreenUiRenderer::kAutomaticSamples)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(90);

}  // namespace

int main(int argc, char** argv) {
    bench::Collect reporter(benchmark::ConsoleReporter::OO_None);  // plain lines: scripts read them
    if (!bench::RunAll(argc, argv, reporter, false)) return 1;
    const char* threads = std::getenv("LP_NUM_THREADS");
    const std::string cores = std::to_string(Cores()) + " cores" + (threads ? std::string(", LP_NUM_THREADS=") + threads : "");
    auto find = [&](const std::string& prefix) -> const benchmark::BenchmarkReporter::Run* {
        for (auto& [name, run] : reporter.runs)
            if (name.rfind(prefix, 0) == 0 && !run.error_occurred) return &run;
        return nullptr;
    };
    const char* scenes[2][2] = {{"BM_GameFrameRendered", "gameplay frame"}, {"BM_Cars150Rendered", "150 cars in view"}};
    for (auto& [bench, what] : scenes) {
        const auto* shipped = find(std::string(bench) + "/" + std::to_string(OffscreenUiRenderer::kAutomaticSamples) + "/");
        const auto* msaa4 = find(std::string(bench) + "/4/");
        if (!shipped) continue;
        const double ms = shipped->GetAdjustedRealTime();
        std::string passes;
        for (const auto& [name, value] : shipped->counters)
            if (name.rfind("pass_", 0) == 0) passes += " " + name.substr(5) + " " + std::to_string(value.value).substr(0, 5);
        std::printf("render: %s %dx%d, %s: %.2f ms, %.0f fps with the game's %d samples (goal 60 fps)", what, kWidth, kHeight,
                    cores.c_str(), ms, ms > 0.0 ? 1000.0 / ms : 0.0, static_cast<int>(shipped->counters.at("samples").value));
        if (msaa4) {
            const double ms4 = msaa4->GetAdjustedRealTime();
            std::printf("; 4x MSAA %.2f ms, %.0f fps: %.2fx the time", ms4, ms4 > 0.0 ? 1000.0 / ms4 : 0.0,
                        ms > 0.0 ? ms4 / ms : 0.0);
        }
        std::printf("; passes (ms):%s", passes.c_str());
        if (shipped->counters.count("read_copy_ms"))
            std::printf("; the read back's copy %.2f ms of it", shipped->counters.at("read_copy_ms").value);
        std::printf("\n");
    }
    for (const std::string& line : g_pieceLines) std::printf("%s\n", line.c_str());
    benchmark::Shutdown();
    return 0;
}
