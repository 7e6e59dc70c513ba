// What each look pass costs: a drive frame with 150 cars in view, rendered offscreen at
// 540x960, with one pass at a time on top of the bare frame (no shadows, no sky, no particles,
// no post effects) and with everything, in full and in the cheap form a weak device falls back
// to. Compare within one run: each figure over "none" is the pass's ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/SceneManager.h"
#include "platform/core/TemplateRegistry.h"
#include "platform/core/Time.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/Light.h"
#include "platform/gfx/ParticleSystem.h"
#include "platform/prefs/PlayerPrefs.h"
#include "scenes/CarTemplates.h"
#include "scenes/TemplateTuning.h"
#include "scenes/UiShowcase.h"
#include "scenes/WorldLook.h"

namespace {

using namespace pileup;

enum Pass { kNone = 0, kShadows = 1, kSky = 2, kParticles = 4, kPost = 8, kCheap = 16, kAll = 15 };
constexpr int kScene = 121;
int g_pass = 0;

void BuildLookScene() {
    GameObject* sun = GameObject::Create("Directional Light");
    sun->transform().SetEulerAngles(Vec3(50.f, -30.f, 0.f));
    sun->AddComponent<Light>();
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
        if (!(g_pass & kShadows))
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
    if (!r.Open(540, 960, &err)) {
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
    Engine::Get().ResetForTests();
}
BENCHMARK(BM_LookFrame)
    ->ArgName("pass")
    ->Arg(kNone)
    ->Arg(kShadows)
    ->Arg(kSky)
    ->Arg(kParticles)
    ->Arg(kParticles | kCheap)
    ->Arg(kPost)
    ->Arg(kAll)
    ->Arg(kAll | kCheap)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
