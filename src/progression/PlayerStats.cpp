/*
 * Keeps the three upgradeable stats: designer numbers come from a JSON file, levels from
 * PlayerPrefs, and remote coefficients scale the values when they are read. Asset builds the
 * shared database on first use, and InitializeDatabases::Awake then fills in the saved levels,
 * which stand at 0 until that has run. LevelUp stores the new level before it calls the stat's
 * callback, so a listener that reads the stat back sees the raised level.
 */
#include "progression/PlayerStats.h"

#include <nlohmann/json.hpp>

#include "platform/core/Content.h"
#include "platform/core/Log.h"
#include "platform/core/StaticReset.h"
#include "platform/prefs/PlayerPrefs.h"
#include "services/ABTestManager.h"

namespace pileup {

namespace {
// Sane limits for designer numbers: a negative or huge stat or price breaks the economy.
constexpr float kMaxStatValue = 1000.f;
constexpr float kMaxCost = 1e9f;
}  // namespace

// Matched on the designer's header text, not on the position in the array. The coefficient is read
// at each call, so a later change of it shows at once. An unmatched header, such as the empty one
// left by a failed load, scales by 1.
float PlayerStats::Coefficient() const {
    if (header == "MONEY") return ABTestManager::extraMoneyCoef;
    if (header == "EXPLOSION") return ABTestManager::explosionStatCoef;
    if (header == "TRAFFIC") return ABTestManager::trafficStatCoef;
    Log::Error("CANNOT MATCH COEFFICIENT STRING");
    return 1.f;
}

float PlayerStats::StatValue() const {
    // Levels beyond the values (bad data that slipped past loading) read the last value.
    if (statValues.empty()) return 0.f;
    // A negative level reads the first value. With 4 values, level 3 reads index 3 and so does
    // level 9.
    size_t i = level < 0 ? 0 : static_cast<size_t>(level);
    if (i >= statValues.size()) i = statValues.size() - 1;
    return statValues[i] * Coefficient();
}

// At the top level this returns a default Cost, a price of 0 coins, so a caller has to ask
// IsLevelMax first. With 3 prices, levels 0 to 2 have a price and level 3 is the top.
ResourceSystem::Cost PlayerStats::UpgradeCost() const {
    if (level < 0 || static_cast<size_t>(level) >= upgradeCosts.size()) return {};
    return upgradeCosts[static_cast<size_t>(level)];
}

void PlayerStats::LoadLevelData() {
    if (!PlayerPrefs::HasKey(pp_name)) PlayerPrefs::SetInt(pp_name, 0);
    level = PlayerPrefs::GetInt(pp_name, 0);
}

void PlayerStats::LevelUp() {
    Log::Info("Level Up");
    level = level + 1;
    PlayerPrefs::SetInt(pp_name, level);
    if (setFunc) setFunc();
}

// The order must follow PlayerStatTypes, since operator[] uses the enum value as the index. The
// names are the preference keys: a renamed one would no longer find its saved level.
PlayerStatsDatabase::PlayerStatsDatabase()
    : playerStats{PlayerStats("Stat Money", [] { OnStatMoneySet.Raise(); }),
                  PlayerStats("Stat Explode", [] { OnStatExplodeSet.Raise(); }),
                  PlayerStats("Stat Traffic", [] { OnStatTrafficSet.Raise(); })} {}

void PlayerStatsDatabase::Initialize() {
    for (auto& s : playerStats) s.LoadLevelData();
}

void PlayerStatsDatabase::LoadDesignerData(const std::string& path) {
    ContentReader r(path);
    nlohmann::json doc = r.Load();
    const auto& stats = r.Array(doc, "", "stats");
    if (stats.size() != 3) r.Fail("stats", "must hold exactly 3 stats (Money, Explode, Traffic)", &stats);
    // Everything is parsed into this scratch array first, so an exception half way through leaves
    // playerStats as it was.
    std::array<PlayerStats, 3> loaded;
    for (size_t i = 0; i < 3; ++i) {
        const auto& s = stats[i];
        std::string p = "stats[" + std::to_string(i) + "]";
        auto& out = loaded[i];
        out.header = r.String(s, p, "header");
        if (out.header != "MONEY" && out.header != "EXPLOSION" && out.header != "TRAFFIC")
            r.Fail(p + ".header", "must be one of MONEY, EXPLOSION, TRAFFIC", out.header);
        out.icon = r.Has(s, "icon") ? r.String(s, p, "icon") : std::string();
        const auto& values = r.Array(s, p, "statValues");
        for (size_t k = 0; k < values.size(); ++k)
            out.statValues.push_back(r.NumberIn(values[k], p + ".statValues[" + std::to_string(k) + "]", 0.f, kMaxStatValue));
        const auto& costs = r.Array(s, p, "upgradeCosts");
        for (size_t k = 0; k < costs.size(); ++k) {
            std::string cp = p + ".upgradeCosts[" + std::to_string(k) + "]";
            ResourceSystem::Cost c;
            // A price is either a plain number or an object with a cost and an optional
            // resourceType.
            if (costs[k].is_number()) {
                c.cost = r.NumberIn(costs[k], cp, 0.f, kMaxCost);
            } else {
                c.cost = r.FloatIn(costs[k], cp, "cost", 0.f, kMaxCost);
                if (r.Has(costs[k], "resourceType")) {
                    std::string t = r.String(costs[k], cp, "resourceType");
                    if (t != "Coin") r.Fail(cp + ".resourceType", "must be Coin", t);
                }
            }
            out.upgradeCosts.push_back(c);
        }
        // N prices lead through levels 0 to N, so 3 prices need 4 values. Surplus values are
        // accepted.
        if (out.statValues.size() < out.upgradeCosts.size() + 1)
            r.Fail(p + ".statValues",
                   "needs at least " + std::to_string(out.upgradeCosts.size() + 1) + " values (one more than upgradeCosts)",
                   &values);
    }
    // Only the designer's fields are taken; keys, callbacks and levels stay.
    for (size_t i = 0; i < 3; ++i) {
        playerStats[i].header = loaded[i].header;
        playerStats[i].icon = loaded[i].icon;
        playerStats[i].statValues = std::move(loaded[i].statValues);
        playerStats[i].upgradeCosts = std::move(loaded[i].upgradeCosts);
    }
}

PlayerStatsDatabase& PlayerStatsDatabase::Asset() {
    static PlayerStatsDatabase* db = [] {
        auto* d = new PlayerStatsDatabase();
        // A failed load is logged and the lists stay empty: StatValue then gives 0 and IsLevelMax
        // is true even at level 0.
        try {
            d->LoadDesignerData(ContentPath("stats.json"));
        } catch (const ContentError& e) {
            Log::Error(e.what());
        }
        return d;
    }();
    static const StaticReset reset{*db};  // the stat levels
    return *db;
}

void InitializeDatabases::Awake() {
    // A database assigned before Awake is kept.
    if (!playerStatsDatabase) playerStatsDatabase = &PlayerStatsDatabase::Asset();
    playerStatsDatabase->Initialize();
}

}  // namespace pileup
