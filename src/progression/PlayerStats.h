#pragma once
// The three upgradeable stats: levels persisted, values scaled by remote coefficients.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/StaticReset.h"
#include "progression/Resource.h"

namespace pileup {

enum class PlayerStatTypes : int32_t { Money = 0, Explode = 1, Traffic = 2 };

class PlayerStats {
public:
    PlayerStats() = default;
    PlayerStats(std::string ppName, std::function<void()> set) : pp_name(std::move(ppName)), setFunc(std::move(set)) {}

    std::string header;
    std::string icon;  // sprite name
    std::vector<float> statValues;
    std::vector<ResourceSystem::Cost> upgradeCosts;
    int32_t level = 0;
    std::string pp_name;
    std::function<void()> setFunc;

    float StatValue() const;
    float Coefficient() const;
    ResourceSystem::Cost UpgradeCost() const;
    bool IsLevelMax() const { return level >= static_cast<int32_t>(upgradeCosts.size()); }
    int Level() const { return level; }

    void LoadLevelData();
    void LevelUp();
};

// The stat data asset; designer data comes from content/stats.json.
class PlayerStatsDatabase {
public:
    PlayerStatsDatabase();

    static inline Event<> OnStatMoneySet;
    static inline Event<> OnStatExplodeSet;
    static inline Event<> OnStatTrafficSet;
    static inline const StaticReset staticReset{OnStatMoneySet, OnStatExplodeSet, OnStatTrafficSet};

    std::array<PlayerStats, 3> playerStats;

    PlayerStats& operator[](PlayerStatTypes t) { return playerStats[static_cast<size_t>(t)]; }
    void Initialize();

    // Fills header, icon, values and prices from a content file; throws ContentError naming the
    // file, the field and the value when the data is bad. Keys and callbacks never come from data.
    void LoadDesignerData(const std::string& path);

    // The shared asset, loaded once from content/stats.json.
    static PlayerStatsDatabase& Asset();
};

// Initialises the stat database when created.
class InitializeDatabases : public Component {
public:
    PlayerStatsDatabase* playerStatsDatabase = nullptr;
    void Awake() override;
};

}  // namespace pileup
