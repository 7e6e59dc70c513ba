#pragma once
// The gameplay scene's UI trees, as a designer would lay them out: the main canvas (coins,
// settings button, upgrade cards), the money counter, the end-of-run panels, the settings panel,
// and the money label over a car. Each builder puts its tree under `parent` (a canvas or any
// rectangle of the 1080x1920 reference size) and wires every field.
#include <string>

#include "platform/core/MathTypes.h"

namespace pileup {

class Canvas;
class CoinFlyController;
class EarnedMoneyLabelController;
class FinalUIController;
class GameObject;
class MainCanvasController;
class PlayerResourceUIController;
class PlayerStatCardController;
class PlayerStatsDatabase;
class SettingsUIController;
class TargetMoneyCounter;
class Transform;

// A screen overlay canvas with the reference resolution.
Canvas* CreateOverlayCanvas(const std::string& name, int sortingOrder);

struct MainCanvasParts {
    MainCanvasController* controller = nullptr;
    PlayerResourceUIController* coins = nullptr;
    PlayerStatCardController* cards[3] = {nullptr, nullptr, nullptr};
    GameObject* upgradePanel = nullptr;
    GameObject* resourcePanel = nullptr;
};

// `settings` (may be null) is opened by the gear button; `stats` null uses the shared asset.
MainCanvasParts BuildMainCanvas(Transform* parent, SettingsUIController* settings = nullptr, PlayerStatsDatabase* stats = nullptr);
TargetMoneyCounter* BuildMoneyCounter(Transform* parent);
FinalUIController* BuildEndOfRunPanels(Transform* parent);
// Built hidden; AppearAnimation shows it.
SettingsUIController* BuildSettingsPanel(Transform* parent);
// The coin display that flying coins land on, over every panel; hidden until coins come.
CoinFlyController* BuildCoinFly(Transform* parent);
// A world-space label over `car`, hidden until the earn feedback shows it.
EarnedMoneyLabelController* AddEarnedMoneyLabel(GameObject* car, const Vec3& offset = Vec3(0.f, 2.6f, 0.f));

struct GameUI {
    MainCanvasParts main;
    TargetMoneyCounter* moneyCounter = nullptr;
    FinalUIController* finalUI = nullptr;
    SettingsUIController* settings = nullptr;
    CoinFlyController* coinFly = nullptr;
};

// Every canvas of the gameplay scene, in draw order.
GameUI BuildGameUI();

}  // namespace pileup
