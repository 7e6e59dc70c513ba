/*
 * Holds the coin balance and charges prices against it. Changes made through the methods end in
 * SetResource, which clamps, saves and then runs the set callback; the increase and decrease
 * callbacks follow after that. ResourceManager creates the coin wallet in Awake, and until then
 * CanAfford says no and Purchase does nothing. Both use CostAtt, so the test and the charge apply
 * the same coefficient.
 */
#include "progression/Resource.h"

#include <cmath>

#include "platform/core/FloatText.h"
#include "platform/core/Log.h"
#include "platform/prefs/PlayerPrefs.h"
#include "services/ABTestManager.h"

namespace pileup {
namespace ResourceSystem {

Resource::Resource(std::string playerPrefName, std::function<void()> set, std::function<void()> inc, std::function<void()> dec)
    : pp_name(std::move(playerPrefName)) {
    // Loading needs pp_name, which the initialiser list has already set. No callback runs for the
    // starting amount.
    resource = LoadResourceData();
    setFunc = std::move(set);
    increaseFunc = std::move(inc);
    decreaseFunc = std::move(dec);
}

namespace {
float Clamped(float amount) { return amount < 0.f ? 0.f : amount > Resource::kMaxAmount ? Resource::kMaxAmount : amount; }
}  // namespace

void Resource::SetResource(float amount) {
    // NaN has to be stopped here: both comparisons in Clamped are false for it, so it would pass
    // through and be saved.
    if (!std::isfinite(amount)) {
        Log::Error("Refused to set " + pp_name + " to " + FloatToText(amount) + "; it stays " + FloatToText(resource));
        return;
    }
    resource = Clamped(amount);
    PlayerPrefs::SetFloat(pp_name, resource);
    if (setFunc) setFunc();
}

void Resource::IncreaseResource(float amount) {
    if (!std::isfinite(amount) || amount < 0.f) {
        Log::Error("Refused to add " + FloatToText(amount) + " to " + pp_name);
        return;
    }
    // A sum past the top is cut: 1.9 billion plus 0.2 billion stores 2 billion. Adding 0 is
    // allowed and still runs the callbacks.
    SetResource(resource + amount);
    if (increaseFunc) increaseFunc();
}

bool Resource::DecreaseResource(float amount) {
    if (!std::isfinite(amount) || amount < 0.f) {
        Log::Error("Refused to charge " + FloatToText(amount) + " of " + pp_name);
        return false;
    }
    // Spending the exact balance is allowed and leaves 0. A charge above it returns false with
    // nothing saved and no callback run.
    if (resource - amount >= 0.f) {
        SetResource(resource - amount);
        if (decreaseFunc) decreaseFunc();
        return true;
    }
    return false;
}

float Resource::LoadResourceData() {
    if (!PlayerPrefs::HasKey(pp_name)) PlayerPrefs::SetFloat(pp_name, 0.f);
    const float stored = PlayerPrefs::GetFloat(pp_name, 0.f);
    if (std::isfinite(stored) && stored >= 0.f && stored <= kMaxAmount) return stored;
    // A stored amount out of range came from an old bug or a hand edit: keep what can be kept.
    const float fixed = std::isnan(stored) ? 0.f : Clamped(stored);
    // NaN and negative amounts have become 0, and amounts above the top kMaxAmount. The repaired
    // amount is not written back here; the next change or save stores it.
    Log::Error("Stored " + pp_name + " " + FloatToText(stored) + " is out of range; using " + FloatToText(fixed));
    return fixed;
}

void Resource::SaveResourceData() { PlayerPrefs::SetFloat(pp_name, resource); }

float Cost::CostAtt() const { return cost * static_cast<float>(ABTestManager::costCoef); }

void ResourceManager::InstantiateResources() {
    coin = std::make_unique<Resource>("Coin", [] { ResourceActions::OnCoinSet.Raise(); });
}

void ResourceManager::Awake() {
    PersistentSingleton::Awake();
    InstantiateResources();
}

}  // namespace ResourceSystem

bool ResourceAffordableAndPurchase::CanAfford(const ResourceSystem::Cost& cost) {
    if (cost.resourceType != ResourceSystem::CostResourceTypes::Coin) return false;
    auto mgr = ResourceSystem::ResourceManager::instance;
    if (mgr == nullptr || !mgr->coin) return false;
    return mgr->coin->GetResource() >= cost.CostAtt();
}

// Returns no result, and a price above the balance changes nothing, so callers check CanAfford
// first.
void ResourceAffordableAndPurchase::Purchase(const ResourceSystem::Cost& cost) {
    if (cost.resourceType != ResourceSystem::CostResourceTypes::Coin) {
        Log::Error("Resource type no not exist.");
        return;
    }
    auto mgr = ResourceSystem::ResourceManager::instance;
    if (mgr == nullptr || !mgr->coin) return;
    (void)mgr->coin->DecreaseResource(cost.CostAtt());
}

}  // namespace pileup
