// Denting and the explosion chain: the two hot paths of a crash.
//  - a dent of a 2000-vertex mesh, every routine run to completion through the engine's frames,
//    against a plain loop doing the same arithmetic over the same array (target: within 2x), and
//    against the dent that recomputes every normal of the mesh (goal: 3x cheaper);
//  - an explosion chain through 400 parked cars on the physics layer (target: no step over 4 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/common.hpp>

#include "BenchSupport.h"
#include "car/CarWheelController.h"
#include "car/PhysicsLayers.h"
#include "damage/CarExplosionController.h"
#include "damage/DamageCalculator.h"
#include "damage/MeshDeformer.h"
#include "damage/MeshDeformerController.h"
#include "damage/PartialBodyPartSplitController.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Mesh.h"
#include "platform/core/Routine.h"
#include "platform/core/Time.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/gfx/Primitives.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/prefs/PlayerPrefs.h"
#include "progression/Levels.h"
#include "progression/PlayerStats.h"
#include "traffic/CivilianCarController.h"
#include "traffic/TrafficManager.h"

namespace {

using namespace pileup;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A car body panel: a 40 x 50 grid of 2000 vertices over 2 x 4 units, with triangles.
std::shared_ptr<Mesh> PanelMesh() {
    constexpr int nx = 40, nz = 50;
    std::vector<Vec3> v;
    v.reserve(nx * nz);
    for (int z = 0; z < nz; ++z)
        for (int x = 0; x < nx; ++x)
            v.emplace_back(-1.f + 2.f * static_cast<float>(x) / (nx - 1), 0.5f, -2.f + 4.f * static_cast<float>(z) / (nz - 1));
    std::vector<uint32_t> t;
    for (int z = 0; z + 1 < nz; ++z)
        for (int x = 0; x + 1 < nx; ++x) {
            const uint32_t a = static_cast<uint32_t>(z * nx + x), b = a + 1, c = a + nx, d = c + 1;
            t.insert(t.end(), {a, c, b, b, c, d});
        }
    auto m = std::make_shared<Mesh>();
    m->SetVertices(std::move(v));
    m->SetTriangles(std::move(t));
    m->RecalculateNormals();
    return m;
}

const Vec3 kContact(0.1f, 0.5f, 0.2f);
const Vec3 kMissContact(0.f, 5.f, 0.f);  // nothing in reach: the vertex pass without a write-back
const Vec3 kRelativeVelocity(0.f, -30.f, 5.f);

// Arg 0 dents one spot over and over: after the first few dents most vertices in reach are held
// at the deepest dent and no longer move. Arg 2 is a car's share of dents: kSpread hits on
// different spots of a fresh panel, then the panel is put back (outside the timing), so the
// vertices in reach really move.
constexpr int kSpread = 16;
struct Hit {
    Vec3 contact, velocity;
};
const Hit& HitFor(const benchmark::State& state, int64_t dent) {
    static const Hit same{kContact, kRelativeVelocity}, miss{kMissContact, kRelativeVelocity};
    static const std::vector<Hit> spread = [] {
        std::vector<Hit> hits;
        uint32_t seed = 7;
        auto next = [&] { return static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.f; };
        for (int i = 0; i < kSpread; ++i) {
            const Vec3 at(-0.8f + 1.6f * next(), 0.5f, -1.8f + 3.6f * next());
            hits.push_back({at, Vec3(8.f * (next() - 0.5f), -15.f - 25.f * next(), 8.f * (next() - 0.5f))});
        }
        return hits;
    }();
    switch (state.range(0)) {
        case 0: return same;
        case 1: return miss;
        default: return spread[static_cast<size_t>(dent % kSpread)];
    }
}
bool SpreadsHits(const benchmark::State& state) { return state.range(0) == 2; }

// ---- denting ----

// A box round each block of 16 vertices as the mesh stood after the last dent, kept between
// dents as the deformer keeps them.
struct BlockBoxes {
    static constexpr size_t kBlock = 16;
    std::vector<Vec3> lo, hi;
    bool built = false;
    void Of(const std::vector<Vec3>& v, size_t b) {
        const size_t b0 = b * kBlock, b1 = std::min(b0 + kBlock, v.size());
        Vec3 l = v[b0], h = v[b0];
        for (size_t j = b0 + 1; j < b1; ++j) {
            l = glm::min(l, v[j]);
            h = glm::max(h, v[j]);
        }
        lo[b] = l;
        hi[b] = h;
    }
};

// The same arithmetic as the dent routines, in one plain pass: copy, move within reach, clamp
// against the first positions, write back, normals and bounds. Today's dent (`boxes` given)
// passes over the blocks whose box lies out of reach, lists the vertices that moved and works
// out normals and bounds from them and the boxes; the dent as it was before (no boxes) tested
// vertex by vertex, listed every vertex in reach and recomputed every normal and the bounds.
void PlainDent(Mesh& mesh, const std::vector<Vec3>& original, Vec3 contact, Vec3 force, float r, float damage, float maxDeformation,
               BlockBoxes* boxes) {
    std::vector<Vec3> v = mesh.vertices();
    std::vector<uint32_t> reached;
    reached.reserve(256);
    // The deformer's own test: a squared reject, then the exact distance.
    const float reach2 = (r * 1.0001f) * (r * 1.0001f) + 1.17549435e-38f;
    constexpr size_t kBlock = BlockBoxes::kBlock;
    const size_t blocks = (v.size() + kBlock - 1) / kBlock;
    if (boxes && !boxes->built) {
        boxes->lo.resize(blocks);
        boxes->hi.resize(blocks);
        for (size_t b = 0; b < blocks; ++b) boxes->Of(v, b);
        boxes->built = true;
    }
    for (size_t b = 0; b < blocks; ++b) {
        const size_t j0 = b * kBlock, j1 = std::min(j0 + kBlock, v.size());
        if (boxes) {
            const Vec3 lo = boxes->lo[b], hi = boxes->hi[b];
            const float gx = std::max(std::max(lo.x - contact.x, contact.x - hi.x), 0.f);
            const float gy = std::max(std::max(lo.y - contact.y, contact.y - hi.y), 0.f);
            const float gz = std::max(std::max(lo.z - contact.z, contact.z - hi.z), 0.f);
            if (gx * gx + gy * gy + gz * gz > reach2) continue;
        }
        const size_t listed = reached.size();
        for (size_t j = j0; j < j1; ++j) {
            const Vec3 diff = v[j] - contact;
            const float d2 = diff.x * diff.x + diff.y * diff.y + diff.z * diff.z;
            if (d2 > reach2) continue;
            const float d = std::sqrt(d2);
            if (!(d <= r)) continue;
            Vec3 to = v[j] + force * (r - d) * damage;
            Vec3 off = to - original[j];
            const float len = std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z);
            if (len > maxDeformation) to = original[j] + (len > 0.00001f ? off / len : Vec3(0.f)) * maxDeformation;
            if (boxes && to == v[j]) continue;
            v[j] = to;
            reached.push_back(static_cast<uint32_t>(j));
        }
        if (boxes && reached.size() != listed) boxes->Of(v, b);
    }
    if (reached.empty()) return;
    mesh.MutableVertices().swap(v);
    mesh.MarkChanged();
    if (!boxes) {
        mesh.RecalculateNormals();
        mesh.RecalculateBounds();
        return;
    }
    mesh.RecalculateNormalsAround(reached);
    Vec3 lo = boxes->lo[0], hi = boxes->hi[0];
    for (size_t b = 1; b < blocks; ++b) {
        lo = glm::min(lo, boxes->lo[b]);
        hi = glm::max(hi, boxes->hi[b]);
    }
    mesh.SetBounds(lo, hi);
}

// Puts a dented panel back as it was made, with the normals and bounds both dents keep up.
void Restore(Mesh& mesh, const std::vector<Vec3>& original) {
    mesh.MutableVertices() = original;
    mesh.MarkChanged();
    mesh.RecalculateNormals();
    mesh.RecalculateBounds();
    mesh.RecalculateBoundsAround({}, mesh.vertices());
}

void DentLoop(benchmark::State& state, bool allNormals) {
    auto mesh = PanelMesh();
    const std::vector<Vec3> original = mesh->vertices();
    Restore(*mesh, original);
    BlockBoxes boxes;
    int64_t dent = 0;
    for (auto _ : state) {
        if (SpreadsHits(state) && dent > 0 && dent % kSpread == 0) {
            state.PauseTiming();
            Restore(*mesh, original);
            boxes.built = false;  // made again in the next dent, as the deformer does after a write
            state.ResumeTiming();
        }
        const Hit& hit = HitFor(state, dent++);
        PlainDent(*mesh, original, hit.contact, hit.velocity * 0.02f, 0.5f, 1.f, 0.5f, allNormals ? nullptr : &boxes);
        benchmark::DoNotOptimize(mesh->vertices().data());
    }
    state.counters["vertices"] = static_cast<double>(mesh->vertexCount());
}
void BM_DentPlainLoop(benchmark::State& state) { DentLoop(state, false); }
BENCHMARK(BM_DentPlainLoop)->Arg(0)->Arg(1)->Arg(2)->Repetitions(9)->ReportAggregatesOnly(true);
// The dent as it was before normals and bounds were worked out from the moved vertices alone.
void BM_DentAllNormals(benchmark::State& state) { DentLoop(state, true); }
BENCHMARK(BM_DentAllNormals)->Arg(0)->Arg(2)->Repetitions(9)->ReportAggregatesOnly(true);

// One impact on a car whose deformer lists the same mesh, then frames until its routine ends.
void BM_DentRoutines(benchmark::State& state) {
    Engine::Get().ResetForTests();
    Log::SetEcho(false);
    World::Get().BeginBatch();
    auto* root = GameObject::Create("Car");
    root->AddComponent<DamageCalculator>();
    auto* model = GameObject::Create("Model", &root->transform());
    auto* deformer = model->AddComponent<MeshDeformer>();
    deformer->delayTimeDeform = 0.f;
    auto* panel = GameObject::Create("Panel", &model->transform());
    auto* filter = panel->AddComponent<MeshFilter>();
    filter->mesh = PanelMesh();
    deformer->meshFilters.push_back(filter);
    World::Get().EndBatch();
    Engine::Get().Frame();  // first frame: the deformer keeps the first positions
    Mesh& mesh = *filter->sharedMesh();
    const std::vector<Vec3> original = mesh.vertices();
    int64_t frames = 0, dent = 0;
    for (auto _ : state) {
        if (SpreadsHits(state) && dent > 0 && dent % kSpread == 0) {
            state.PauseTiming();
            Restore(mesh, original);
            state.ResumeTiming();
        }
        const Hit& hit = HitFor(state, dent++);
        deformer->Deform(hit.velocity, &hit.contact, false);
        while (Routines::CountOn(deformer) > 0) {
            Engine::Get().Frame();
            ++frames;
        }
    }
    state.counters["frames_per_dent"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    Engine::Get().ResetForTests();
}
BENCHMARK(BM_DentRoutines)->Arg(0)->Arg(1)->Arg(2)->Repetitions(9)->ReportAggregatesOnly(true);

// The same frames with nothing to dent: what the engine's frame itself costs.
void BM_EmptyFrames(benchmark::State& state) {
    Engine::Get().ResetForTests();
    World::Get().BeginBatch();
    auto* root = GameObject::Create("Car");
    root->AddComponent<DamageCalculator>();
    GameObject::Create("Model", &root->transform())->AddComponent<MeshDeformer>();
    World::Get().EndBatch();
    for (auto _ : state)
        for (int i = 0; i < 3; ++i) Engine::Get().Frame();
    Engine::Get().ResetForTests();
}
BENCHMARK(BM_EmptyFrames)->Repetitions(5)->ReportAggregatesOnly(true);

// ---- the explosion chain ----

// Times each physics step, contact callbacks included: the first and last systems of the step.
struct StepTimer : EngineSystem {
    explicit StepTimer(SystemSlot slot) : EngineSystem(slot) {}
    Clock::time_point start;
    double maxMs = 0.0, totalMs = 0.0;
    int64_t steps = 0;
    bool isEnd = false;
    StepTimer* begin = nullptr;
    void OnFixedStep(float) override {
        if (!isEnd) {
            start = Clock::now();
            return;
        }
        const double ms = Ms(Clock::now() - begin->start);
        maxMs = std::max(maxMs, ms);
        totalMs += ms;
        ++steps;
    }
};

struct ChainScene {
    PlayerStatsDatabase stats;
    LevelsSO levels;
    std::vector<CarExplosionController*> cars;
    CarExplosionController* player = nullptr;
};

CarExplosionController* ParkedCar(ChainScene& s, Vec3 position, bool isPlayer, const std::shared_ptr<Mesh>& model) {
    auto* root = GameObject::Create(isPlayer ? "Player" : "Parked");
    root->SetLayer(isPlayer ? layers::kPlayerCar : layers::kCivilian);
    root->transform().SetPosition(position);
    auto* body = root->AddComponent<Rigidbody>();  // the default mass of 1: blasts throw the wrecks about
    if (!isPlayer) {
        auto* civ = root->AddComponent<CivilianCarController>();
        civ->myBody = body;
    }
    auto* controller =
        isPlayer ? root->AddComponent<MeshDeformerController>() : root->AddComponent<CivilianMeshDeformerController>();
    controller->deformLayers = LayerBit(layers::kGround) | LayerBit(layers::kPlayerCar) | LayerBit(layers::kCivilian) |
                               LayerBit(layers::kCrashed);  // landings dent too: the worst case
    auto* dc = root->AddComponent<DamageCalculator>();
    dc->playerStatsDatabase = &s.stats;
    dc->levelsSO = &s.levels;
    root->AddComponent<PartialBodyPartSplitController>();
    auto* holder = GameObject::Create("Holder", &root->transform());
    auto* m = GameObject::Create("Model", &holder->transform());
    auto* deformer = m->AddComponent<MeshDeformer>();
    auto* cec = m->AddComponent<CarExplosionController>();
    cec->isPlayer = isPlayer;
    cec->playerStatsDatabase = &s.stats;
    m->AddComponent<CarWheelController>();
    auto* shell = GameObject::Create("Shell", &m->transform());
    auto* mf = shell->AddComponent<MeshFilter>();
    mf->SetSharedMesh(model);
    deformer->meshFilters.push_back(mf);
    auto* chassis = GameObject::Create("Chassis", &m->transform());
    chassis->transform().SetLocalPosition(Vec3(0.f, 0.4f, 0.f));
    cec->mainChasis = chassis;
    auto* door = GameObject::Create("Door", &m->transform());
    door->transform().SetLocalPosition(Vec3(0.8f, 0.5f, 0.f));
    auto* bumper = GameObject::Create("Bumper", &m->transform());
    bumper->transform().SetLocalPosition(Vec3(0.f, 0.4f, 1.6f));
    cec->addColliderObjects = {door, bumper};
    cec->addBodyObjects = {bumper};
    auto* colliders = GameObject::Create("Colliders", &root->transform());
    colliders->SetLayer(root->layer());
    auto* box = colliders->AddComponent<BoxCollider>();
    box->SetSize(Vec3(1.8f, 1.f, 3.f));
    box->SetCenter(Vec3(0.f, 0.5f, 0.f));
    cec->collidersToDisable.push_back(box);
    deformer->colliderParent = colliders;
    GameObject::Create("Fx", &root->transform());
    if (!isPlayer) TrafficManager::civilianList.push_back(&root->transform());
    return cec;
}

void BM_ExplosionChain400(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Engine::Get().ResetForTests();
        Log::SetEcho(false);
        PlayerPrefs::UseInMemory();
        StepTimer begin(SystemSlot::First), end(SystemSlot::Last);
        end.isEnd = true;
        end.begin = &begin;
        Engine::Get().AddSystem(&begin);
        Physics::Init();
        Engine::Get().AddSystem(&end);
        auto s = std::make_unique<ChainScene>();
        const char* headers[3] = {"MONEY", "EXPLOSION", "TRAFFIC"};
        for (int i = 0; i < 3; ++i) {
            s->stats.playerStats[static_cast<size_t>(i)].header = headers[i];
            s->stats.playerStats[static_cast<size_t>(i)].statValues = {1.f};
        }
        s->stats.playerStats[1].statValues = {4.f};  // reach 4: the four neighbours, not the diagonals
        s->levels.levels.push_back(Level{});

        World::Get().BeginBatch();
        auto* ground = GameObject::Create("Ground");
        ground->SetLayer(layers::kGround);
        ground->transform().SetPosition(Vec3(0.f, -0.5f, 30.f));
        ground->AddComponent<BoxCollider>()->SetSize(Vec3(200.f, 1.f, 200.f));
        auto model = primitives::Sphere(1.f, Vec4(1.f), 20, 24);  // ~500 vertices, one copy per car
        for (int row = 0; row < 20; ++row)
            for (int col = 0; col < 20; ++col)
                s->cars.push_back(
                    ParkedCar(*s, Vec3(3.f * static_cast<float>(col), 0.f, 3.5f * static_cast<float>(row)), false, model));
        s->player = ParkedCar(*s, Vec3(-3.f, 0.f, 0.f), true, model);
        World::Get().EndBatch();
        for (int i = 0; i < 30; ++i) Engine::Get().Frame();  // settle on the ground
        begin.maxMs = end.maxMs = end.totalMs = 0.0;
        end.steps = 0;
        state.ResumeTiming();

        const auto t0 = Clock::now();
        double maxFrameMs = 0.0;
        s->player->Explode();
        int frames = 0;
        auto allExploded = [&] {
            for (auto* c : s->cars)
                if (!c->hasExploded) return false;
            return true;
        };
        // Until every car has gone up, then two seconds for the last wrecks to fly.
        int tail = -1;
        while (frames < 60 * 120 && tail != 0) {
            const auto f0 = Clock::now();
            Engine::Get().Frame();
            maxFrameMs = std::max(maxFrameMs, Ms(Clock::now() - f0));
            ++frames;
            if (tail > 0) --tail;
            if (tail < 0 && allExploded()) tail = 120;
        }
        const double wallMs = Ms(Clock::now() - t0);

        state.PauseTiming();
        int exploded = 0;
        double damage = 0.0;
        for (auto* c : s->cars) {
            exploded += c->hasExploded ? 1 : 0;
            if (auto* dc = c->GetComponentInParent<DamageCalculator>()) damage += dc->damageCounter;
        }
        state.counters["damage_points"] = damage;
        state.counters["exploded"] = exploded;
        state.counters["frames"] = frames;
        state.counters["physics_steps"] = static_cast<double>(end.steps);
        state.counters["max_step_ms"] = end.maxMs;
        state.counters["mean_step_ms"] = end.steps ? end.totalMs / static_cast<double>(end.steps) : 0.0;
        state.counters["max_frame_ms"] = maxFrameMs;
        state.counters["steps_per_s"] = wallMs > 0.0 ? 1000.0 * static_cast<double>(end.steps) / wallMs : 0.0;
        state.counters["bodies"] = PhysicsWorld::Get().bodyCount();
        Engine::Get().ResetForTests();
        Engine::Get().RemoveSystem(&begin);
        Engine::Get().RemoveSystem(&end);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExplosionChain400)->Iterations(1)->Unit(benchmark::kMillisecond);

// Keeps each run's numbers for the summary lines.
}  // namespace

int main(int argc, char** argv) {
    bench::Collect reporter;
    if (!bench::RunAll(argc, argv, reporter, true)) return 1;
    // CPU time of the first run whose name starts with `prefix` and ends with `suffix`: on a
    // loaded machine the wall time also counts the waits for a core.
    auto time = [&](const std::string& prefix, const std::string& suffix = "") -> double {
        for (auto& [name, run] : reporter.runs)
            if (name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                return run.GetAdjustedCPUTime();
        return 0.0;
    };
    const double frames = time("BM_EmptyFrames", "_median");
    const char* what[3] = {"dent of 2000 vertices", "impact with no vertex in reach (vertex pass only)",
                           "dents on fresh spots of 2000 vertices (every vertex in reach moves)"};
    for (int k = 0; k < 3; ++k) {
        const std::string arg = "/" + std::to_string(k) + "/";
        const double plain = time("BM_DentPlainLoop" + arg, "_median"), routines = time("BM_DentRoutines" + arg, "_median");
        if (plain <= 0.0 || routines <= 0.0) continue;
        std::printf(
            "damage: %s, routines to completion %.2f us vs plain loop %.2f us: %.2fx (target 2x; 3 engine frames %.2f us)\n",
            what[k], routines / 1000.0, plain / 1000.0, routines / plain, frames / 1000.0);
        const double all = time("BM_DentAllNormals" + arg, "_median");
        if (all > 0.0)
            std::printf(
                "damage: %s, recomputing every normal and the bounds %.2f us vs from the moved vertices: plain loop %.2fx cheaper, "
                "routines to completion %.2fx cheaper (goal 3x)\n",
                what[k], all / 1000.0, all / plain, all / routines);
    }
    auto chain = reporter.runs.find("BM_ExplosionChain400/iterations:1");  // one run: the chain takes seconds
    if (chain != reporter.runs.end()) {
        auto c = [&](const char* k) { return chain->second.counters.count(k) ? double(chain->second.counters.at(k)) : 0.0; };
        std::printf(
            "damage: explosion chain through 400 parked cars: %d exploded, max step %.2f ms (target 4), mean step %.3f ms, "
            "max frame %.2f ms, %.0f physics steps/s, %.0f damage points\n",
            static_cast<int>(c("exploded")), c("max_step_ms"), c("mean_step_ms"), c("max_frame_ms"), c("steps_per_s"),
            c("damage_points"));
    }
    benchmark::Shutdown();
    return 0;
}
