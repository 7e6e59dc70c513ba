// What each look pass costs: a drive frame with 150 cars in view, rendered offscreen at
// 540x960, with one pass at a time on top of the bare frame (no shadows, no sky, no particles,
// no post effects) and with everything, in full (the sun's shadow map) and in the cheap forms a
// weak device falls back to (blob shadows, fewer particles). Compare within one run: the summary
// lines give each figure over "none" as the pass's ratio. The target takes the game's own
// antialiasing choice for this renderer (none on a software one, as the game picks at first
// start), so each pass is priced as the game draws it: with 4x samples the full-screen tint and
// flash made the post figure 1.25x the bare frame on two software cores, without them 1.02x.
// The pass_* counters wait for the GPU after each pass, which cuts the frame into pieces a
// software renderer takes up one after another: each piece first fetches the whole screen's
// colour and depth again (about 3 ms at 540x960 on two cores), so a pass there costs more than
// it adds to the frame; the frame times are the figures to compare.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/SceneManager.h"
#include "platform/core/TemplateRegistry.h"
#include "platform/core/Time.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Light.h"
#include "platform/gfx/ParticleSystem.h"
#include "platform/prefs/PlayerPrefs.h"
#include "scenes/CarTemplates.h"
#include "scenes/GraphicsSettings.h"
#include "scenes/TemplateTuning.h"
#include "scenes/UiShowcase.h"
#include "scenes/WorldLook.h"

namespace {

using namespace pileup;

enum Pass { kNone = 0, kBlob = 1, kSky = 2, kParticles = 4, kPost = 8, kCheap = 16, kShadowMap = 32 };
constexpr int kAllMap = kShadowMap | kSky | kParticles | kPost, kAllBlob = kBlob | kSky | kParticles | kPost;
constexpr int kScene = 121;
int g_pass = 0;

void BuildLookScene() {
    GameObject* sun = GameObject::Create("Directional Light");
    sun->transform().SetEulerAngles(Vec3(42.f, -58.f, 0.f));  // the gameplay scene's sun
    sun->AddComponent<Light>();
    UseShadows((g_pass & kShadowMap) ? ShadowKind::Map : ShadowKind::Blob);
    if (const Template* w = TemplateRegistry::Find("world_highway")) Instantiate(*w);
    RenderSettings::sky = (g_pass & kSky) != 0;
    GameObject* camObj = GameObject::Create("Main Camera");
    camObj->tag = "MainCamera";
    auto* cam = camObj->AddComponent<Camera>();
    cam->farClipPlane = 400.f;
    camObj->transform().SetPosition(Vec3(0.f, 7.5f, -12.5f));
    camObj->transform().SetEulerAngles(Vec3(22.f, 0.f, 0.f));
    // 150 cars down the four lanes, every body in turn.
    const auto bodies = CivilianBodies();
    for (int i = 0; i < 150; ++i) {
        GameObject* car = BuildCarModel(bodies[static_cast<size_t>(i) % bodies.size()], false);
        car->transform().SetPosition(Vec3(road::kLanes[i % 4], 0.f, 4.f + 7.f * static_cast<float>(i / 4)));
        if (!(g_pass & kBlob))
            for (GroundShadow* s : car->GetComponentsInChildren<GroundShadow>(true)) s->gameObject()->SetActive(false);
    }
    auto* juice = GameObject::Create("CrashJuice")->AddComponent<CrashJuice>();
    juice->cheap = (g_pass & kCheap) != 0;
    if (g_pass & kPost) juice->HoldLook(1.f, 0.5f);
    if (g_pass & kParticles)
        // Six blasts going off at once, their fireballs, smoke, sparks and debris in flight.
        for (int i = 0; i < 6; ++i)
            juice->Blast(Vec3(road::kLanes[i % 4], 0.8f, 15.f + 8.f * static_cast<float>(i)), 6.f, i == 0, nullptr);
}

void BM_LookFrame(benchmark::State& state) {
    g_pass = static_cast<int>(state.range(0));
    Engine::Get().ResetForTests();
    Log::SetEcho(false);
    PlayerPrefs::UseInMemory();
    OffscreenUiRenderer r;
    std::string err;
    if (!r.Open(540, 960, &err, OffscreenUiRenderer::kAutomaticSamples)) {
        state.SkipWithError(("no graphics: " + err).c_str());
        return;
    }
    Time::SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    RegisterCarTemplates();
    SceneManager::Register(kScene, "look-bench", [] { BuildLookScene(); });
    SceneManager::LoadScene(kScene);
    r.Run(3);
    for (auto _ : state) {
        r.Run(1);
        benchmark::DoNotOptimize(r.Read().pixels.data());  // waits for the frame to finish
    }
    if (Renderer* gfx = r.renderer()) {
        // Each pass's own milliseconds (the GPU waited for at its end), over a few more frames.
        constexpr int kTimedFrames = 10;
        std::map<std::string, double> pass;
        gfx->SetPassTiming(true);
        for (int i = 0; i < kTimedFrames; ++i) {
            r.Run(1);
            for (const auto& [name, ms] : gfx->stats().passMs) pass[std::string("pass_") + name] += ms / kTimedFrames;
        }
        gfx->SetPassTiming(false);
        for (const auto& [name, ms] : pass) state.counters[name] = ms;
        state.counters["shadow_casters"] = gfx->stats().shadowCasters;
        state.counters["samples"] = r.samples();
        // PILEUP_BENCH_SHOTS=DIR keeps the last frame of each pass, to see what was measured.
        if (const char* dir = std::getenv("PILEUP_BENCH_SHOTS"))
            SavePng(std::string(dir) + "/look_" + std::to_string(g_pass) + ".png", r.Read());
    }
    Engine::Get().ResetForTests();
    UseShadows(ShadowKind::Blob);
}
const std::pair<int, const char*> kPasses[] = {
    {kNone, "none"},
    {kBlob, "blob shadows"},
    {kShadowMap, "shadow map"},
    {kSky, "sky"},
    {kParticles, "particles"},
    {kParticles | kCheap, "particles, cheap"},
    {kPost, "post (tint, flash)"},
    {kAllMap, "everything, shadow map"},
    {kAllBlob, "everything, blob shadows"},
    {kAllBlob | kCheap, "everything cheap"},
};
BENCHMARK(BM_LookFrame)
    ->ArgName("pass")
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const auto& [pass, name] : kPasses) b->Arg(pass);
    })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(2);

}  // namespace

int main(int argc, char** argv) {
    bench::Collect reporter(benchmark::ConsoleReporter::OO_None);  // plain lines: scripts read them
    if (!bench::RunAll(argc, argv, reporter, true)) return 1;
    auto ms = [&](int pass) {
        auto it = reporter.runs.find("BM_LookFrame/pass:" + std::to_string(pass) + "/min_time:1.000/repeats:2_mean");
        return it == reporter.runs.end() || it->second.error_occurred ? 0.0 : it->second.GetAdjustedRealTime();
    };
    const char* threads = std::getenv("LP_NUM_THREADS");
    const double none = ms(kNone);
    for (const auto& [pass, name] : kPasses) {
        const double t = ms(pass);
        if (t <= 0.0 || none <= 0.0) continue;
        std::printf("look: %s, 150 cars in view, 540x960%s%s: %.2f ms, %.0f fps, %.2fx the frame with none\n", name,
                    threads ? ", LP_NUM_THREADS=" : "", threads ? threads : "", t, 1000.0 / t, t / none);
    }
    const double map = ms(kShadowMap), blob = ms(kBlob);
    if (map > 0.0 && blob > 0.0) {
        std::printf("look: shadow map over blob shadows: %.2fx the frame", map / blob);
        auto it = reporter.runs.find("BM_LookFrame/pass:" + std::to_string(kShadowMap) + "/min_time:1.000/repeats:2_mean");
        if (it != reporter.runs.end()) {
            std::printf("; passes with the map (ms):");
            for (const auto& [name, value] : it->second.counters)
                if (name.rfind("pass_", 0) == 0) std::printf(" %s %.2f", name.substr(5).c_str(), value.value);
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
