/*
 * Gathers a snapshot of the game as JSON text, looking up the live objects afresh on each call and
 * keeping nothing between calls. The game's own buttons go through one shared check, so a position
 * appears only for an active, interactable button, and null stands for the rest. The candidates
 * for proceed and upgrade are tried in turn until one yields a position.
 */
#include "scenes/PageProbe.h"

#include <nlohmann/json.hpp>

#include "damage/CarExplosionUIHandler.h"
#include "flow/GameController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/services/Ads.h"
#include "platform/ui/UI.h"
#include "progression/Levels.h"
#include "progression/PlayerStats.h"
#include "progression/Resource.h"
#include "ui/FinalUIController.h"
#include "ui/PlayerStatCardController.h"

namespace pileup {

namespace {

nlohmann::json Where(Button* button) {
    if (!button || !button->isActiveAndEnabled() || !button->IsInteractable()) return nullptr;
    auto* rt = button->GetComponent<RectTransform>();
    if (!rt) return nullptr;
    const Vec2 c = rt->ScreenCenter();
    // The centre's y counts up from the bottom while the page counts down from the top: with a
    // height of 1280, a y of 200 becomes 1080.
    return {c.x, Input::screenSize().y - c.y};
}

}  // namespace

std::string PageProbeJson() {
    nlohmann::json j;
    GameController* gc = FindObjectOfType<GameController>();
    j["flow"] = gc ? gc->flowIndex : -1;
    float coins = 0.f;
    if (auto rm = ResourceSystem::ResourceManager::instance; rm != nullptr && rm->coin) coins = rm->coin->GetResource();
    j["coins"] = coins;
    j["level"] = LevelsSO::Asset().CurrentLevelCount() + 1;
    j["screen"] = {Input::screenSize().x, Input::screenSize().y};
    j["explode"] = nullptr;
    if (gc) {
        auto& h = gc->explodeStateNeeds.carExplosionUIHandler;
        if (h && h->buttonObject) j["explode"] = Where(h->buttonObject->GetComponent<Button>());
    }
    j["proceed"] = nullptr;
    if (auto f = FinalUIController::instance; f != nullptr) {
        for (auto* panel :
             {f->earnedMoneyUI.get(), f->newCarUI.get(), f->newMapUI.get(), f->nextLevelFeedbackUI.get(), f->loseUI.get()})
            if (panel && panel->gameObject()->activeInHierarchy() && panel->ProceedButton()) {
                j["proceed"] = Where(panel->ProceedButton());
                // A shown panel whose button can't be pressed yet gives null, so the search moves
                // on to the next panel.
                if (!j["proceed"].is_null()) break;
            }
    }
    // The first upgrade card the coins pay for.
    j["upgrade"] = nullptr;
    for (auto* card : FindObjectsOfType<PlayerStatCardController>()) {
        PlayerStatsDatabase* db = card->playerStatsDatabase ? card->playerStatsDatabase : &PlayerStatsDatabase::Asset();
        const PlayerStats& stat = (*db)[card->playerStatType];
        // Affordability is tested apart from the button's own state, which Where checks next.
        if (stat.IsLevelMax() || !ResourceAffordableAndPurchase::CanAfford(stat.UpgradeCost())) continue;
        j["upgrade"] = Where(card->button.get());
        if (!j["upgrade"].is_null()) break;
    }
    // A full-screen ad over the game: its close button, once it can be closed.
    j["adClose"] = nullptr;
    const AdScreenState ad = AdsNetwork::Get().Screen();
    if (ad.kind != AdKind::None && ad.canClose) {
        const AdRect c =
            AdsNetwork::Layout(Input::screenSize().x, Input::screenSize().y, AdsNetwork::Get().BannerPlace()).closeButton;
        // The middle of the close button, with y taken as it is, without the flip in Where.
        j["adClose"] = {c.x + c.w * 0.5f, c.y + c.h * 0.5f};
    }
    return j.dump();
}

}  // namespace pileup
