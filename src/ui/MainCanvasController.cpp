/*
 * Hides the pre-run panels when OnStartUIClose is raised, and keeps the shown coin balance
 * current. Both components subscribe in OnEnable and let go in OnDisable, so a disabled one does
 * not react. The coin display writes the balance once in Start without a pulse, then rewrites and
 * pulses it on each OnCoinSet.
 */
#include "ui/MainCanvasController.h"

#include "platform/core/FloatText.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Graphic.h"

namespace pileup {

using ResourceSystem::ResourceActions;
using ResourceSystem::ResourceManager;

void MainCanvasController::PanelAttributes::ClosePanel() {
    if (GameObject* g = panel.get()) g->SetActive(false);
}

void MainCanvasController::OnEnable() {
    upgradeToken_ = OnStartUIClose.Subscribe([this] { upgradePanel.ClosePanel(); });
    resourceToken_ = OnStartUIClose.Subscribe([this] { resourcePanel.ClosePanel(); });
}

void MainCanvasController::OnDisable() {
    OnStartUIClose.Unsubscribe(upgradeToken_);
    OnStartUIClose.Unsubscribe(resourceToken_);
}

void MainCanvasController::IncreaseCoin() {
    ResourceManager* rm = ResourceManager::instance.get();
    if (!rm || !rm->coin) return;
    rm->coin->IncreaseResource(1000.f);
}

// Takes the manager that exists at this moment, replacing one set earlier. While the reference is
// empty, WriteBalance leaves the text as it is.
void PlayerResourceUIController::Awake() { resourceManager = ResourceManager::instance; }

void PlayerResourceUIController::OnEnable() {
    coinSet_ = Subscription(ResourceActions::OnCoinSet, [this] { SetCoinText(); });
}

void PlayerResourceUIController::OnDisable() { coinSet_.Reset(); }

void PlayerResourceUIController::Start() { WriteBalance(); }

void PlayerResourceUIController::WriteBalance() {
    Text* t = coinText.get();
    ResourceManager* rm = resourceManager.get();
    if (!t || !rm || !rm->coin) return;
    t->SetText(FloatToText(rm->coin->GetResource()));
}

void PlayerResourceUIController::SetCoinText() {
    WriteBalance();
    if (Text* t = coinText.get()) TextAnimation(t->transform());
}

void PlayerResourceUIController::TextAnimation(Transform& text) {
    // An earlier pulse is left running; this one restarts from scale 1.
    text.SetLocalScale(Vec3(1.f));
    Transform* t = &text;
    // Grows to 1.2 and shrinks back to 1, 0.123 seconds each way, so a full pulse lasts about a
    // quarter of a second.
    Tweens::Scale(text, Vec3(1.2f), 0.123f).OnComplete([t] { Tweens::Scale(*t, Vec3(1.f), 0.123f); });
}

}  // namespace pileup
