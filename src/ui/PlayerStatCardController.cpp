/*
 * Shows one stat's next upgrade and carries out its purchase, with the stat record in the database
 * as the only source of level and price. Awake picks the record and fills in the title and icon;
 * OnEnable and each OnCoinSet bring the price and the affordable state up to date. A press either
 * pays at once or asks for a rewarded video, and both ways end in PurchaseSuccessful, which raises
 * the level and redraws the card.
 */
#include "ui/PlayerStatCardController.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/FloatText.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "services/AdsManager.h"
#include "services/AnalyticsEventsManager.h"
#include "settings/HapticManager.h"
#include "ui/UISprites.h"

namespace pileup {

using ResourceSystem::ResourceActions;

namespace {
void SetShown(const Ref<GameObject>& ref, bool shown) {
    GameObject* g = ref.get();
    if (g && g->activeSelf() != shown) g->SetActive(shown);
}
}  // namespace

PlayerStats* PlayerStatCardController::Stat() {
    PlayerStatsDatabase& db = playerStatsDatabase ? *playerStatsDatabase : PlayerStatsDatabase::Asset();
    if (myStatIndex < 0 || myStatIndex >= static_cast<int>(db.playerStats.size())) {
        // SetCost runs on each coin change, so the flag keeps a bad index from filling the log:
        // one error per card.
        if (!reportedBadIndex_) Log::Error("PlayerStatCardController: no stat at index " + std::to_string(myStatIndex));
        reportedBadIndex_ = true;
        return nullptr;
    }
    return &db.playerStats[static_cast<size_t>(myStatIndex)];
}

void PlayerStatCardController::Awake() {
    // The enum value doubles as the index into playerStats, so the database order must match the
    // enum. It has to be set before the first Stat() call, since the default of -1 is rejected.
    myStatIndex = static_cast<int>(playerStatType);
    SetStaticInformation();
}

void PlayerStatCardController::OnEnable() {
    // Coins and level may have changed while the card was disabled and unsubscribed, so both are
    // read afresh here.
    SetCost();
    SetLevel();
    coinSet_ = Subscription(ResourceActions::OnCoinSet, [this] { SetCost(); });
}

void PlayerStatCardController::OnDisable() { coinSet_.Reset(); }

void PlayerStatCardController::SetStaticInformation() {
    PlayerStats* s = Stat();
    if (!s) return;
    if (Text* t = header.get()) t->SetText(s->header);
    if (UIImage* i = icon.get()) UISprites::Apply(*i, s->icon);
}

void PlayerStatCardController::SetCost() {
    PlayerStats* s = Stat();
    if (!s) return;
    // The level counts upgrades already bought, and each one has an entry in upgradeCosts. With
    // three entries, levels 0 to 2 still have a price and level 3 is the maximum, where the price
    // and both offers are hidden and the button is turned off.
    if (s->level >= static_cast<int32_t>(s->upgradeCosts.size())) {
        if (AnalyticsEventsManager* a = AnalyticsEventsManager::instance.get()) a->SendUpgradableCompletedEvent(s->header);
        SetShown(costPanel, false);
        SetShown(upgradePanel, false);
        SetShown(adPanel, false);
        if (Button* b = button.get()) b->interactable = false;
        return;
    }
    SetShown(costPanel, true);
    const ResourceSystem::Cost price = s->UpgradeCost();
    if (Text* t = cost.get()) t->SetText(FloatToText(price.CostAtt()));
    const bool affordable = ResourceAffordableAndPurchase::CanAfford(price);
    if (Text* t = cost.get()) t->SetColor(affordable ? Vec4(1.f, 1.f, 1.f, 1.f) : Vec4(1.f, 0.f, 0.f, 1.f));
    // Short of coins the card stays pressable: it offers the level for a video.
    if (Button* b = button.get()) b->interactable = true;
    SetShown(upgradePanel, affordable);
    SetShown(adPanel, !affordable);
}

void PlayerStatCardController::SetLevel() {
    PlayerStats* s = Stat();
    if (!s) return;
    Text* t = level.get();
    if (!t) return;
    // The label counts from one: with three costs, a stored level of 0 reads "Level 1", 2 reads
    // "Level 3", and 3 reads "Level Max".
    if (s->level < static_cast<int32_t>(s->upgradeCosts.size()))
        t->SetText("Level " + std::to_string(s->level + 1));
    else
        t->SetText("Level Max");
}

void PlayerStatCardController::Refresh() {
    SetCost();
    SetLevel();
}

void PlayerStatCardController::OnClickPurchase() {
    PlayerStats* s = Stat();
    if (!s) return;
    const ResourceSystem::Cost price = s->UpgradeCost();
    if (ResourceAffordableAndPurchase::CanAfford(price)) {
        ResourceAffordableAndPurchase::Purchase(price);
        PurchaseSuccessful();
        return;
    }
    AdsManager* ads = AdsManager::instance.get();
    if (!ads) return;
    // The reward may come after this card's scene is gone.
    Ref<PlayerStatCardController> self(this);
    ads->ShowRewarded([self] {
        if (PlayerStatCardController* c = self.get()) c->PurchaseSuccessful();
    });
}

void PlayerStatCardController::PurchaseSuccessful() {
    PlayerStats* s = Stat();
    if (!s) return;
    // The level goes up before the redraw so that the card shows the next price. The redraw is
    // needed here because the video path spends no coins.
    s->LevelUp();
    SetCost();
    SetLevel();
    if (AudioSource* src = audioSource.get(); src && clip) src->PlayOneShot(clip);
    if (HapticManager* h = HapticManager::instance.get()) h->VibrateSoft();
}

}  // namespace pileup
