#pragma once
// The main canvas: the pre-run panels (upgrade cards, coin balance) and the coin display.
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/StaticReset.h"
#include "progression/Resource.h"

namespace pileup {

class GameObject;
class Text;
class Transform;

class MainCanvasController : public Component {
public:
    // Raised when the run starts; closes the start panels.
    static inline Event<> OnStartUIClose;
    static inline const StaticReset staticReset{OnStartUIClose};

    struct PanelAttributes {
        Ref<GameObject> panel;
        void ClosePanel();
    };

    PanelAttributes upgradePanel;
    PanelAttributes resourcePanel;

    // Adds 1000 coins (for a control the scene may bind).
    void IncreaseCoin();

    void OnEnable() override;
    void OnDisable() override;

private:
    EventToken upgradeToken_ = 0;
    EventToken resourceToken_ = 0;
};

// Writes the coin balance and pulses it on every change.
class PlayerResourceUIController : public Component {
public:
    Ref<Text> coinText;
    Ref<ResourceSystem::ResourceManager> resourceManager;

    void SetCoinText();
    void TextAnimation(Transform& text);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    void WriteBalance();
    Subscription coinSet_;
};

}  // namespace pileup
