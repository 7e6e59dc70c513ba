/*
 * Keeps the player's level counter and derives the money target, the income coefficient and the
 * spawned world and car from it. LevelManager::Start runs the sequence: take the shared asset if
 * none is assigned, restore the counter from PlayerPrefs, then spawn. The counter must be restored
 * before spawning, since it decides the level. The designer numbers and level list are read from
 * levels.json when the asset is first asked for.
 */
#include "progression/Levels.h"

#include <nlohmann/json.hpp>

#include "car/PhysicsLayers.h"
#include "platform/core/Content.h"
#include "platform/core/FloatText.h"
#include "platform/core/Log.h"
#include "platform/core/StaticReset.h"
#include "platform/core/TemplateRegistry.h"
#include "platform/prefs/PlayerPrefs.h"
#include "services/AnalyticsEventsManager.h"

namespace pileup {

namespace {
// Sane limits for designer numbers: beyond them the economy breaks (negative or runaway pay).
constexpr float kMaxIncomeIncrement = 100.f;
// At this cap a multiplier of 21 gives 2.1 billion, which still fits in an int32.
constexpr int kMaxTargetMoney = 100'000'000;
constexpr float kMaxTrafficRatio = 100.f;
}  // namespace

// The level's base amount times (counter + 2 x loops + 2). A base of 500 gives 1000 at counter 0,
// and 3500 at counter 3 with one loop done: 3 + 2 + 2 = 7.
int32_t LevelsSO::TargetMoneyToPassLevel() const {
    int32_t b = CurrentLevel().levelTargetMoneyToPassLevel;
    int32_t loop = LevelLoopCount();
    // 32-bit product; wraps like the original integer arithmetic rather than trapping.
    return static_cast<int32_t>(static_cast<uint32_t>(b) * static_cast<uint32_t>(currentLevel + 2 * loop + 2));
}

float LevelsSO::CurrentIncomeCoefficient() const {
    float l = static_cast<float>(currentLevel);
    float loop = static_cast<float>(LevelLoopCount());
    return (levelIncomeIncrement * l + 1.f) + loopIncomeIncrement * loop;
}

// A first run stores 0 so the key exists from then on. A negative stored value is corrected in
// memory only; the store keeps it until LevelUp writes again.
void LevelsSO::Initialize() {
    if (!PlayerPrefs::HasKey(pp_currentLevel)) {
        currentLevel = 0;
        PlayerPrefs::SetInt(pp_currentLevel, 0);
    } else {
        currentLevel = PlayerPrefs::GetInt(pp_currentLevel, 0);
        if (currentLevel < 0) {
            // A stored counter below 0 would index before the list; start over at 0.
            Log::Error("Stored level counter " + std::to_string(currentLevel) + " is negative; using 0");
            currentLevel = 0;
        }
    }
}

void LevelsSO::LoadlLevel() {
    if (levels.empty()) {
        Log::Error("No levels to load");
        return;
    }
    // Looked up before the world is spawned, so the mount must already be in the scene. Without
    // one the world still appears but the car is left out.
    GameObject* mount = GameObject::FindWithTag(tags::kCarVisualParent);
    Transform* parent = mount ? &mount->transform() : nullptr;
    if (!mount) Log::Error("No object tagged CarVisualParent to mount the car on");
    const Level& lvl = CurrentLevel();
    if (lvl.levelWorldTemplate) Instantiate(lvl.levelWorldTemplate);
    if (lvl.levelCarTemplate && parent) {
        GameObject* car = Instantiate(lvl.levelCarTemplate, parent);
        // Puts the car exactly on the mount, whatever pose its template holds.
        if (car) car->transform().SetLocalPositionAndRotation(Vec3(0.f), math::Identity());
    }
}

// Only counts and saves; nothing is spawned here. The event carries the number of the level just
// finished, not the new one, and is skipped when no analytics manager exists.
void LevelsSO::LevelUp() {
    int32_t p = currentLevel;
    currentLevel = p + 1;
    if (auto a = AnalyticsEventsManager::instance; a != nullptr) a->SendLevelCompletedEvent(p);
    PlayerPrefs::SetInt(pp_currentLevel, currentLevel);
}

// Uses the live counter to log levels 0 to 49 without saving it; Initialize then brings back the
// stored value. A level change that was not saved would be lost.
void LevelsSO::TestTargetMoney() {
    currentLevel = 0;
    for (int i = 0; i < 50; ++i) {
        Log::Info("Level=" + std::to_string(currentLevel) + ", Loop=" + std::to_string(LevelLoopCount()) +
                  ", Target Money: " + std::to_string(TargetMoneyToPassLevel()));
        ++currentLevel;
    }
    Initialize();
}

void LevelsSO::TestIncomeCoeff() {
    currentLevel = 0;
    for (int i = 0; i < 50; ++i) {
        Log::Info("Level=" + std::to_string(currentLevel) + ", Loop=" + std::to_string(LevelLoopCount()) +
                  ", Income Coeef: " + FloatToText(CurrentIncomeCoefficient()));
        ++currentLevel;
    }
    Initialize();
}

// Everything is read into locals and assigned at the end, so an error thrown halfway leaves the
// object as it was. Optional keys fall back to defaults; world, car and targetMoney are read
// without one.
void LevelsSO::LoadDesignerData(const std::string& path) {
    ContentReader r(path);
    nlohmann::json doc = r.Load();
    float levelInc =
        r.Has(doc, "levelIncomeIncrement") ? r.FloatIn(doc, "", "levelIncomeIncrement", 0.f, kMaxIncomeIncrement) : 0.5f;
    float loopInc = r.Has(doc, "loopIncomeIncrement") ? r.FloatIn(doc, "", "loopIncomeIncrement", 0.f, kMaxIncomeIncrement) : 1.5f;
    const auto& list = r.Array(doc, "", "levels");
    if (list.empty()) r.Fail("levels", "must hold at least one level", &list);
    std::vector<Level> out;
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& l = list[i];
        // The path put into error messages, such as levels[2].car.
        std::string p = "levels[" + std::to_string(i) + "]";
        Level lvl;
        for (auto [key, slot] : {std::pair{"world", &lvl.levelWorldTemplate}, std::pair{"car", &lvl.levelCarTemplate}}) {
            std::string name = r.String(l, p, key);
            // Templates must be registered before the data is loaded, or their names are not found
            // here.
            const Template* t = TemplateRegistry::Find(name);
            // Fail must not return, as the next line dereferences t.
            if (!t) r.Fail(p + "." + key, "names no known template", name);
            *slot = *t;
        }
        lvl.levelTargetMoneyToPassLevel = r.IntIn(l, p, "targetMoney", 0, kMaxTargetMoney);
        lvl.levelWorldImage = r.Has(l, "worldImage") ? r.String(l, p, "worldImage") : std::string();
        lvl.levelCarImage = r.Has(l, "carImage") ? r.String(l, p, "carImage") : std::string();
        lvl.trafficRatio = r.Has(l, "trafficRatio") ? r.FloatIn(l, p, "trafficRatio", 0.f, kMaxTrafficRatio) : 1.f;
        lvl.isTrafficExist = r.Has(l, "isTrafficExist") ? r.Bool(l, p, "isTrafficExist") : true;
        out.push_back(std::move(lvl));
    }
    levelIncomeIncrement = levelInc;
    loopIncomeIncrement = loopInc;
    levels = std::move(out);
}

// Built once and never deleted. If the content is bad the error is logged and the object stays as
// constructed; later calls return it without trying again.
LevelsSO& LevelsSO::Asset() {
    static LevelsSO* so = [] {
        auto* s = new LevelsSO();
        try {
            s->LoadDesignerData(ContentPath("levels.json"));
        } catch (const ContentError& e) {
            Log::Error(e.what());
        }
        return s;
    }();
    static const StaticReset reset{*so};  // the level reached
    return *so;
}

void LevelManager::Start() {
    if (!levelSo) levelSo = &LevelsSO::Asset();
    levelSo->Initialize();
    levelSo->LoadlLevel();
}

}  // namespace pileup
