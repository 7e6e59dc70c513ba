#pragma once
// The coin wallet: one persisted float amount with change callbacks.
#include <functional>
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Singleton.h"
#include "platform/core/StaticReset.h"

namespace pileup {

namespace ResourceSystem {

// The amount is always a finite number from 0 to kMaxAmount, whatever is stored, earned or
// charged: bad input is reported and refused, a sum past the top stops at it.
class Resource {
public:
    static constexpr float kMaxAmount = 2'000'000'000.f;

    Resource(std::string playerPrefName, std::function<void()> setFunc = nullptr, std::function<void()> increaseFunc = nullptr,
             std::function<void()> decreaseFunc = nullptr);

    std::string pp_name;
    float resource = 0.f;
    std::function<void()> setFunc;
    std::function<void()> increaseFunc;
    std::function<void()> decreaseFunc;

    float GetResource() const { return resource; }
    void SetResource(float amount);
    void IncreaseResource(float amount);
    bool DecreaseResource(float amount);
    float LoadResourceData();
    void SaveResourceData();
};

class ResourceActions {
public:
    static inline Event<> OnCoinSet;
    static inline const StaticReset staticReset{OnCoinSet};
};

enum class CostResourceTypes : int32_t { Coin = 0 };

struct Cost {
    CostResourceTypes resourceType = CostResourceTypes::Coin;
    float cost = 0.f;
    // The price shown and charged: the face price times the current cost coefficient.
    float CostAtt() const;
};

class ResourceManager : public Utility::PersistentSingleton<ResourceManager> {
public:
    std::unique_ptr<Resource> coin;
    void InstantiateResources();
    void Awake() override;
};

}  // namespace ResourceSystem

class ResourceAffordableAndPurchase {
public:
    static bool CanAfford(const ResourceSystem::Cost& cost);
    static void Purchase(const ResourceSystem::Cost& cost);
};

}  // namespace pileup
